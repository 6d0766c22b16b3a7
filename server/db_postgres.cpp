// The PostgreSQL connection (libpq): statements prepared on the server by name the first time a
// connection uses them, values sent as parameters (text, or binary for bytes), never in the SQL.
#include <libpq-fe.h>

#include <array>
#include <cstdlib>

#include "server/db.h"

namespace world {
namespace {

// These are PostgreSQL's fixed numbers for built-in types, the same on each server, so readRows
// can tell column types apart without a lookup.
constexpr Oid kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700, kFloat8Oid = 701;

// A result that clears itself.
struct Result {
    PGresult* r;
    explicit Result(PGresult* p) : r(p) {}
    // PQclear accepts null, so a result libpq could not allocate needs no test here.
    ~Result() { PQclear(r); }
    // Two copies would clear the same PGresult twice.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        // PQconnectdb gives null only when it cannot allocate; a failed connection is still an
        // object, and its error text must be copied before PQfinish frees it. The destructor does
        // not run for a constructor that throws, so the connection is closed here.
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            PQfinish(conn_);
            throw DbError(describeUrl(url) + ": " + why);
        }
        script("SET client_min_messages = warning");
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    Dialect dialect() const override { return Dialect::Postgres; }
    // The flag is ignored: PostgreSQL lets several transactions write side by side, so reading and
    // writing ones begin alike.
    void    begin(bool) override { script("BEGIN"); }
    void    commit() override { script("COMMIT"); }
    void    rollback() override { script("ROLLBACK"); }
    // PQstatus sends nothing. It tells what libpq learnt from earlier traffic, so a dropped
    // connection shows only after a call on it has failed.
    bool    broken() const override { return PQstatus(conn_) != CONNECTION_OK; }

    // For several statements in one string PQexec returns the last one's result. Text that ends in
    // a SELECT therefore throws, and so does an empty string.
    void script(const std::string& sql) override {
        Result res(PQexec(conn_, sql.c_str()));
        check(res.r, PGRES_COMMAND_OK);
    }

    // Returns the number of rows a query found, even when rows is null, or the number a command
    // affected.
    long long run(Query q, const std::vector<Value>& params, std::vector<Row>* rows) override {
        const size_t      i = static_cast<size_t>(q);
        const std::string name = "q" + std::to_string(i);
        // Prepared statements belong to the server session and outlive a rollback, so the flag
        // stays right across transactions. It is set only after check passes: a failed prepare is
        // tried again on the next run.
        if (!prepared_[i]) {
            Result res(PQprepare(conn_, name.c_str(), sqlOf(q, Dialect::Postgres).c_str(), 0, nullptr));
            check(res.r, PGRES_COMMAND_OK);
            prepared_[i] = true;
        }
        // Sized once and not resized after, because values keeps pointers into these strings and
        // growth could move them.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int>         lengths(params.size()), formats(params.size());
        for (size_t p = 0; p < params.size(); ++p) {
            const Value& v = params[p];
            if (std::holds_alternative<std::monostate>(v)) {
                // A null pointer is how libpq takes SQL NULL; length and format are then ignored.
                values[p] = nullptr;
                continue;
            }
            if (const auto* b = std::get_if<Bytes>(&v)) {
                values[p] = b->data.data();
                lengths[p] = static_cast<int>(b->data.size());
                // Format 1 is binary and needs the length, so zero bytes inside the data survive.
                // Text parameters stay at format 0 and end at their terminator.
                formats[p] = 1;
                continue;
            }
            texts[p] = std::holds_alternative<double>(v) ? std::to_string(std::get<double>(v)) : asText(v);
            values[p] = texts[p].c_str();
        }
        // The last argument asks for results as text, which the parsing in readRows depends on.
        Result res(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                  lengths.data(), formats.data(), 0));
        const ExecStatusType st = PQresultStatus(res.r);
        if (st == PGRES_TUPLES_OK) {
            if (rows) readRows(res.r, *rows);
            return PQntuples(res.r);
        }
        check(res.r, PGRES_COMMAND_OK);
        // PQcmdTuples gives the count as text: "3" after an UPDATE of three rows, and an empty
        // string, read as 0, after a command that counts none.
        return std::strtoll(PQcmdTuples(res.r), nullptr, 10);
    }

private:
    // A null result carries no message of its own, so the connection's is used. The text is copied
    // before the caller's Result clears it during the throw.
    void check(PGresult* r, ExecStatusType want) {
        if (r && PQresultStatus(r) == want) return;
        std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw DbError(why.empty() ? "the database did not answer" : why);
    }

    // Appends to out without clearing it, so rows the caller already holds stay in front.
    static void readRows(PGresult* r, std::vector<Row>& out) {
        const int n = PQntuples(r), cols = PQnfields(r);
        for (int t = 0; t < n; ++t) {
            Row row;
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(r, t, c)) {
                    row.emplace_back(std::monostate{});
                    continue;
                }
                const char* text = PQgetvalue(r, t, c);
                switch (PQftype(r, c)) {
                    case kInt2Oid:
                    case kInt4Oid:
                    case kInt8Oid:
                        row.emplace_back(std::strtoll(text, nullptr, 10));
                        break;
                    case kFloat4Oid:
                    case kFloat8Oid:
                        row.emplace_back(std::strtod(text, nullptr));
                        break;
                    // Bytes arrive in escaped text form: \x6869 becomes the two bytes "hi". The
                    // length comes from size, since the data may hold zeros, and libpq's buffer
                    // has to go back through PQfreemem.
                    case kByteaOid: {
                        size_t         size = 0;
                        unsigned char* raw =
                            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                        if (!raw) throw DbError("out of memory reading bytes");
                        row.emplace_back(Bytes{std::string(reinterpret_cast<char*>(raw), size)});
                        PQfreemem(raw);
                        break;
                    }
                    // Types not listed above, numeric and timestamps among them, stay as the text
                    // the server sent.
                    default:
                        row.emplace_back(std::string(text, static_cast<size_t>(PQgetlength(r, t, c))));
                }
            }
            out.push_back(std::move(row));
        }
    }

    PGconn*                                             conn_;
    std::array<bool, static_cast<size_t>(Query::Count)> prepared_{};
};

}  // namespace

std::unique_ptr<Connection> connectPostgres(const std::string& url) {
    return std::make_unique<PostgresConnection>(url);
}

}  // namespace world
