// Connections, the pool and reading values.
#include "server/db.h"

#include <cstdlib>

namespace world {

std::unique_ptr<Connection> connectSqlite(const std::string& path);
std::unique_ptr<Connection> connectPostgres(const std::string& url);

long long asInt(const Value& v) {
    if (const auto* i = std::get_if<long long>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<long long>(*d);
    if (const auto* s = std::get_if<std::string>(&v)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double asReal(const Value& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

std::string asText(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<Bytes>(&v)) return b->data;
    if (const auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
    return {};
}

std::unique_ptr<Connection> connect(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return connectSqlite(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return connectPostgres(url);
    throw DbError("--db wants sqlite:PATH or postgresql://..., got '" + describeUrl(url) + "'");
}

std::string describeUrl(const std::string& url) {
    // postgresql://user:password@host/db: the password never reaches a log.
    const size_t scheme = url.find("://");
    const size_t at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
    const size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

Pool::Lease Pool::get() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    return Lease(*this, connect(url_));
}

void Pool::giveBack(std::unique_ptr<Connection> c) {
    if (!c || c->broken()) return;  // a broken link is dropped; the next get() makes a new one
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(c));
}

}  // namespace world
