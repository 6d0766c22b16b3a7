// Writing RGB pictures to PNG (SDL_image) and JPEG (libjpeg) through a temporary file and a rename.
//
// libjpeg reports errors by calling error_exit, which must not return; it jumps back to the encoder
// with longjmp, so the encoder function holds nothing that needs a destructor.
#include "engine/sdl/sdl_picture_file.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>

#include <jpeglib.h>

namespace eng::sdl {

namespace {

// The encoder writes into an open file; false with the reason (without the file name).
using Encoder = std::function<bool(FILE*, std::string& reason)>;

bool checkInput(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                std::string& error) {
    if (width > 0 && height > 0 && rgb.size() >= static_cast<size_t>(width) * height * 3) return true;
    error = "cannot write " + path + ": picture of " + std::to_string(width) + "x" + std::to_string(height) +
            " needs " + std::to_string(std::max(0, width) * std::max(0, height) * 3) + " bytes, got " +
            std::to_string(rgb.size());
    return false;
}

bool writeAtomically(const std::string& path, std::string& error, const Encoder& encode) {
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    FILE*             file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string reason;
    bool        ok = encode(file, reason);
    if (ok && (std::fflush(file) != 0 || std::ferror(file) || fsync(fileno(file)) != 0)) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) {
        std::remove(temp.c_str());
        error = "cannot write " + path + ": " + reason;
    }
    return ok;
}

struct JpegFailure {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is also a pointer to the whole
    jmp_buf        jump;
    char           message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    longjmp(failure->jump, 1);
}

// Plain C-style on purpose: longjmp may land here from inside libjpeg.
bool encodeJpeg(FILE* file, const uint8_t* rgb, int width, int height, int quality, char* reason,
                size_t reasonSize) {
    jpeg_compress_struct info;
    JpegFailure          failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegErrorExit;
    failure.message[0] = '\0';
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(reason, reasonSize, "%s", failure.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
              std::string& error) {
    if (!checkInput(path, rgb, width, height, error)) return false;
    return writeAtomically(path, error, [&](FILE* file, std::string& reason) {
        // SDL only reads the pixels, the cast is for its C signature.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(rgb.data()), width, height, 24, width * 3, SDL_PIXELFORMAT_RGB24);
        SDL_RWops* out = surface ? SDL_RWFromFP(file, SDL_FALSE) : nullptr;
        const bool ok = out && IMG_SavePNG_RW(surface, out, 1) == 0;
        if (!ok) reason = SDL_GetError();
        SDL_FreeSurface(surface);
        return ok;
    });
}

bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, int quality,
               std::string& error) {
    if (!checkInput(path, rgb, width, height, error)) return false;
    return writeAtomically(path, error, [&](FILE* file, std::string& reason) {
        char message[JMSG_LENGTH_MAX + 1];
        if (encodeJpeg(file, rgb.data(), width, height, quality, message, sizeof message)) return true;
        reason = message;
        return false;
    });
}

}  // namespace eng::sdl
