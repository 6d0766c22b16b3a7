// Labels: one line (or a few) of true-type text; the content size is the text's size at its font
// size. The text's picture is made when the label is first drawn, again after each change of text,
// and again when the output's scale changes: it is rasterised at the font size times the output's
// scale and drawn at its own size centred on the same box, so text is as sharp as the screen.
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
    TextureId   rendered_ = 0;                   // text picture, made when first drawn
    int         renderedSize_ = 0;               // the font size it was rasterised at ...
    int         renderedW_ = 0, renderedH_ = 0;  // ... and the picture's size
    Platform*   renderedBy_ = nullptr;
};

}  // namespace eng
