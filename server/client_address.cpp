// Reading the client's address through trusted proxies.
#include "server/client_address.h"

#include <boost/beast/core/string.hpp>

namespace world {
namespace {

namespace ip = boost::asio::ip;

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Every comma-separated element of every line of a header, in order.
std::vector<std::string> elements(const Request& req, std::string_view f) {
    std::vector<std::string> out;
    for (auto [it, end] = req.equal_range(f); it != end && out.size() < 64; ++it) {
        const std::string_view v = it->value();
        size_t                 start = 0;
        while (start <= v.size() && out.size() < 64) {
            const size_t comma = std::min(v.find(',', start), v.size());
            out.push_back(trim(v.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    return out;
}

// The address in one hop: "1.2.3.4", "1.2.3.4:80", "[::1]:80", or Forwarded's for="[::1]:80".
bool hopAddress(std::string hop, bool forwarded, ip::address& out) {
    if (forwarded) {
        std::string found;
        size_t      start = 0;
        while (start <= hop.size()) {  // for=… among pairs separated by ';'
            const size_t      semi = std::min(hop.find(';', start), hop.size());
            const std::string pair = trim(std::string_view(hop).substr(start, semi - start));
            if (pair.size() > 4 && boost::beast::iequals(pair.substr(0, 4), "for=")) found = pair.substr(4);
            start = semi + 1;
        }
        if (found.size() >= 2 && found.front() == '"' && found.back() == '"')
            found = found.substr(1, found.size() - 2);
        hop = found;
    }
    if (!hop.empty() && hop.front() == '[') {
        const size_t close = hop.find(']');
        if (close == std::string::npos) return false;
        hop = hop.substr(1, close - 1);
    } else if (std::count(hop.begin(), hop.end(), ':') == 1) {
        hop = hop.substr(0, hop.find(':'));  // an IPv4 address with its port
    }
    boost::system::error_code ec;
    out = ip::make_address(hop, ec);
    if (!ec && out.is_v6() && out.to_v6().is_v4_mapped()) out = out.to_v6().to_v4();
    return !ec;
}

bool trustedAddress(const ip::address& a, const std::vector<Cidr>& trusted) {
    for (const Cidr& c : trusted)
        if (contains(c, a)) return true;
    return false;
}

}  // namespace

bool parseCidr(const std::string& text, Cidr& out, std::string& error) {
    const size_t              slash = text.find('/');
    boost::system::error_code ec;
    out.base = ip::make_address(text.substr(0, slash), ec);
    if (ec) {
        error = "'" + text + "' is not an address or a network (10.0.0.0/8, ::1/128)";
        return false;
    }
    const int most = out.base.is_v4() ? 32 : 128;
    out.bits = most;
    if (slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(bits) > most) {
            error = "'" + text + "' has a prefix length outside 0 to " + std::to_string(most);
            return false;
        }
        out.bits = std::stoi(bits);
    }
    return true;
}

bool contains(const Cidr& net, const ip::address& a) {
    ip::address probe = a;
    if (probe.is_v6() && probe.to_v6().is_v4_mapped()) probe = probe.to_v6().to_v4();
    if (probe.is_v4() != net.base.is_v4()) return false;
    const auto bytesOf = [](const ip::address& x) {
        if (x.is_v4()) {
            const auto b = x.to_v4().to_bytes();
            return std::vector<unsigned char>(b.begin(), b.end());
        }
        const auto b = x.to_v6().to_bytes();
        return std::vector<unsigned char>(b.begin(), b.end());
    };
    const auto want = bytesOf(net.base), got = bytesOf(probe);
    for (int bit = 0; bit < net.bits; ++bit) {
        const int           byte = bit / 8;
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        if ((want[static_cast<size_t>(byte)] & mask) != (got[static_cast<size_t>(byte)] & mask)) return false;
    }
    return true;
}

std::string clientAddress(const Request& req, const std::string& peer, const std::vector<Cidr>& trusted) {
    boost::system::error_code ec;
    const ip::address         from = ip::make_address(peer, ec);
    if (ec || trusted.empty() || !trustedAddress(from, trusted)) return peer;
    const bool                     forwarded = req.find("Forwarded") != req.end();
    const std::vector<std::string> hops = elements(req, forwarded ? "Forwarded" : "X-Forwarded-For");
    std::string                    client = peer;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        ip::address a;
        if (!hopAddress(*hop, forwarded, a)) break;
        client = a.to_string();
        if (!trustedAddress(a, trusted)) break;
    }
    return client;
}

}  // namespace world
