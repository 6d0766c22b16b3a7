// A platform for tests that play no sound: the audio half of eng::Platform doing nothing, so a
// test's platform writes only the part it is about.
#pragma once

#include <string>

#include "engine/internal/platform.h"

namespace testing_game {

class MutePlatform : public eng::Platform {
public:
    void musicPlay(const std::string&, bool) override {}
    void musicStop() override {}
    void musicPause() override {}
    void musicResume() override {}
    int  effectPlay(const std::string&, bool, float, float, float) override { return -1; }
    void effectsStop() override {}
    void effectsPause() override {}
    void effectsResume() override {}
};

}  // namespace testing_game
