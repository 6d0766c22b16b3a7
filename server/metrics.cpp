// The counters and their Prometheus text.
#include "server/metrics.h"

#include <cstdio>

namespace world {

// Totals are gathered as requests and replays finish, then written out as one page when a scrape
// asks. The per-route map is touched only under the mutex, while the other totals are atomics that
// text() reads one by one, so a page is not a single instant's snapshot.
void Metrics::request(const std::string& route, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{route, status}];
}

// Three separate atomic steps: a scrape between them can show a verdict whose replay is not yet
// counted.
void Metrics::settled(bool proven, double replaySeconds) {
    ++(proven ? proven_ : refused_);
    ++replays_;
    // Whole microseconds, the rest cut off: 0.0125 s adds 12500.
    replayMicros_ += static_cast<long long>(replaySeconds * 1e6);
}

std::string Metrics::text(long long queue, long long connections) const {
    std::string out;
    const auto  family = [&out](const char* name, const char* type, const char* help) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    };
    family("skerrow_http_requests_total", "counter", "Requests answered, by route and status.");
    {
        // Held for the map alone, so request() waits no longer than this loop.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [key, n] : requests_)
            out += "skerrow_http_requests_total{route=\"" + key.first + "\",status=\"" +
                   std::to_string(key.second) + "\"} " + std::to_string(n) + "\n";
    }
    family("skerrow_http_connections", "gauge", "Connections open now.");
    out += "skerrow_http_connections " + std::to_string(connections) + "\n";
    // A negative queue drops the family, so no false depth is shown.
    if (queue >= 0) {
        family("skerrow_queue_games", "gauge", "Games queued or being replayed.");
        out += "skerrow_queue_games " + std::to_string(queue) + "\n";
    }
    family("skerrow_games_settled_total", "counter", "Games this process's verifiers settled.");
    out += "skerrow_games_settled_total{verdict=\"proven\"} " + std::to_string(proven_.load()) + "\n";
    out += "skerrow_games_settled_total{verdict=\"refused\"} " + std::to_string(refused_.load()) + "\n";
    family("skerrow_replay_seconds", "summary", "Processor time of the replays.");
    char sum[64];
    // Back to seconds: 2500000 prints as 2.500000.
    snprintf(sum, sizeof sum, "%.6f", static_cast<double>(replayMicros_.load()) / 1e6);
    out += std::string("skerrow_replay_seconds_sum ") + sum + "\n";
    out += "skerrow_replay_seconds_count " + std::to_string(replays_.load()) + "\n";
    family("skerrow_database_errors_total", "counter", "Units of work the database failed.");
    out += "skerrow_database_errors_total " + std::to_string(databaseErrors_.load()) + "\n";
    return out;
}

}  // namespace world
