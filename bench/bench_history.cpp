// What keeping a finished game costs: the frame's share (copying the run's inputs onto the writer's
// queue) and the writer's share (writing the record as a script, compressing it and one SQLite
// transaction with the pruning, on a real settings.db with a full history of 100 games).
//
// Runs of 500 and 20,000 inputs stand for a short game and about an hour of bot play (a tap every
// ~0.2 s), whose record holds every input since the run began. Decoding a kept record (what --watch
// and the leaderboard do before a step runs) is measured on the same runs. The store's own writes
// are bench_store.cpp.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/history/game_history.h"
#include "proto/record_decoder.h"
#include "proto/run_record.h"

namespace {

std::vector<RecordedInput> inputs(long n) {
    std::vector<RecordedInput> v(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        RecordedInput& in = v[static_cast<size_t>(i)];
        in.frame = i * 12;
        in.kind = ScriptCommand::Tap;
        in.x = static_cast<float>(100 + (i * 37) % 800);
        in.y = static_cast<float>(80 + (i * 53) % 600);
    }
    return v;
}

ScriptHeader header() {
    ScriptHeader h;
    h.version = "1.0.0";
    h.width = 1024;
    h.height = 768;
    h.settings = {{"highscoreL1", 1400}, {"sound", 1}};
    return h;
}

// The frame's part: what GameTracker hands over at the board.
void BM_QueueFinishedGame(benchmark::State& state) {
    const std::vector<RecordedInput> run = inputs(state.range(0));
    const ScriptHeader               h = header();
    for (auto _ : state) {
        FinishedGame g;
        g.header = h;
        g.inputs = run;
        g.endFrame = run.back().frame + 1;
        benchmark::DoNotOptimize(g.inputs.data());
    }
}
BENCHMARK(BM_QueueFinishedGame)->Arg(500)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The writer's part, on a real file with 100 games of level 1 already kept.
void BM_WriteGame(benchmark::State& state) {
    char dir[] = "/tmp/skerrow-bench-history-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/settings.db";
    HistoryDb         db;
    std::string       error;
    sqlite3*          made = nullptr;  // the game's store makes the file the history is added to
    sqlite3_open(path.c_str(), &made);
    sqlite3_exec(made, "PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT PRIMARY KEY, value)", nullptr,
                 nullptr, nullptr);
    sqlite3_close(made);
    if (!db.open(path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<RecordedInput> run = inputs(state.range(0));
    const ScriptHeader               h = header();
    GameRow                          row;
    row.level = 1;
    row.version = "1.0.0";
    row.record = packRecord(recordScript(h, run, run.back().frame + 1));
    for (int i = 0; i < kKeptPerLevel; ++i) db.add(row, error);
    size_t bytes = 0;
    for (auto _ : state) {
        row.record = packRecord(recordScript(h, run, run.back().frame + 1));
        bytes = row.record.size();
        if (!db.add(row, error)) state.SkipWithError(error.c_str());
    }
    state.counters["record_bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteGame)->Arg(500)->Arg(20000)->Unit(benchmark::kMillisecond);

// Decoding a kept record: inflation to the declared length and every line checked against what
// recording writes.
void BM_DecodeRecord(benchmark::State& state) {
    const std::vector<RecordedInput> run = inputs(state.range(0));
    ScriptHeader                     h = header();
    h.playedBy = PlayedBy::Player;
    const std::string packed = packRecord(recordScript(h, run, run.back().frame + 1));
    KeptRecord        out;
    std::string       error;
    for (auto _ : state)
        if (!decodeRecord(packed, out, error)) state.SkipWithError(error.c_str());
    state.counters["record_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_DecodeRecord)->Arg(500)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
