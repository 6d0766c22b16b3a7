// The page beside the API (--web DIR): GET and HEAD of files under one folder, so the page and
// the API share an origin. A path is decoded, must stay inside the folder (no "..", no link out of
// it: the real path is checked), and names a regular file; "/" is index.html. A ".br" or ".gz"
// file beside the asked one is sent when the client takes that encoding. Last-Modified and
// If-Modified-Since spare a second download.
#pragma once

#include <string>

#include "server/http_server.h"

namespace world {

Reply staticFile(const std::string& root, const Request& req);

}  // namespace world
