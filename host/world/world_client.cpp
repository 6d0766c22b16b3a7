// HTTP and HTTPS to the leaderboard, through libcurl: the library does the TLS, the proxies and
// the certificate store; this file sets the bounds and says in one line what went wrong.
#include "host/world/world_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>

namespace world {
namespace {

constexpr size_t kMostHeaderBytes = size_t{64} * 1024;
constexpr long   kMostConnectMs = 10000;
constexpr int    kMostRedirects = 3;

std::string badUrl(const std::string& url) {
    return "--server wants https://HOST[:PORT] (or http://HOST[:PORT]), got '" + url + "'";
}

// The empty string is refused as well as signs and spaces; parseServerUrl relies on this before it
// calls std::stoi.
bool digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string lower(std::string s) {
    // Only A to Z change, whatever the locale, so schemes, hosts and header names compare the same
    // everywhere.
    for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// A host name or address: letters, digits, '.', '-' (and ':' inside brackets).
bool hostChars(const std::string& host, bool bracketed) {
    // Leaving out '@' refuses "user@host", and a ':' passes only for a bracketed address, where it
    // cannot be mistaken for the start of a port.
    for (char c : host) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '.' || c == '-' || (bracketed && c == ':');
        if (!ok) return false;
    }
    return !host.empty();
}

// Visible ASCII without '?', '#' and '%': a prefix is a plain path.
bool pathChars(const std::string& path) {
    // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fall
    // under ' ', as positive ones they lie above '~'.
    for (char c : path)
        if (c <= ' ' || c > '~' || c == '?' || c == '#' || c == '%') return false;
    return true;
}

std::string endpoint(const ServerUrl& s) {
    // ServerUrl keeps an IPv6 address without brackets, so a colon in the host is the sign to put
    // them back: "::1" with port 8443 becomes "[::1]:8443".
    return (s.host.find(':') == std::string::npos ? s.host : "[" + s.host + "]") + ":" + s.port;
}

// What is kept of one answer while it arrives.
struct Transfer {
    HttpAnswer answer;
    size_t     mostBody = 0, headerBytes = 0;
    bool       bodyTooLarge = false, headersTooLarge = false;
};

// Stops the transfer at the limit: returning less than given aborts it, whatever the sender does.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto&        t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The body never grows past mostBody, so the subtraction cannot wrap. With a limit of 100 and
    // 90 bytes held, a chunk of 10 still fits and one of 11 stops the transfer.
    if (n > t.mostBody - t.answer.body.size()) {
        // libcurl reports the short return only as CURLE_WRITE_ERROR; this flag lets failure() say
        // that size was the cause.
        t.bodyTooLarge = true;
        return 0;
    }
    t.answer.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto&        t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The count runs over every header line of the request and is not reset when a new status line
    // comes, so a row of interim answers shares the same 64 KB.
    if ((t.headerBytes += n) > kMostHeaderBytes) {
        t.headersTooLarge = true;
        return 0;
    }
    // libcurl hands over one whole header line per call, without a terminating zero, so the length
    // has to be given.
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0) {  // a new answer begins (after a "100 Continue")
        t.answer.contentType.clear();
        t.answer.location.clear();
    } else if (colon != std::string::npos) {
        const std::string name = lower(line.substr(0, colon));
        const size_t      from = line.find_first_not_of(' ', colon + 1);
        const std::string value = from == std::string::npos ? "" : line.substr(from);
        // When a header is repeated, the last one wins.
        if (name == "content-type") t.answer.contentType = value;
        if (name == "location") t.answer.location = value;
    }
    return n;
}

// Whole megabytes print as MB and the rest as KB, rounded down: 4194304 gives "4 MB" and 262144
// gives "256 KB".
std::string sizeText(size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MB"
                                   : std::to_string(bytes >> 10) + " KB";
}

