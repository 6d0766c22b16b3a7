// Sprites.
#include "engine/sprite.h"

#include "engine/internal/quad.h"
#include "engine/internal/render_context.h"
#include "engine/texture.h"

namespace eng {

// Draws one cached texture at a node's place, holding its own reference to it until the texture is
// replaced or the sprite destroyed.
Sprite* Sprite::create(const std::string& file) {
    Sprite* s = new Sprite();
    s->setTexture(file);
    s->autorelease();
    return s;
}

Sprite::~Sprite() {
    if (texture_) texture_->release();
}

void Sprite::setTexture(const std::string& file) { setTexture(TextureCache::addImage(file)); }

void Sprite::setTexture(Texture* tex) {
    // Retained before the old one is released, so setting the same texture again cannot drop its
    // last reference.
    if (tex) tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
    contentSize_ = tex ? tex->getContentSize() : Size();
    noteChange();
}

std::string Sprite::fileName() const { return texture_ ? texture_->file() : std::string(); }

void Sprite::draw(RenderContext& rc, const Affine& t) { drawTexture(rc, texture_, t, {255, 255, 255, 255}); }

}  // namespace eng
