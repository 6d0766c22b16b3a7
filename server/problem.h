// Errors as the API gives them: RFC 9457 problem details, one line of JSON with `type`, `title`,
// `status` and `detail` (the reason, for a person), served as application/problem+json.
#pragma once

#include <string>

#include "server/http_server.h"

namespace world {

// The problem's type is "urn:skerrow:problem:<slug>"; the title is the status's reason phrase.
TextReply problem(http::status status, const std::string& slug, const std::string& detail);
// The listener's own problems (no route ran): the slug follows from the status.
TextReply listenerProblem(http::status status, const std::string& detail);

}  // namespace world
