// Who is asking, behind a balancer. Only a connection from a trusted proxy (--trust-proxy CIDR…)
// may say whom it forwards: then the client is the last hop of `Forwarded` (RFC 7239, for=), or of
// `X-Forwarded-For` where no `Forwarded` came, that is not itself a trusted proxy. Anything a
// client wrote into those headers before the first trusted proxy is ignored, so the per-address
// limits see players, not the proxy, and a player cannot pose as another. A hop that is not an
// address ("unknown", an obfuscated name, garbage) ends the walk at the proxy that reported it.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

#include "server/http_server.h"

namespace world {

struct Cidr {
    boost::asio::ip::address base;
    int                      bits = 0;
};

// "10.0.0.0/8", "127.0.0.1", "::1/128"; false with a reason.
bool parseCidr(const std::string& text, Cidr& out, std::string& error);
bool contains(const Cidr& net, const boost::asio::ip::address& a);

// The client's address for a request that came from peer.
std::string clientAddress(const Request& req, const std::string& peer, const std::vector<Cidr>& trusted);

}  // namespace world
