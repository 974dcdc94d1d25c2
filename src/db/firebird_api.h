#pragma once
// Firebird's C++ interface as the dataset layer uses it; only db/*.cpp include this.

#include <firebird/Interface.h>

#include <string>
#include <utility>

#include "db/error.h"

namespace db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// Firebird's own text for a failed call.
std::string describe(Firebird::IStatus* status);

// A status for one call sequence; failures surface as db::Error.
class Status {
  public:
    Status() : wrapper_(master()->getStatus()) {}
    ~Status() { wrapper_.dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

  private:
    Firebird::ThrowStatusWrapper wrapper_;
};

// Runs f, turning Firebird's exception into db::Error.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return std::forward<F>(f)();
    } catch (const Firebird::FbException& e) {
        throw Error(describe(e.getStatus()));
    }
}

// A read-committed transaction that waits at most a few seconds for a row that another user
// holds, so a phone gets an answer instead of hanging. A read-only one costs the engine no
// write when it ends, which a read/write one does.
enum class Access { ReadOnly, ReadWrite };
Firebird::ITransaction* startTransaction(Firebird::ThrowStatusWrapper* st,
                                         Firebird::IAttachment* att,
                                         Access access = Access::ReadWrite);

}  // namespace db::fb
