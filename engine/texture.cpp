// Textures, the texture cache and file locations.
#include "engine/texture.h"

#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/log.h"

namespace eng {

namespace {
std::map<std::string, Texture*>& cache() { return context().textures; }
}  // namespace

Texture::Texture() { ++context().liveTextures; }
Texture::~Texture() {
    --context().liveTextures;
    if (id_ && platform_) platform_->freeTexture(id_);
}
long Texture::liveCount() { return context().liveTextures; }

Texture* TextureCache::addImage(const std::string& file) {
    auto it = cache().find(file);
    if (it != cache().end()) return it->second;
    Platform* p = director::platform();
    if (!p) return nullptr;
    int       w = 0, h = 0;
    TextureId id = p->loadTexture(FileUtils::fullPathForFilename(file), w, h);
    if (!id) return nullptr;  // the backend has said why
    auto* t = new Texture();
    t->id_ = id;
    t->size_ = Size(static_cast<float>(w), static_cast<float>(h));
    t->file_ = file;
    t->platform_ = p;
    cache()[file] = t;  // the cache keeps the creator's reference
    return t;
}

size_t TextureCache::size() { return cache().size(); }

void TextureCache::clear() {
    auto old = std::move(cache());
    cache().clear();
    for (auto& [name, t] : old) t->release();
}

void FileUtils::setResourceRoot(const std::string& dir) {
    context().resourceRoot = dir;
    if (!context().resourceRoot.empty() && context().resourceRoot.back() != '/')
        context().resourceRoot += '/';
}

std::string FileUtils::fullPathForFilename(const std::string& file) {
    if (!file.empty() && file[0] == '/') return file;
    return context().resourceRoot + file;
}

void FileUtils::setWritablePath(const std::string& dir) {
    context().writablePath = dir;
    if (!context().writablePath.empty() && context().writablePath.back() != '/')
        context().writablePath += '/';
}

std::string FileUtils::getWritablePath() { return context().writablePath; }

}  // namespace eng
