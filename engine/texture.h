// Pictures: textures, the texture cache, and where files are found and written.
//
// A texture is loaded once per file name and kept by the cache for the rest of the run (the game
// has a few dozen pictures); sprites retain the texture they show. Texture::liveCount() is the
// number of textures alive, for leak checks.
#pragma once

#include <map>
#include <string>

#include "engine/base.h"

namespace eng {

class Platform;

class Texture : public Ref {
public:
    ~Texture() override;
    TextureId          id() const { return id_; }
    Size               getContentSize() const { return size_; }
    const std::string& file() const { return file_; }
    static long        liveCount();

private:
    friend class TextureCache;
    Texture();
    TextureId   id_ = 0;
    Size        size_;
    std::string file_;
    Platform*   platform_ = nullptr;
};

class TextureCache {
public:
    // The texture of a file under the resource root; null (and one log line) when it cannot load.
    static Texture* addImage(const std::string& file);
    static size_t   size();
    static void     clear();
};

// The resource root (pictures, sounds, font) and the writable folder (store, screenshot).
class FileUtils {
public:
    static void        setResourceRoot(const std::string& dir);
    static std::string fullPathForFilename(const std::string& file);
    static void        setWritablePath(const std::string& dirWithSlash);
    static std::string getWritablePath();  // ends with a separator
};

}  // namespace eng
