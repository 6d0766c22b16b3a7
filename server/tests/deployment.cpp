// The deployment's parts, started and stopped for a test.
#include "server/tests/deployment.h"

#include <fstream>
#include <set>
#include <sstream>

#include "tests/build_paths.h"
#include "tests/game_run.h"

namespace server_test {
namespace {

// Brings up a whole deployment for a test and gives it an HTTPS client. The Deployment constructor
// works in a fixed order: tools and certificates, then a database, then the servers, whose
// addresses go into the nginx site file, and nginx last. The first failure leaves its reason in
// why_, which is what up() looks at. In TlsClient, get and post both go through exchange, which
// hands libcurl this function to collect the body; returning 0 for data that would pass 1 MiB
// makes libcurl end the transfer with an error.
size_t keep(char* data, size_t size, size_t count, void* to) {
    auto* body = static_cast<std::string*>(to);
    if (body->size() + size * count > (size_t{1} << 20)) return 0;  // more than any answer here
    body->append(data, size * count);
    return size * count;
}

}  // namespace

std::string fillSite(const std::string& site, const std::map<std::string, std::string>& values,
                     std::string& error) {
    std::string           out;
    std::set<std::string> used;
    size_t                at = 0;
    // Every '@' must open a name that a second '@' closes. In "listen @LISTEN@;" the text before
    // the first '@' is copied, the key looked up is "@LISTEN@" with both signs, and the search
    // goes on at ";".
    for (size_t open; (open = site.find('@', at)) != std::string::npos;) {
        const size_t close = site.find('@', open + 1);
        // An '@' without a partner is treated like an unknown name.
        const auto   value =
            close == std::string::npos ? values.end() : values.find(site.substr(open, close - open + 1));
        if (value == values.end()) {
            error = "the site file has a name the test does not fill: " + site.substr(open, 40);
            return {};
        }
        // Only the site's own text is searched, so an '@' inside a value is copied as it is.
        out += site.substr(at, open - at) + value->second;
        used.insert(value->first);
        at = close + 1;
    }
    // The set holds each name once, so a name may occur several times in the site, but each one in
    // `values` must occur at least once.
    if (used.size() < values.size()) {
        error = "the site file lacks one of the names the test fills";
        return {};
    }
    return out + site.substr(at);
}

Deployment::Deployment(const std::string& dir, const std::vector<std::string>& httpArgs) : dir_(dir) {
    const std::string log = dir + "/tools.log";
    if (!Nginx::installed()) {
        why_ = "nginx is not installed (apt-get install nginx-light)";
        return;
    }
    if (!PgCluster::shared().up()) {
        why_ = PgCluster::shared().why();
        return;
    }
    // The certificate names both loopback addresses, so the host check passes for either form of
    // url().
    if (!makeTestCa(dir, "ca", log) ||
        !makeTestCertificate(dir, "front", "IP:127.0.0.1,IP:::1,DNS:world.example", "ca", log)) {
        why_ = "openssl could not make the test certificates: " + testing_game::readFile(log);
        return;
    }
    db_ = PgCluster::shared().freshDatabase();
    if (db_.empty() || !startProcesses(httpArgs)) {
        // startProcesses leaves its own reason when a server did not start; this text is only for
        // when there is none.
        if (why_.empty()) why_ = "no database on the cluster";
        return;
    }
    std::string       error;
    const std::string site =
        fillSite(testing_game::readFile(std::string(testing_paths::source()) + "/server/deploy/nginx.conf"),
                 {{"@API_1@", api_[0]->url().substr(7)},
                  {"@API_2@", api_[1]->url().substr(7)},
                  {"@LISTEN@", "127.0.0.1:" + std::to_string(port_)},
                  {"@LISTEN6@", "[::1]:" + std::to_string(port_)},
                  {"@NAME@", "world.example"},
                  {"@CERTIFICATE@", dir + "/front.pem"},
                  {"@KEY@", dir + "/front.key"}},
                 error);
    if (site.empty()) {
        why_ = error;
        return;
    }
    std::ofstream(dir + "/skerrow-world.conf") << site;
    // What a test adds around the site: its own folder for logs, answers never in a temporary file.
    std::ostringstream conf;
    conf << "worker_processes 2;\nerror_log " << dir << "/error.log;\nevents { worker_connections 512; }\n"
         << "http {\n  access_log " << dir << "/access.log;\n  proxy_max_temp_file_size 0;\n  include " << dir
         << "/skerrow-world.conf;\n}\n";
    nginx_ = std::make_unique<Nginx>(dir, conf.str(), std::vector<int>{port_});
    if (!nginx_->up()) why_ = nginx_->why();
}

// One after another, each in this thread: a server process dies with the thread that started it.
bool Deployment::startProcesses(const std::vector<std::string>& httpArgs) {
    port_ = freeLoopbackPort(true);
    for (int i = 0; i < 2; ++i) {
        // The HTTP processes get 0 workers and the --verify-only ones 3 each, which leaves the
        // replaying to the latter. nginx reaches the HTTP processes over loopback, hence the
        // trusted proxy address.
        std::vector<std::string> args = {
            "--db", db_, "--workers", "0", "--accept-scripted", "--trust-proxy", "127.0.0.1/32"};
        args.insert(args.end(), httpArgs.begin(), httpArgs.end());
        api_.push_back(std::make_unique<ServerProcess>(args));
        verifiers_.push_back(std::make_unique<ServerProcess>(
            std::vector<std::string>{"--verify-only", "--db", db_, "--accept-scripted", "--workers", "3"}));
    }
    for (auto* group : {&api_, &verifiers_})
        for (auto& p : *group)
            if (!p->started()) {
                why_ = "a skerrow-server did not start: " + p->errors();
                return false;
            }
    // A port of 0 counts as failure even when all the servers started.
    return port_ != 0;
}

std::string Deployment::url(bool v6) const {
    // An IPv6 address needs brackets in a URL, or its colons would run into the port.
    return std::string("https://") + (v6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port_);
}

std::string Deployment::nginxLog() const { return testing_game::readFile(dir_ + "/error.log"); }

// ---- an HTTPS client trusting the test CA -------------------------------------------------------

TlsClient::TlsClient(const std::string& caFile) : caFile_(caFile) {
    // A static local is initialised once even when several threads make clients, so libcurl's
    // global set-up is not repeated.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (ready) curl_ = curl_easy_init();
}
// curl_easy_cleanup accepts a null handle, so a client whose set-up failed can be destroyed too.
TlsClient::~TlsClient() { curl_easy_cleanup(curl_); }

TlsAnswer TlsClient::get(const std::string& url, const std::vector<std::string>& headers) {
    // A null body is what makes exchange send a GET.
    return exchange(url, nullptr, headers);
}

TlsAnswer TlsClient::post(const std::string& url, const std::string& json,
                          const std::vector<std::string>& headers) {
    std::vector<std::string> all = headers;
    all.emplace_back("Content-Type: application/json");
    return exchange(url, &json, all);
}

TlsAnswer TlsClient::exchange(const std::string& url, const std::string* body,
                              const std::vector<std::string>& headers) {
    TlsAnswer answer;
    if (!curl_) {
        answer.error = "libcurl did not start";
        return answer;
    }
    curl_slist* list = nullptr;
    // libcurl keeps a pointer to this list and does not copy it, so it is freed only after the
    // transfer.
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_reset(curl_);  // keeps the connection, forgets the last request's options
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    // Replaces the default CA bundle, so a certificate from a public CA would not be accepted
    // here.
    curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.c_str());
    // Keeps proxy settings in the environment from diverting requests meant for loopback.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    // Without this libcurl may use signals for its timeouts, which does not go with several
    // threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer.body);
    if (body) {
        // Also turns the request into a POST. The data is not copied, so `body` must live until
        // the transfer ends; the explicit size lets it hold zero bytes.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    const CURLcode done = curl_easy_perform(curl_);
    // CURLE_OK means an answer came, even a 404 or 500. Otherwise status stays 0, and body may
    // hold the part that had arrived.
    if (done == CURLE_OK)
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
    else
        answer.error = curl_easy_strerror(done);
    curl_slist_free_all(list);
    return answer;
}

}  // namespace server_test
