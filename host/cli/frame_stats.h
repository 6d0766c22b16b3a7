// What a run's frames cost, for the scripts that measure it (tools/picture-figures).
//
// When the environment names a file in SKERROW_FRAME_STATS, the run writes one JSON line there as it
// ends: frames presented (and of those, drawn whole, in part, or left as shown), steps, seconds of
// the clock and of the processor (every thread of the process) spent in the frame loop, the
// output's scale and art set at the end, and what drew the frames. Nothing otherwise.
#pragma once

#include <string>

namespace eng {
class FrameRunner;
class Platform;
}  // namespace eng

class FrameStats {
public:
    void start();  // just before the frame loop
    // Just after it; false (and one line on stderr) when the file cannot be written.
    bool finish(const eng::FrameRunner& runner, const eng::Platform& platform);

private:
    std::string path_;
    double      wall_ = 0, cpu_ = 0;
};
