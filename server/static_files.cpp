// Serving the page's files.
#include "server/static_files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include "server/problem.h"

namespace world {
namespace {

// The first matching ending wins, compared with its dot and by exact case: "a.mjs" does not end in
// ".js", and "A.PNG" goes out as plain bytes. An unknown ending gets the same binary type.
const char* typeOf(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".mp3", "audio/mpeg"},
        {".ttf", "font/ttf"},
        {".data", "application/octet-stream"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [ext, type] : kTypes) {
        const size_t n = strlen(ext);
        if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

// Decodes once, then judges the result, so "/%2e%2e/x" is caught like "/../x", while "/a%20b"
// becomes "/a b". A '%' without two hex digits fails. A zero byte is refused because it would cut
// the path short in the C calls that follow.
bool decodePath(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
                !isxdigit(static_cast<unsigned char>(in[i + 2])))
                return false;
            c = static_cast<char>(std::stoi(std::string(in.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        if (c == '\0' || c == '\\') return false;
        out += c;
    }
    // No segment may climb out or hide: "..", "." and names starting with a dot.
    return out.find("/.") == std::string::npos;
}

// gmtime_r fills a local tm, so threads serving files at the same time do not share a buffer.
std::string httpDate(time_t t) {
    tm utc{};
    gmtime_r(&t, &utc);
    char b[64];
    strftime(b, sizeof b, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return b;
}

bool takes(const Request& req, const char* encoding) {
    const std::string accepted(req[http::field::accept_encoding]);
    return accepted.find(encoding) != std::string::npos;
}

// The real path of a regular file inside root, or empty.
std::string inside(const std::string& realRoot, const std::string& path) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return {};
    std::string r(real);
    // The slash after the root matters: with root /web, the path /web2/x begins with the same
    // letters but not with "/web/". As realpath has already followed the links, a link pointing
    // out of the folder fails here too.
    if (r.compare(0, realRoot.size() + 1, realRoot + "/") != 0) return {};
    struct stat st {};
    if (stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return r;
}

}  // namespace

Reply staticFile(const std::string& root, const Request& req) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        TextReply r =
            problem(http::status::method_not_allowed, "method", "the page's files take GET and HEAD");
        r.set(http::field::allow, "GET, HEAD");
        return r;
    }
    std::string_view target = req.target();
    // Without a '?' find gives npos, and substr keeps the whole target.
    target = target.substr(0, target.find('?'));
    std::string path;
    if (!decodePath(target, path)) return problem(http::status::not_found, "not-found", "no such file");
    // Only a trailing slash leads to index.html: "/docs/" becomes "/docs/index.html", while
    // "/docs" names a folder, not a regular file, and is not found.
    if (path.back() == '/') path += "index.html";
    char realRoot[PATH_MAX];
    if (!realpath(root.c_str(), realRoot))
        return problem(http::status::not_found, "not-found", "no page here");
    const std::string file = inside(realRoot, std::string(realRoot) + path);
    if (file.empty()) return problem(http::status::not_found, "not-found", "no such file");
    std::string sent = file, encoding;
    // Brotli is tried first, so it wins when both files exist and the client names both. The
    // packed file passes the same check as the plain one, and the plain file must exist in any
    // case, since it was looked up first.
    for (const auto& [ext, name] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
        if (!takes(req, name)) continue;
        const std::string packed = inside(realRoot, file + ext);
        if (!packed.empty()) {
            sent = packed;
            encoding = name;
            break;
        }
    }
    struct stat st {};
    stat(sent.c_str(), &st);
    // The date is that of the file really sent, which may be the packed one. The client's date is
    // compared as text and must be equal: an older or a newer one gets the full file, and a
    // missing header is an empty string that never matches.
    const std::string modified = httpDate(st.st_mtime);
    if (std::string(req[http::field::if_modified_since]) == modified) {
        TextReply r{http::status::not_modified, req.version()};
        r.set(http::field::last_modified, modified);
        return r;
    }
    FileReply                r{http::status::ok, req.version()};
    boost::beast::error_code ec;
    r.body().open(sent.c_str(), boost::beast::file_mode::scan, ec);
    if (ec) return problem(http::status::not_found, "not-found", "no such file");
    // Typed by the plain name: app.js.br is still JavaScript, and Content-Encoding tells of the
    // packing.
    r.set(http::field::content_type, typeOf(file));
    r.set(http::field::last_modified, modified);
    // no-cache lets a browser keep the file but makes it ask again before each use; the
    // Last-Modified answer above then keeps that cheap.
    r.set(http::field::cache_control, "no-cache");
    // One address can give three different bodies, so a shared cache must keep them apart by the
    // request's Accept-Encoding.
    r.set(http::field::vary, "Accept-Encoding");
    // The page's world panel looks for this (in its navigation's timing) before it asks the API:
    // a page from any other host asks nothing.
    r.set("Server-Timing", "skerrow-world");
    if (!encoding.empty()) r.set(http::field::content_encoding, encoding);
    if (req.method() == http::verb::head) {
        // HEAD carries the headers GET would send, copied from the file reply, with the length set
        // from the opened file because this reply has no body to measure.
        const auto size = r.body().size();
        TextReply  head{http::status::ok, req.version()};
        for (const auto& f : r) head.set(f.name_string(), f.value());
        head.content_length(size);
        return head;
    }
    return r;
}

}  // namespace world
