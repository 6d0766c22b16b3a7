// Writing RGB pictures to PNG (SDL_image) and JPEG (libjpeg): encoded in memory, then written by the
// engine's safe file writer.
//
// libjpeg reports errors by calling error_exit, which must not return; it jumps back to the encoder
// with longjmp, so the encoder function holds nothing that needs a destructor.
#include "engine/sdl/sdl_picture_file.h"

#include <SDL.h>
#include <SDL_image.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "engine/internal/safe_file.h"

namespace eng::sdl {

namespace {

bool checkInput(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                std::string& error) {
    if (width > 0 && height > 0 && rgb.size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return true;
    error = "cannot write " + path + ": picture of " + std::to_string(width) + "x" + std::to_string(height) +
            " needs " + std::to_string(std::max(0, width) * std::max(0, height) * 3) + " bytes, got " +
            std::to_string(rgb.size());
    return false;
}

// SDL_image writes PNGs through an SDL_RWops; this one appends to a string that grows as needed.
size_t appendToString(SDL_RWops* ops, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::string*>(ops->hidden.unknown.data1);
    out->append(static_cast<const char*>(data), size * count);
    return count;
}

size_t readNothing(SDL_RWops*, void*, size_t, size_t) { return 0; }

Sint64 stringSize(SDL_RWops* ops) {
    return static_cast<Sint64>(static_cast<std::string*>(ops->hidden.unknown.data1)->size());
}

Sint64 noSeek(SDL_RWops* ops, Sint64 offset, int whence) {
    // libpng only asks where it is; answering keeps it happy without a real seek.
    if (offset == 0 && whence == RW_SEEK_CUR) return stringSize(ops);
    return SDL_SetError("the PNG buffer cannot seek");
}

int closeStringOps(SDL_RWops* ops) {
    SDL_FreeRW(ops);
    return 0;
}

bool encodePng(const std::vector<uint8_t>& rgb, int width, int height, std::string& out,
               std::string& reason) {
    // SDL only reads the pixels, the cast is for its C signature.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgb.data()), width, height,
                                                              24, width * 3, SDL_PIXELFORMAT_RGB24);
    SDL_RWops*   ops = surface ? SDL_AllocRW() : nullptr;
    bool         ok = false;
    if (ops) {
        ops->type = SDL_RWOPS_UNKNOWN;
        ops->size = stringSize;
        ops->seek = noSeek;
        ops->read = readNothing;
        ops->write = appendToString;
        ops->close = closeStringOps;
        ops->hidden.unknown.data1 = &out;
        ok = IMG_SavePNG_RW(surface, ops, 1) == 0;
    }
    if (!ok) reason = SDL_GetError();
    SDL_FreeSurface(surface);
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

// Plain C-style on purpose: longjmp may land here from inside libjpeg. The picture lands in a
// buffer libjpeg allocates (*data, freed by the caller with free()).
bool encodeJpeg(const uint8_t* rgb, int width, int height, int quality, unsigned char** data,
                unsigned long* size, char* reason, size_t reasonSize) {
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
    jpeg_mem_dest(&info, data, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) *
                                                      static_cast<size_t>(width) * 3);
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
    std::string bytes, reason;
    if (!encodePng(rgb, width, height, bytes, reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    // PNGs are the program's screenshots, at paths a user gave.
    return writeFileSafely(path, bytes, error, Links::FollowToDevices);
}

bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, int quality,
               std::string& error) {
    if (!checkInput(path, rgb, width, height, error)) return false;
    unsigned char* data = nullptr;
    unsigned long  size = 0;
    char           reason[JMSG_LENGTH_MAX + 1];
    bool           ok = encodeJpeg(rgb.data(), width, height, quality, &data, &size, reason, sizeof reason);
    if (ok)
        // JPEGs are the share's picture in the data folder: a link planted there is replaced.
        ok = writeFileSafely(path, std::string_view(reinterpret_cast<const char*>(data), size), error,
                             Links::Replace);
    else
        error = "cannot write " + path + ": " + reason;
    std::free(data);
    return ok;
}

}  // namespace eng::sdl
