// Labels: one line (or a few) of true-type text; the content size is the text's size. The text's
// picture is made when the label is first drawn and again after each change of text.
#pragma once

#include <string>

#include "engine/node.h"

namespace eng {

class Platform;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

// A line of true-type text; its content size is the text's size.
class Label : public Node {
public:
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions = Size(), TextHAlignment h = TextHAlignment::LEFT,
                                TextVAlignment v = TextVAlignment::TOP);
    ~Label() override;
    void               setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void               setColor(Color4B c) { color_ = c; }
    void               draw(RenderContext& rc, const Affine& t) override;
    const char*        typeName() const override { return "label"; }
    std::string        text() const override { return text_; }
    std::string        fileName() const override { return font_; }

protected:
    Label() = default;
    void        measure();
    std::string text_, font_;
    int         size_ = 12;
    Color4B     color_{255, 255, 255, 255};
    TextureId   rendered_ = 0;  // text picture, made when first drawn
    Platform*   renderedBy_ = nullptr;
};

}  // namespace eng
