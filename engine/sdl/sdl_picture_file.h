// Writing RGB pictures to PNG and JPEG files without ever leaving half a file in place.
//
// Each picture goes to "<path>.tmp-<pid>" first, is flushed to disk, and is then renamed over the
// target, so a reader (a share, a test) sees either the old file or the whole new one. The temporary
// file is removed on any failure. Cost: encoding plus one fsync; meant for screenshots, not per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng::sdl {

// rgb: tightly packed rows, top row first. False with one line naming the file and the reason.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
              std::string& error);
bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, int quality,
               std::string& error);

}  // namespace eng::sdl
