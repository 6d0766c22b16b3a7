// Sprites: a picture from the texture cache, placed as a node; re-textured in place.
#pragma once

#include <string>

#include "engine/node.h"

namespace eng {

class Texture;

class Sprite : public Node {
public:
    static Sprite* create(const std::string& file);
    ~Sprite() override;
    // Replaces the picture in place (from the texture cache); the content size follows the picture.
    void        setTexture(const std::string& file);
    void        setTexture(Texture* texture);
    void        draw(RenderContext& rc, const Affine& t) override;
    const char* typeName() const override { return "sprite"; }
    std::string fileName() const override;

protected:
    Sprite() = default;
    Texture* texture_ = nullptr;
};

}  // namespace eng
