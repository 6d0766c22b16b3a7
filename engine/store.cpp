// The settings API: values read from memory (what the file holds, and what waits for it), writes
// traced and handed to the file (store_pending.cpp). The file's life is store_file.cpp.
#include "engine/store.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "engine/internal/store_parts.h"
#include "engine/internal/trace.h"
#include "engine/log.h"

namespace eng {

using namespace store;

namespace {

enum class Found { No, Yes, WrongType };

Found readFile(const char* key, long long& out) {
    const auto it = state().values.find(key);
    if (it == state().values.end()) return Found::No;
    out = it->second.value;
    return it->second.whole ? Found::Yes : Found::WrongType;
}

Found read(const char* key, long long& out) {
    open();
    lookAgain();
    const auto it = state().pending.find(key);
    if (it == state().pending.end()) return readFile(key, out);
    out = it->second.value;
    // A raise that waits is the larger of it and what the file holds (another copy may have written).
    long long stored = 0;
    if (it->second.raise && readFile(key, stored) == Found::Yes && stored > out && stored <= INT32_MAX)
        out = stored;
    return Found::Yes;
}

// One line per key and run; the file keeps the value until the game writes the key.
void badValue(const char* key, const std::string& what) {
    if (!state().badKeys.insert(key).second) return;
    warnLog("settings: %s in %s %s; reading it as the default", key, state().path.c_str(), what.c_str());
}

void write(const char* key, long long value, const char* shown, bool raise) {
    open();
    if (Trace::isOpen()) Trace::event("store", "\"key\":" + jsonQuote(key) + ",\"value\":" + shown);
    auto [it, fresh] = state().pending.try_emplace(key);
    PendingValue& p = it->second;
    // A set replaces what waits; a raise keeps the larger value, and after a set that waits stays a
    // set (which replaces the file's value).
    if (fresh || !raise)
        p = {value, raise};
    else
        p.value = std::max(p.value, value);
    if (const auto bad = state().badKeys.find(key); bad != state().badKeys.end()) state().badKeys.erase(bad);
    // A durable store writes now, so the value survives the process; a throwaway one between frames.
    if (state().durable) flushPending();
}

// The whole number stored under key; false when there is none or (with one line) another type.
bool readWhole(const char* key, long long& v) {
    switch (read(key, v)) {
        case Found::Yes:
            return true;
        case Found::WrongType:
            badValue(key, "is not a whole number");
            return false;
        case Found::No:
            break;
    }
    return false;
}
}  // namespace

UserDefault* UserDefault::getInstance() {
    static UserDefault u;
    return &u;
}

bool UserDefault::getBoolForKey(const char* key, bool def) {
    long long v = 0;
    return readWhole(key, v) ? v != 0 : def;
}

int UserDefault::getIntegerForKey(const char* key, int def) {
    return getIntegerForKey(key, def, INT32_MIN, INT32_MAX);
}

int UserDefault::getIntegerForKey(const char* key, int def, int min, int max) {
    long long v = 0;
    if (!readWhole(key, v)) return def;
    if (v >= min && v <= max) return static_cast<int>(v);
    badValue(key, "holds " + std::to_string(v) + ", outside " + std::to_string(min) + " to " +
                      std::to_string(max));
    return def;
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    write(key, value ? 1 : 0, value ? "true" : "false", false);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    write(key, value, std::to_string(value).c_str(), false);
}

void UserDefault::raiseIntegerForKey(const char* key, int value) {
    write(key, value, std::to_string(value).c_str(), true);
}

bool UserDefault::isPersistent() {
    open();
    return state().db != nullptr && !state().readOnly;
}

bool UserDefault::isReadable() {
    open();
    return state().db != nullptr;
}

}  // namespace eng
