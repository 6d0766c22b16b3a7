// Problem details.
#include "server/problem.h"

#include <nlohmann/json.hpp>

namespace world {

// Builds the JSON error answers; listenerProblem only picks the slug from the status and leaves
// the rest to problem, so both give the same format.
TextReply problem(http::status status, const std::string& slug, const std::string& detail) {
    // 11 is Beast's way of writing HTTP/1.1.
    TextReply      r{status, 11};
    nlohmann::json j = {{"type", "urn:skerrow:problem:" + slug},
                        {"title", std::string(http::obsolete_reason(status))},
                        {"status", static_cast<unsigned>(status)},
                        {"detail", detail}};
    r.set(http::field::content_type, "application/problem+json");
    // Keeps caches from answering later requests with this error.
    r.set(http::field::cache_control, "no-store");
    // Bytes a client sent (a name, a path) come back escaped, never as broken UTF-8.
    r.body() = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return r;
}

// A status outside the three named ones gets server-error, so a new kind of listener failure needs
// its own line here to be told apart.
TextReply listenerProblem(http::status status, const std::string& detail) {
    const char* slug = status == http::status::payload_too_large                 ? "body-too-large"
                       : status == http::status::request_header_fields_too_large ? "headers-too-large"
                       : status == http::status::bad_request                     ? "bad-request"
                                                                                 : "server-error";
    return problem(status, slug, detail);
}

}  // namespace world