// Turns a failed transfer into one line and sets unreachable for the cases where nothing answered:
// no such name, no connection, or time run out. trouble() in the commands adds its hint about the
// address only for those, so a certificate or size failure must leave the flag alone.
std::string failure(CURLcode code, const Transfer& t, const ServerUrl& s, long osErrno, long proxyAnswer,
                    const char* detail, bool& unreachable) {
    // The text libcurl wrote into the error buffer is more precise than the general one for the
    // code, but it can be empty.
    const std::string where = endpoint(s), why = *detail ? detail : curl_easy_strerror(code);
    // Tested before the code, because a proxy that turns down the CONNECT would otherwise be
    // reported as a fault of the server. 0 means that no CONNECT was answered, as on a direct
    // connection.
    if (proxyAnswer != 0 && proxyAnswer != 200)
        return "the proxy does not reach " + where + " (it answered " + std::to_string(proxyAnswer) + ")";
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            unreachable = true;
            return "cannot find " + s.host + " (no such host name)";
        case CURLE_COULDNT_CONNECT:
            unreachable = true;
            return "cannot reach " + where + " (" + (osErrno ? strerror(static_cast<int>(osErrno)) : why) +
                   ")";
        case CURLE_OPERATION_TIMEDOUT:
            unreachable = true;
            return "no answer from " + where + " in time";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "the certificate of " + where + " does not verify, so it is not trusted: " + why;
        case CURLE_SSL_CACERT_BADFILE:
            return "cannot read the trusted certificates (SSL_CERT_FILE, SSL_CERT_DIR): " + why;
        case CURLE_SSL_CONNECT_ERROR:
            return "no secure connection with " + where + ": " + why;
        // This comes from CURLOPT_MAXFILESIZE_LARGE, typically when the announced length is
        // already over the limit; an answer that announces none is stopped by onBody and arrives
        // as CURLE_WRITE_ERROR.
        case CURLE_FILESIZE_EXCEEDED:
            return "the answer of " + where + " is larger than " + sizeText(t.mostBody);
        case CURLE_WRITE_ERROR:
            if (t.bodyTooLarge) return "the answer of " + where + " is larger than " + sizeText(t.mostBody);
            if (t.headersTooLarge) return "the answer of " + where + " has more than 64 KB of headers";
            break;
        default:
            break;
    }
    return "no usable answer from " + where + ": " + why;
}

// One request and its answer; `redirect` is where a 3xx answer points (absolute), if anywhere.
HttpAnswer exchangeOnce(const ServerUrl& server, const std::string& url, const std::string& method,
                        const std::string& body, const std::string& contentType, long timeoutMs,
                        size_t mostBytes, std::string& redirect) {
    Transfer t;
    t.mostBody = mostBytes;
    // The handle is released on every return below, so each request has its own and concurrent
    // callers share none.
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL*                                  h = handle.get();
    if (!h) {
        t.answer.error = "cannot start a request to " + endpoint(server);
        return t.answer;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json, application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");  // no wait for a "100 Continue" before a body
    if (!contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    // libcurl keeps only a pointer to the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    // It starts empty because failure() takes an empty buffer to mean that libcurl had nothing to
    // add.
    char                                               detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed by hand, to the same place only
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);        // deadlines without SIGALRM: callers run threads
    // The connect deadline never exceeds what is left in all: with 20 s left it is 10 s, with 3 s
    // left it is 3 s.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(kMostConnectMs, timeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(mostBytes));
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's own answer is not the server's
    curl_easy_setopt(h, CURLOPT_USERAGENT, "skerrow");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // OpenSSL's own variables, as other programs on the desktop honour them; verification stays on.
    for (const auto& [variable, option, proxyOption] :
         {std::tuple{"SSL_CERT_FILE", CURLOPT_CAINFO, CURLOPT_PROXY_CAINFO},
          std::tuple{"SSL_CERT_DIR", CURLOPT_CAPATH, CURLOPT_PROXY_CAPATH}})
        if (const char* value = getenv(variable); value && *value) {
            // Set for the server and for an HTTPS proxy alike, so both are verified against the
            // same certificates.
            curl_easy_setopt(h, option, value);
            curl_easy_setopt(h, proxyOption, value);
        }
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Setting the post fields already makes the request a POST; another method changes just
        // the word sent and keeps the body.
        if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        // CURLOPT_POSTFIELDS does not copy, so body must outlive the transfer. The size is given
        // beside it because libcurl would otherwise stop at the first zero byte.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        long osErrno = 0, proxyAnswer = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
        // A fresh answer drops the part of the body and headers that had arrived, so a failed
        // request has status 0 and no half-read content.
        HttpAnswer failed;
        failed.error = failure(code, t, server, osErrno, proxyAnswer, detail, failed.unreachable);
        return failed;
    }
    long  status = 0;
    char* next = nullptr;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // As libcurl does not follow redirects itself here, it reports the target resolved to an
    // absolute URL. The string belongs to the handle and is copied before the handle goes.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    redirect = next ? next : "";
    t.answer.status = static_cast<int>(status);
    return t.answer;
}

// Scheme, host and port of an absolute URL, as libcurl reads it.
bool originOf(const std::string& url, std::string& scheme, std::string& host, std::string& port) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
    char *                                   s = nullptr, *h = nullptr, *p = nullptr;
    const bool ok = u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(u.get(), CURLUPART_SCHEME, &s, 0) == CURLUE_OK &&
                    curl_url_get(u.get(), CURLUPART_HOST, &h, 0) == CURLUE_OK &&
                    curl_url_get(u.get(), CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        scheme = lower(s);
        host = lower(h);
        // libcurl returns an IPv6 host in brackets while ServerUrl holds it bare: "[::1]" becomes
        // "::1".
        if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
        port = p;
    }
    // Reached on failure too: the pointers start as null, which curl_free accepts, and any part
    // that was obtained is still released.
    curl_free(s);
    curl_free(h);
    curl_free(p);
    return ok;
}

