// Textures, the texture cache and file locations.
#include "engine/texture.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/internal/director_control.h"
#include "engine/internal/picture_header.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/log.h"

namespace eng {

namespace {
std::map<std::string, Texture*>& cache() { return context().textures; }

}  // namespace

// A PNG's or JPEG's size from its header, without decoding it.
bool Platform::pictureSize(const std::string& path, int& w, int& h) { return pictureHeaderSize(path, w, h); }

int artSetFor(float outputScale) {
    int set = 1;  // also for a scale that is not a number
    for (const float limit : kArtSetLimits)
        if (outputScale > limit) ++set;
    return set;
}

std::string artSetFile(const std::string& file, int set) {
    if (set <= 1 || file.empty() || file[0] == '/') return file;
    return std::to_string(set) + "x/" + file;
}

std::vector<std::string> artSetStored(const std::string& file, int set) {
    std::vector<std::string> names{artSetFile(file, set)};
    const std::string&       png = names.front();
    if (set > 1 && png.size() > 4 && png.compare(png.size() - 4, 4, ".png") == 0)
        names.push_back(png.substr(0, png.size() - 4) + ".jpg");
    return names;
}

void TextureCache::setArtSet(int set) { context().artSet = std::clamp(set, 1, 3); }
int  TextureCache::artSet() { return context().artSet; }

Texture::Texture() { ++context().liveTextures; }
Texture::~Texture() {
    --context().liveTextures;
    if (platform_)
        for (TextureId id : ids_)
            if (id) platform_->freeTexture(id);
}
long Texture::liveCount() { return context().liveTextures; }

Texture* TextureCache::addImage(const std::string& file) {
    auto it = cache().find(file);
    if (it != cache().end()) return it->second;
    Platform* p = director::platform();
    if (!p) return nullptr;
    auto* t = new Texture();
    t->file_ = file;
    t->platform_ = p;
    // The content size is the 1x picture's, read from its header when another set is shown.
    int       w = 0, h = 0;
    const int set = artSet();
    if (set > 1 && p->pictureSize(FileUtils::fullPathForFilename(file), w, h))
        t->size_ = Size(static_cast<float>(w), static_cast<float>(h));
    if (!t->choose(set)) {
        delete t;
        return nullptr;  // the backend has said why
    }
    cache()[file] = t;  // the cache keeps the creator's reference
    return t;
}

TextureId Texture::load(int set) {
    if (set < 1 || set > 3 || lacking_[set] || !platform_) return 0;
    std::string path = FileUtils::fullPathForFilename(file_);
    int         w = 0, h = 0;
    // A larger set is an extra: passed over quietly when it lacks the picture or has it at a size
    // that is not its multiple of the 1x one.
    if (set > 1) {
        path = usableInSet(set, w, h);
        if (path.empty()) {
            lacking_[set] = true;
            return 0;
        }
    }
    const TextureId id = platform_->loadTexture(path, w, h);
    if (!id) {
        lacking_[set] = true;
        return 0;
    }
    if (size_.width <= 0) {
        const int cw = w / set, ch = h / set;  // whole: a set's pictures are whole multiples
        size_ = Size(static_cast<float>(cw), static_cast<float>(ch));
    }
    return id;
}

std::string Texture::usableInSet(int set, int& w, int& h) const {
    for (const std::string& name : artSetStored(file_, set)) {
        const std::string path = FileUtils::fullPathForFilename(name);
        if (!platform_->pictureSize(path, w, h)) continue;
        const bool multiple = w % set == 0 && h % set == 0 &&
                              (size_.width <= 0 ||
                               (std::lround(size_.width) * set == w && std::lround(size_.height) * set == h));
        return multiple ? path : std::string();
    }
    return {};
}

TextureId Texture::idFor(int set) {
    drawnIn_ = context().director.scenesEntered;
    return choose(set);
}

TextureId Texture::choose(int set) {
    set = std::clamp(set, 1, 3);
    if (ids_[set]) return ids_[set_ = set];
    // The set asked for, then the larger ones (sharper when made smaller), then the smaller ones.
    const int order[3][3] = {{1, 2, 3}, {2, 3, 1}, {3, 2, 1}};
    for (int s : order[set - 1]) {
        if (!ids_[s]) ids_[s] = load(s);
        if (!ids_[s]) continue;
        // One larger set in memory besides the 1x pictures.
        for (int other = 2; other <= 3 && s > 1; ++other)
            if (other != s && ids_[other] && platform_) {
                platform_->freeTexture(ids_[other]);
                ids_[other] = 0;
            }
        return ids_[set_ = s];
    }
    return ids_[set_];
}

size_t TextureCache::size() { return cache().size(); }

std::vector<std::string> TextureCache::files() {
    std::vector<std::string> names;
    for (const auto& [name, t] : cache()) names.push_back(name);
    return names;
}

void TextureCache::clear() {
    auto old = std::move(cache());
    cache().clear();
    for (auto& [name, t] : old) t->release();
}

void TextureCache::keepRecent() {
    constexpr long kScenesKept = 3;  // the one entered and the two before it: a level, its menu, the title
    const long     oldest = context().director.scenesEntered - kScenesKept + 1;
    for (auto it = cache().begin(); it != cache().end();) {
        Texture* t = it->second;
        if (t->referenceCount() == 1 && t->drawnIn_ < oldest) {
            it = cache().erase(it);
            t->release();
        } else {
            ++it;
        }
    }
}

void FileRoots::setResourceRoot(const std::string& dir) {
    context().resourceRoot = dir;
    if (!context().resourceRoot.empty() && context().resourceRoot.back() != '/')
        context().resourceRoot += '/';
}

std::string FileUtils::fullPathForFilename(const std::string& file) {
    if (!file.empty() && file[0] == '/') return file;
    return context().resourceRoot + file;
}

void FileRoots::setWritablePath(const std::string& dir) {
    context().writablePath = dir;
    if (!context().writablePath.empty() && context().writablePath.back() != '/')
        context().writablePath += '/';
}

std::string FileUtils::getWritablePath() { return context().writablePath; }

}  // namespace eng
