// The leaderboard's database, as the rest of the server sees it: a connection that runs prepared
// statements by name inside explicit transactions, on SQLite (one machine) or PostgreSQL (several).
//
// Every statement the server runs is in server/queries.cpp, in both dialects; a connection
// prepares each once, the first time it is used, and binds values, never splices them into text.
// Failures throw DbError (the unit of work is rolled back by its Transaction); a connection whose
// link broke says so (broken()) and the pool replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "server/queries.h"

namespace world {

// A value bound to a statement or read from a row. Bytes are a blob (bytea), text is text.
struct Bytes {
    std::string data;
};
using Value = std::variant<std::monostate, long long, double, std::string, Bytes>;
using Row = std::vector<Value>;

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reading typed values out of a row (a NULL reads as 0 or empty).
long long   asInt(const Value& v);
double      asReal(const Value& v);
std::string asText(const Value& v);  // text or bytes

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // Starts a transaction; `write` takes the write lock at once where the engine has one (SQLite).
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Runs a prepared statement; rows it returns (RETURNING or SELECT) go to `rows` when given.
    // Returns the number of rows changed or returned.
    virtual long long run(Query q, const std::vector<Value>& params, std::vector<Row>* rows = nullptr) = 0;
    // Runs a migration's script: several statements, no values.
    virtual void script(const std::string& sql) = 0;
    virtual bool broken() const = 0;
};

// Opens "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Throws DbError with a reason.
std::unique_ptr<Connection> connect(const std::string& url);
// The URL with any password replaced by ***, for messages.
std::string describeUrl(const std::string& url);

// One unit of work: begins on construction, rolls back unless commit() was called.
class Transaction {
public:
    Transaction(Connection& c, bool write) : c_(c) { c_.begin(write); }
    ~Transaction() {
        if (!done_) try {
                c_.rollback();
            } catch (...) {
            }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void         commit() {
                c_.commit();
                done_ = true;
    }

private:
    Connection& c_;
    bool        done_ = false;
};

// Connections shared by the server's threads: one is lent per unit of work and given back after.
class Pool {
public:
    explicit Pool(std::string url) : url_(std::move(url)) {}
    class Lease {
    public:
        Lease(Pool& p, std::unique_ptr<Connection> c) : pool_(p), c_(std::move(c)) {}
        ~Lease() { pool_.giveBack(std::move(c_)); }
        Lease(const Lease&) = delete;
        Lease&      operator=(const Lease&) = delete;
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }

    private:
        Pool&                       pool_;
        std::unique_ptr<Connection> c_;
    };
    Lease              get();  // throws DbError when no connection can be made
    const std::string& url() const { return url_; }

private:
    void giveBack(std::unique_ptr<Connection> c);

    std::string                              url_;
    std::mutex                               mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace world
