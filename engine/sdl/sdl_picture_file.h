// Writing RGB pictures to PNG and JPEG files without ever leaving half a file in place.
//
// Each picture is encoded in memory and handed to writeFileSafely (engine/safe_file.h): a regular
// file is replaced atomically through an unpredictably named temporary, so a reader (a share, a test)
// sees the old file or the whole new one; a device or FIFO is written in place. Cost: encoding plus
// one fsync and a copy of the encoded picture; meant for screenshots, not per frame.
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
