/*
 * Provides the process-wide master and util interfaces, Firebird's text for a failed status, the
 * engine shutdown, and the transaction settings the layer uses. The first call to master()
 * registers shutdownEngine with atexit. call_once makes an explicit shutdown and the exit handler
 * stop the engine only once between them.
 */
#include "db/firebird_api.h"

#include <cstdlib>
#include <mutex>

#include "db/connection.h"

namespace db {

using namespace Firebird;

void shutdownEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        IMaster* m = fb_get_master_interface();
        IProvider* provider = m->getDispatcher();
        CheckStatusWrapper st(m->getStatus());
        provider->shutdown(&st, 0, fb_shutrsn_app_stopped);
        provider->release();
        st.dispose();
    });
}

}  // namespace db

namespace db::fb {

using namespace Firebird;

IMaster* master() {
    // A function-local static is initialised once, on first use, so the atexit handler is
    // registered exactly once.
    static IMaster* m = [] {
        IMaster* first = fb_get_master_interface();
        // Whoever forgets to stop the engine gets it stopped at exit.
        std::atexit(shutdownEngine);
        return first;
    }();
    return m;
}

IUtil* util() { return master()->getUtilInterface(); }

std::string describe(IStatus* status) {
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, status);
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "database error" : text;
}

ITransaction* startTransaction(ThrowStatusWrapper* st, IAttachment* att, Access access) {
    IXpbBuilder* tpb = util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(st, access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(st, isc_tpb_read_committed);
    tpb->insertTag(st, isc_tpb_rec_version);
    tpb->insertTag(st, isc_tpb_wait);
    // A wait for a locked row ends with an error after 10 seconds instead of blocking.
    tpb->insertInt(st, isc_tpb_lock_timeout, 10);
    ITransaction* tra = nullptr;
    try {
        tra = att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    } catch (...) {
        tpb->dispose();
        throw;
    }
    tpb->dispose();
    return tra;
}

}  // namespace db::fb
