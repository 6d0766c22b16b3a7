// The sound facade: traces every call and hands it to the backend.
#include "engine/audio.h"

#include <cstdio>

#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/trace.h"
#include "engine/texture.h"

namespace eng {

namespace {
Platform* backend() { return director::platform(); }

// %g keeps the trace short: 1.0 is written as 1 and 0.5 as 0.5.
std::string num(float v) {
    char b[32];
    snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
}

// The text in extra is appended directly after the action, so it must be empty or begin with a
// comma to keep the event valid JSON.
void music(const char* action, const std::string& extra = {}) {
    Trace::event("music", std::string("\"action\":\"") + action + "\"" + extra);
}
void effects(const char* action) { Trace::event("sfx", std::string("\"action\":\"") + action + "\""); }
}  // namespace

// The engine object is part of the context, so callers must not delete it.
SimpleAudioEngine* SimpleAudioEngine::getInstance() { return &context().audio; }

// State and file name are recorded even without a backend. The trace gets the name as given, the
// backend the resolved path.
void SimpleAudioEngine::playBackgroundMusic(const char* file, bool loop) {
    music("play", ",\"file\":" + jsonQuote(file) + ",\"loop\":" + (loop ? "true" : "false"));
    state_ = MusicState::Playing;
    music_ = file;
    if (backend()) backend()->musicPlay(FileUtils::fullPathForFilename(file), loop);
}

// The releaseData flag appears only in the trace; the backend is not told. music_ keeps the name
// of the last track.
void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    music("stop", std::string(",\"release\":") + (releaseData ? "true" : "false"));
    state_ = MusicState::Stopped;
    if (backend()) backend()->musicStop();
}

// Only playing music becomes paused, so pausing after a stop leaves the state at Stopped and a
// later resume cannot turn it into Playing. The backend gets the call in either case.
void SimpleAudioEngine::pauseBackgroundMusic() {
    music("pause");
    if (state_ == MusicState::Playing) state_ = MusicState::Paused;
    if (backend()) backend()->musicPause();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    music("resume");
    if (state_ == MusicState::Paused) state_ = MusicState::Playing;
    if (backend()) backend()->musicResume();
}

// Returns the backend's channel plus one, so that 0 can mean nothing was played: channel 0 gives
// 1, while a negative channel or no backend gives 0.
unsigned SimpleAudioEngine::playEffect(const char* file, bool loop, float pitch, float pan, float gain) {
    Trace::event("sfx", "\"action\":\"play\",\"file\":" + jsonQuote(file) +
                            ",\"loop\":" + (loop ? "true" : "false") + ",\"pitch\":" + num(pitch) +
                            ",\"pan\":" + num(pan) + ",\"gain\":" + num(gain));
    int channel =
        backend() ? backend()->effectPlay(FileUtils::fullPathForFilename(file), loop, pitch, pan, gain) : -1;
    return channel < 0 ? 0u : static_cast<unsigned>(channel) + 1;
}

void SimpleAudioEngine::stopAllEffects() {
    effects("stopAll");
    if (backend()) backend()->effectsStop();
}

void SimpleAudioEngine::pauseAllEffects() {
    effects("pauseAll");
    if (backend()) backend()->effectsPause();
}

void SimpleAudioEngine::resumeAllEffects() {
    effects("resumeAll");
    if (backend()) backend()->effectsResume();
}

}  // namespace eng
