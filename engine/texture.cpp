// Textures, the texture cache and file locations.
#include "engine/texture.h"

#include "engine/director.h"
#include "engine/log.h"

namespace eng {

namespace {
long                             g_liveTextures = 0;
std::map<std::string, Texture*>& cache() {
    static std::map<std::string, Texture*> c;
    return c;
}
std::string g_root = "assets/";
std::string g_writable = "./";
}  // namespace

Texture::Texture() { ++g_liveTextures; }
Texture::~Texture() {
    --g_liveTextures;
    if (id_ && platform_) platform_->freeTexture(id_);
}
long Texture::liveCount() { return g_liveTextures; }

Texture* TextureCache::addImage(const std::string& file) {
    auto it = cache().find(file);
    if (it != cache().end()) return it->second;
    Platform* p = Director::getInstance()->getPlatform();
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
    g_root = dir;
    if (!g_root.empty() && g_root.back() != '/') g_root += '/';
}

std::string FileUtils::fullPathForFilename(const std::string& file) {
    if (!file.empty() && file[0] == '/') return file;
    return g_root + file;
}

void FileUtils::setWritablePath(const std::string& dir) {
    g_writable = dir;
    if (!g_writable.empty() && g_writable.back() != '/') g_writable += '/';
}

std::string FileUtils::getWritablePath() { return g_writable; }

}  // namespace eng
