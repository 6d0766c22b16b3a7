// The world board deployed as the README says, on 127.0.0.1 and ::1 in a test's folder: Debian's
// nginx with the repository's own site file (server/deploy/nginx.conf, its @NAMES@ filled in)
// terminating TLS with a CA made for the test, balancing two skerrow-server HTTP processes that
// trust it as a proxy; two --verify-only processes; one PostgreSQL database on the tests' private
// cluster. Everything is stopped when it is destroyed.
#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/tests/harness.h"
#include "server/tests/peers.h"

namespace server_test {

// The site file with each @NAME@ replaced; empty (and what is missing in `error`) when the file
// has a name not in `values`, or one of the values is never used.
std::string fillSite(const std::string& site, const std::map<std::string, std::string>& values,
                     std::string& error);

class Deployment {
public:
    // httpArgs: what both HTTP processes get besides the database, the address and --trust-proxy.
    Deployment(const std::string& dir, const std::vector<std::string>& httpArgs);
    bool               up() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    // The front door: https://127.0.0.1:PORT, or https://[::1]:PORT.
    std::string        url(bool v6 = false) const;
    std::string        caFile() const { return dir_ + "/ca.pem"; }
    const std::string& db() const { return db_; }
    ServerProcess&     api(int i) { return *api_[static_cast<size_t>(i)]; }
    ServerProcess&     verifier(int i) { return *verifiers_[static_cast<size_t>(i)]; }
    std::string        nginxLog() const;  // its error log

private:
    bool startProcesses(const std::vector<std::string>& httpArgs);

    std::string                                 dir_, why_, db_;
    int                                         port_ = 0;
    std::vector<std::unique_ptr<ServerProcess>> api_, verifiers_;
    std::unique_ptr<Nginx>                      nginx_;
};

// An HTTPS client that trusts only the test CA and keeps its connection between requests (one per
// thread). Extra headers as "Name: value".
struct TlsAnswer {
    long        status = 0;  // 0: no answer (error says why)
    std::string body, error;
};
class TlsClient {
public:
    explicit TlsClient(const std::string& caFile);
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;
    TlsAnswer  get(const std::string& url, const std::vector<std::string>& headers = {});
    TlsAnswer  post(const std::string& url, const std::string& json,
                    const std::vector<std::string>& headers = {});

private:
    TlsAnswer exchange(const std::string& url, const std::string* body,
                       const std::vector<std::string>& headers);

    CURL*       curl_ = nullptr;
    std::string caFile_;
};

}  // namespace server_test