bool sameOrigin(const ServerUrl& server, const std::string& url) {
    std::string scheme, host, port;
    return originOf(url, scheme, host, port) && scheme == server.scheme && host == lower(server.host) &&
           port == server.port;
}

void warnPlainOnce(const ServerUrl& server) {
    static std::atomic<bool> warned{false};
    // exchange() comes last, so a loopback or https server does not use up the one warning, and of
    // several threads arriving together a single one prints it.
    if (server.scheme == "http" && !isLoopback(server.host) && !warned.exchange(true))
        fprintf(stderr,
                "skerrow: %s is reached over plain http: anyone on the way can read and change what is "
                "sent and answered (use https://)\n",
                endpoint(server).c_str());
}

}  // namespace

std::string ServerUrl::at(const std::string& path) const {
    return scheme + "://" + endpoint(*this) + prefix + path;
}

std::string parseServerUrl(const std::string& url, ServerUrl& out) {
    const size_t sep = url.find("://");
    // Without "://" the scheme is empty and the next line returns, so sep + 3 is computed only
    // from a real position.
    out.scheme = sep == std::string::npos ? "" : lower(url.substr(0, sep));
    if (out.scheme != "http" && out.scheme != "https") return badUrl(url);
    std::string  rest = url.substr(sep + 3);
    const size_t slash = rest.find('/');
    // The prefix starts at the first slash and then loses its trailing ones: "/api/" becomes
    // "/api" and a lone "/" becomes empty, so at() can append a path that begins with a slash.
    out.prefix = slash == std::string::npos ? "" : rest.substr(slash);
    rest = rest.substr(0, slash);
    while (!out.prefix.empty() && out.prefix.back() == '/') out.prefix.pop_back();
    const std::string defaultPort = out.scheme == "https" ? "443" : "80";
    bool              bracketed = false;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return "--server has an unclosed '[' in '" + url + "'";
        out.host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return badUrl(url);
        out.port = rest.empty() ? defaultPort : rest.substr(1);
        bracketed = true;
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails below: "::1"
        // gives an empty host, and "a:1:2" gives the port "1:2", which is not all digits.
        const size_t colon = rest.find(':');
        out.host = rest.substr(0, colon);
        out.port = colon == std::string::npos ? defaultPort : rest.substr(colon + 1);
    }
    if (!hostChars(out.host, bracketed) || !digits(out.port) || out.port.size() > 5 ||
        std::stoi(out.port) > 65535 || std::stoi(out.port) == 0 || !pathChars(out.prefix))
        return badUrl(url);
    return {};
}

bool isLoopback(const std::string& host) {
    const std::string h = lower(host);
    // ".localhost" has 10 characters, so the size test asks for at least one more in front of it.
    if (h == "localhost" || (h.size() > 10 && h.compare(h.size() - 10, 10, ".localhost") == 0)) return true;
    in_addr  v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

HttpAnswer httpExchange(const ServerUrl& server, const std::string& method, const std::string& path,
                        const std::string& body, const std::string& contentType, int timeoutSeconds,
                        size_t mostBytes) {
    // A function-local static is initialised once even when several threads arrive together, so
    // libcurl's global setup is finished before the first handle is made.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) {
        HttpAnswer none;
        none.error = "the HTTP library could not start";
        return none;
    }
    warnPlainOnce(server);
    using Clock = std::chrono::steady_clock;
    // One deadline covers all hops: if the first of them takes 15 of 20 seconds, the next has 5.
    const auto  deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string url = server.at(path);
    // Hops 0, 1 and 2 may each follow a redirect and a further one at hop 3 is an error, so at
    // most four requests are made.
    for (int hop = 0;; ++hop) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::string redirect;
        // libcurl reads a timeout of 0 as no limit, so a spent budget is passed as 1 ms and fails
        // at once instead of waiting freely.
        HttpAnswer  a =
            exchangeOnce(server, url, method, body, contentType, std::max(left, 1L), mostBytes, redirect);
        // Failed requests leave here too, with status 0, as does a 3xx answer that names no
        // target.
        if (redirect.empty() || a.status < 300 || a.status > 399) return a;
        // 307 and 308 ask for the same method and body again; after the other redirects a POST may
        // turn into a GET, so only a GET follows those.
        const bool keepsMethod = method == "GET" || a.status == 307 || a.status == 308;
        // A redirect that is not followed must look like no answer, because callers read error
        // only when the status is 0.
        a.status = 0;
        if (!sameOrigin(server, redirect))
            a.error = endpoint(server) + " sends to " + redirect +
                      ": not followed to another scheme, host or port (give that address with --server if "
                      "you trust it)";
        else if (!keepsMethod)
            a.error = endpoint(server) + " answers a " + method + " with a redirect: not followed";
        else if (hop == kMostRedirects)
            a.error = endpoint(server) + " redirects more than " + std::to_string(kMostRedirects) + " times";
        if (!a.error.empty()) return a;
        url = redirect;
    }
}

}  // namespace world
