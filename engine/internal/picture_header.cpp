// Picture sizes from PNG and JPEG headers.
#include "engine/internal/picture_header.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace eng {

namespace {

constexpr long kMaxSide = 1 << 16;
constexpr long kMaxJpegScan = 64L * 1024;  // where a frame header must begin: past the markers before it

long be16(const unsigned char* b) { return static_cast<long>(b[0]) << 8 | b[1]; }
long be32(const unsigned char* b) { return be16(b) << 16 | be16(b + 2); }

bool accept(long w, long h, int& width, int& height) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool pngSize(const std::vector<unsigned char>& b, int& w, int& h) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() < 24 || !std::equal(kSignature, kSignature + 8, b.begin())) return false;
    if (!std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) return false;
    return accept(be32(&b[16]), be32(&b[20]), w, h);
}

// A start-of-frame marker: SOF0 to SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
bool frameMarker(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

bool jpegSize(const std::vector<unsigned char>& b, int& w, int& h) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    size_t at = 2;
    // Each segment: FF, its marker, a length that counts itself; the frame header holds the size.
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return false;
        const unsigned char marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const auto length = static_cast<size_t>(be16(&b[at + 2]));
        if (length < 2) return false;
        if (frameMarker(marker)) {
            if (at + 9 > b.size() || length < 7) return false;
            return accept(be16(&b[at + 7]), be16(&b[at + 5]), w, h);
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // the image ended or began without a frame
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool pictureHeaderSize(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> b(kMaxJpegScan);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<size_t>(in.gcount()));
    return pngSize(b, width, height) || jpegSize(b, width, height);
}

}  // namespace eng
