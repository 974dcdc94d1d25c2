/*
 * Opens and closes one Firebird attachment per Connection and runs at most one Transaction scope
 * on it. Every engine call is wrapped in fb::guarded, so failures surface as db::Error. open
 * builds the target string and parameter block from ConnectionParams, and close rolls back any
 * running scope before detaching. A Transaction registers itself in its connection's scope_ when
 * it starts and clears it when it ends, which is how scopeTransaction() lets the statement runner
 * join it.
 */
#include "db/connection.h"

#include <algorithm>
#include <cctype>

#include "db/firebird_api.h"

namespace db {

using namespace Firebird;

namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // The attachment is gone either way.
    }
}

void Connection::open(const ConnectionParams& p) {
    close();
    // The protocol is matched case-insensitively, so the default "Local" takes the LOCAL branch.
    std::string protocol = upper(p.protocol);
    std::string target;
    std::string providers;
    if (protocol == "LOCAL") {
        // In-process engine only: never reach a server behind the user's back.
        target = p.database;
        providers = "Providers=Engine12";
    } else if (protocol == "TCPIP") {
        // With server "localhost", port "3050" and database "/data/x.fdb", the target becomes
        // "localhost/3050:/data/x.fdb".
        target = p.server + "/" + p.port + ":" + p.database;
        providers = "Providers=Remote";
    } else {
        throw Error("unknown connection protocol '" + p.protocol + "'");
    }
    if (p.database.empty()) throw Error("no database path given");

    fb::guarded([&] {
        fb::Status st;
        IXpbBuilder* dpb = fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        try {
            dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
            dpb->insertString(&st, isc_dpb_password, p.password.c_str());
            dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
            dpb->insertString(&st, isc_dpb_config, providers.c_str());
            IProvider* provider = fb::master()->getDispatcher();
            try {
                // attachment_ is set only when attachDatabase succeeds; on failure the connection
                // stays closed, as the close() above left it.
                attachment_ = provider->attachDatabase(
                    &st, target.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
            } catch (...) {
                provider->release();
                throw;
            }
            provider->release();
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
}

void Connection::close() {
    // end(false) rolls back and clears scope_, so no scope outlives the attachment it ran on.
    if (scope_) scope_->end(false);
    if (!attachment_) return;
    IAttachment* att = attachment_;
    // Cleared before detaching, so connected() is false even when the detach fails.
    attachment_ = nullptr;
    try {
        fb::guarded([&] {
            fb::Status st;
            att->detach(&st);
        });
    } catch (const Error&) {
        // A broken link cannot be detached cleanly; drop our side of it.
        att->release();
    }
}

void Connection::commit() {
    if (scope_) {
        fb::guarded([&] {
            fb::Status st;
            // commitRetaining keeps the scope's transaction open, so the Transaction object stays
            // usable afterwards.
            scope_->tra_->commitRetaining(&st);
        });
    }
}

IAttachment* Connection::attachment() const {
    if (!attachment_) throw Error("not connected to the store database");
    return attachment_;
}

ITransaction* Connection::scopeTransaction() const { return scope_ ? scope_->tra_ : nullptr; }

Transaction::Transaction(Connection& conn) : conn_(conn) {
    if (conn.scope_) throw Error("a transaction is already running on this connection");
    IAttachment* att = conn.attachment();
    tra_ = fb::guarded([&] {
        fb::Status st;
        return fb::startTransaction(&st, att);
    });
    // Registered only after the engine started the transaction, so a failed start leaves no
    // dangling scope.
    conn.scope_ = this;
}

Transaction::~Transaction() {
    try {
        end(false);
    } catch (...) {
        // Rolling back a broken link fails; the engine drops the work anyway.
    }
}

void Transaction::commit() { end(true); }
void Transaction::rollback() { end(false); }

void Transaction::end(bool commit) {
    if (!tra_) return;
    ITransaction* tra = tra_;
    // Both pointers are cleared before talking to the engine, so a second end() does nothing and a
    // failed commit still frees the connection for a new scope.
    tra_ = nullptr;
    conn_.scope_ = nullptr;
    fb::guarded([&] {
        fb::Status st;
        try {
            if (commit)
                tra->commit(&st);
            else
                tra->rollback(&st);
        } catch (...) {
            // Nothing of a failed unit may stay half-written.
            try {
                // After a failed commit it tries a rollback; after a failed rollback it only drops
                // the reference. Either way the first exception is rethrown.
                if (commit)
                    tra->rollback(&st);
                else
                    tra->release();
            } catch (...) {
                tra->release();
            }
            throw;
        }
    });
}

}  // namespace db
