#pragma once
// The session's connection to a store database.

#include <string>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace db {

struct ConnectionParams {
    std::string server = "localhost";
    std::string port = "3050";
    std::string protocol = "Local";  // "Local": the file in-process; "TCPIP": a Firebird server
    std::string database;
    std::string user = "SYSDBA";
    std::string password;
};

class Transaction;

// The engine runs threads of its own, which must stop before the process exits or the
// exit can crash under them. Call once every connection is closed.
void shutdownEngine();

class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Replaces whatever was open. Throws db::Error with Firebird's text when it fails.
    void open(const ConnectionParams& params);
    void close();
    bool connected() const { return attachment_ != nullptr; }

    // Every statement commits when it ends, so there is normally nothing to commit;
    // inside a Transaction scope this commits the scope's work so far.
    void commit();

    // For the statement runner: the Transaction scope's transaction, if one is running.
    Firebird::IAttachment* attachment() const;
    Firebird::ITransaction* scopeTransaction() const;

  private:
    friend class Transaction;

    // The engine runs threads of its own, which must stop before the process exits or the
    // exit can crash under them. Call once every connection is closed.
    void shutdownEngine();
    Firebird::IAttachment* attachment_ = nullptr;
    Transaction* scope_ = nullptr;
};

// Several statements as one unit: committed by commit(), rolled back if the scope ends
// without it.
class Transaction {
  public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();

  private:
    friend class Connection;
    void end(bool commit);
    Connection& conn_;
    Firebird::ITransaction* tra_ = nullptr;
};

}  // namespace db
