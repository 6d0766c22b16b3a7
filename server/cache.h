// Validators for the API's reads: an ETag from the answer's bytes, a short Cache-Control, and a
// 304 Not Modified without the body when the request's If-None-Match already has that ETag (a
// proxy revalidating, a browser polling a board). Costs one SHA-256 of the body.
#pragma once

#include "server/http_server.h"

namespace world {

// The 200 answer, cacheable for maxAge seconds; or the 304 it becomes. Other answers pass as they are.
TextReply cacheable(const Request& req, TextReply reply, int maxAge);

}  // namespace world
