// Sound: one background music track and any number of effects.
//
// Every call appears in the trace ("music" and "sfx" events) whether or not a sound device is
// open, so headless runs can be listened to by reading.
#pragma once

#include <string>

namespace eng {

class SimpleAudioEngine {
public:
    static SimpleAudioEngine* getInstance();
    void                      playBackgroundMusic(const char* file, bool loop = false);
    void                      stopBackgroundMusic(bool releaseData = false);
    void                      pauseBackgroundMusic();
    void                      resumeBackgroundMusic();
    unsigned playEffect(const char* file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    void     stopAllEffects();
    void     pauseAllEffects();
    void     resumeAllEffects();
    // What the music is doing, for tests and the window's status.
    enum class MusicState { Stopped, Playing, Paused };
    MusicState         musicState() const { return state_; }
    const std::string& musicFile() const { return music_; }

private:
    MusicState  state_ = MusicState::Stopped;
    std::string music_;
};

}  // namespace eng
