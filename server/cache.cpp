// ETags and 304s.
#include "server/cache.h"

#include <sodium.h>

#include <string_view>

namespace world {
namespace {

std::string etagOf(const std::string& body) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    static const char hex[] = "0123456789abcdef";
    std::string       tag = "\"";
    for (int i = 0; i < 12; ++i) {
        tag += hex[digest[i] >> 4];
        tag += hex[digest[i] & 15];
    }
    return tag + "\"";
}

// If-None-Match compares weakly: W/"x" matches "x"; "*" matches any.
bool matches(const Request& req, const std::string& tag) {
    for (auto [it, end] = req.equal_range(http::field::if_none_match); it != end; ++it) {
        std::string_view v = it->value();
        while (!v.empty()) {
            const size_t     comma = std::min(v.find(','), v.size());
            std::string_view one = v.substr(0, comma);
            while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
            while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
            if (one.rfind("W/", 0) == 0) one.remove_prefix(2);
            if (one == "*" || one == tag) return true;
            v.remove_prefix(std::min(comma + 1, v.size()));
        }
    }
    return false;
}

}  // namespace

TextReply cacheable(const Request& req, TextReply reply, int maxAge) {
    if (reply.result() != http::status::ok) return reply;
    const std::string tag = etagOf(reply.body());
    const std::string control = "public, max-age=" + std::to_string(maxAge);
    if (matches(req, tag)) {
        TextReply same{http::status::not_modified, reply.version()};
        same.set(http::field::etag, tag);
        same.set(http::field::cache_control, control);
        return same;
    }
    reply.set(http::field::etag, tag);
    reply.set(http::field::cache_control, control);
    return reply;
}

}  // namespace world
