// What the server counts for its operator, read as Prometheus text (`GET /metrics` on the
// --metrics-listen address, never on the API's):
//
//   skerrow_http_requests_total{route,status}   requests answered, by route template and status
//   skerrow_http_connections                    connections open now
//   skerrow_queue_games                         games queued or being replayed (read at the scrape)
//   skerrow_games_settled_total{verdict}        games this process's verifiers proved or refused
//   skerrow_replay_seconds_sum, _count          processor time of the replays (a summary)
//   skerrow_database_errors_total               units of work the database failed
// Counting costs a lock per request (the route and status map); the rest are atomics.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace world {

class Metrics {
public:
    void request(const std::string& route, int status);
    void settled(bool proven, double replaySeconds);
    void databaseError() { ++databaseErrors_; }
    // The text for a scrape; queue is the number of games waiting, or -1 when it could not be read.
    std::string text(long long queue, long long connections) const;

private:
    mutable std::mutex                          mutex_;
    std::map<std::pair<std::string, int>, long> requests_;
    std::atomic<long>                           proven_{0}, refused_{0}, replays_{0}, databaseErrors_{0};
    std::atomic<long long>                      replayMicros_{0};
};

}  // namespace world
