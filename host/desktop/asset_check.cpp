// Checking that each asset exists and holds a whole file of its kind.
#include "host/desktop/asset_check.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// Reads an asset into memory and judges by its structure whether it is whole, answering with a
// phrase that says what is wrong, or "" when nothing is. checkAssets walks the list in order and
// hands each name to assetProblem, which loads the file and picks the PNG, MP3 or font walker by
// the name's ending. The walkers share the big-endian reader here, which does no bounds check, so
// each caller first makes sure that four bytes remain.
uint32_t be32(const std::string& b, size_t at) {
    // Each byte goes through uint8_t because a signed char such as 0x89 would otherwise
    // sign-extend over the higher bytes.
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// CRC-32 as PNG chunks carry it (zlib's).
uint32_t chunkCrc(const std::string& b, size_t at, size_t n) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(b.data()) + at, static_cast<uInt>(n)));
}

// Signature, IHDR first, every chunk's CRC, IEND last and at the very end.
std::string pngProblem(const std::string& b) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (b.size() < 8 || b.compare(0, 8, kSignature, 8) != 0) return "not a PNG picture";
    size_t at = 8;
    bool   first = true;
    // Twelve bytes is the smallest chunk: length, type and CRC of four each, with no data. A
    // shorter remainder leaves the loop as cut short.
    while (at + 12 <= b.size()) {
        const uint32_t length = be32(b, at);
        const size_t   end = at + 12 + length;
        if (length > b.size() || end > b.size()) return "cut short (a chunk runs past the end of the file)";
        const std::string type = b.substr(at + 4, 4);
        if (first && type != "IHDR") return "damaged (the header chunk is missing)";
        // The CRC covers the type and the data but not the length field, hence the start at +4 and
        // the 4 extra bytes.
        if (chunkCrc(b, at + 4, 4 + length) != be32(b, at + 8 + length))
            return "damaged (" + type + " chunk)";
        if (type == "IEND") return end == b.size() ? "" : "damaged (data after the end)";
        first = false;
        at = end;
    }
    return "cut short (no end chunk)";
}

// Bytes of the MPEG audio frame starting at `at`, or 0 when no valid frame header is there.
size_t mp3FrameBytes(const std::string& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    const uint32_t h = be32(b, at);
    if ((h >> 21) != 0x7FF) return 0;
    const unsigned version = (h >> 19) & 3, layer = (h >> 17) & 3, rateIndex = (h >> 12) & 15,
                   freqIndex = (h >> 10) & 3, padding = (h >> 9) & 1;
    // Besides rejecting reserved values and other layers, this keeps the table lookups below in
    // range: the rate tables end at index 14 and kFreq at 2.
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return 0;
    static const unsigned kRateV1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const unsigned kRateV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const unsigned kFreq[] = {44100, 48000, 32000};
    const bool            v1 = version == 3;
    const unsigned        freq = kFreq[freqIndex] >> (v1 ? 0 : version == 2 ? 1 : 2);
    const unsigned        bitrate = (v1 ? kRateV1 : kRateV2)[rateIndex] * 1000;
    // The division drops the fraction: header FF FB 90 00 gives 128000 bit/s at 44100 Hz, so 144 *
    // 128000 / 44100 = 417 bytes, without padding.
    return (v1 ? 144 : 72) * bitrate / freq + padding;
}

// An optional ID3v2 tag, then frame after frame to the end (an ID3v1 tag may close the file).
std::string mp3Problem(const std::string& b) {
    size_t at = 0;
    if (b.size() >= 10 && b.compare(0, 3, "ID3") == 0) {
        // The tag size holds seven bits a byte: 00 00 02 01 is 2 * 128 + 1 = 257, so frames start
        // at 267, or 277 when the flag adds a ten-byte footer.
        const size_t tag = (size_t(b[6] & 0x7F) << 21) | (size_t(b[7] & 0x7F) << 14) |
                           (size_t(b[8] & 0x7F) << 7) | size_t(b[9] & 0x7F);
        at = 10 + tag + ((b[5] & 0x10) ? 10 : 0);
    }
    size_t frames = 0;
    while (at < b.size()) {
        // Tested before the frame header, since the closing tag would otherwise count as a bad
        // frame.
        if (b.size() - at == 128 && b.compare(at, 3, "TAG") == 0) break;
        const size_t n = mp3FrameBytes(b, at);
        if (n == 0)
            return frames ? "damaged (bad frame after " + std::to_string(frames) + ")" : "not an MP3 sound";
        if (at + n > b.size()) return "cut short (the last frame is not whole)";
        at += n;
        ++frames;
    }
    return frames ? "" : "not an MP3 sound (no frames)";
}

// The sfnt header, every table inside the file, and the 'head' table's magic number.
std::string fontProblem(const std::string& b) {
    if (b.size() < 12) return "not a TrueType font";
    const uint32_t version = be32(b, 0);
    if (version != 0x00010000u && version != 0x74727565u && version != 0x4F54544Fu)
        return "not a TrueType font";
    const size_t tables = (size_t(uint8_t(b[4])) << 8) | uint8_t(b[5]);
    if (tables == 0 || 12 + 16 * tables > b.size()) return "damaged (table directory)";
    bool head = false;
    for (size_t i = 0; i < tables; ++i) {
        const size_t rec = 12 + 16 * i;
        const size_t offset = be32(b, rec + 8), length = be32(b, rec + 12);
        // Comparing with what remains after offset avoids a sum that could wrap.
        if (offset > b.size() || length > b.size() - offset) return "cut short (a table runs past the end)";
        if (b.compare(rec, 4, "head") == 0) {
            // The length test comes first so that the four bytes read at +12 lie inside the table,
            // and so inside the file.
            if (length < 16 || be32(b, offset + 12) != 0x5F0F3CF5u) return "damaged ('head' table)";
            head = true;
        }
    }
    return head ? "" : "damaged (no 'head' table)";
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    // The size test must come first, or the subtraction would wrap for a name shorter than the
    // tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

std::string assetProblem(const std::string& root, const std::string& name) {
    std::ifstream in(root + "/" + name, std::ios::binary | std::ios::ate);
    if (!in) return errno == ENOENT ? "missing" : std::string("unreadable (") + strerror(errno) + ")";
    // The stream was opened at its end, so the position is the size.
    const std::streamoff size = in.tellg();
    if (size < 0) return "unreadable (not a file)";
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return "unreadable (read error)";
    if (bytes.empty()) return "empty";
    if (endsWith(name, ".png")) return pngProblem(bytes);
    if (endsWith(name, ".mp3")) return mp3Problem(bytes);
    if (endsWith(name, ".ttf")) return fontProblem(bytes);
    // Any other ending, including an upper-case one, passes once the file is readable and not
    // empty.
    return "";
}

std::string checkAssets(const std::string& root, const std::vector<std::string>& assets) {
    for (const std::string& name : assets) {
        const std::string problem = assetProblem(root, name);
        if (problem.empty()) continue;
        std::string line = name;
        line.append(" is ").append(problem).append(" in ").append(root);
        return line;
    }
    return "";
}
