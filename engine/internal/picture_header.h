// A picture file's pixel size from its header, without decoding it: PNG (its IHDR) and JPEG (its
// frame header, after at most 64 KB of markers). The art sets ask this before a picture is loaded,
// so a set's picture of the wrong size is passed over unread.
#pragma once

#include <string>

namespace eng {

// False when the file is missing, neither a PNG nor a JPEG, or its header is damaged or absurd
// (a side of 0 or above 65,536 pixels).
bool pictureHeaderSize(const std::string& path, int& width, int& height);

}  // namespace eng
