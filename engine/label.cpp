// Labels.
#include "engine/label.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/quad.h"
#include "engine/internal/render_context.h"
#include "engine/texture.h"

namespace eng {

// Measures a text's box on creation and on each change of text, at the font's own size, and leaves
// the picture to draw, where the output scale is known. The picture, the size it was made at and
// the platform that made it are kept together, so later draws reuse it and it is freed through its
// maker.
Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize, Size,
                            TextHAlignment, TextVAlignment) {
    Label* l = new Label();
    l->font_ = fontFile;
    l->size_ = static_cast<int>(fontSize);
    l->text_ = text;
    l->measure();
    l->autorelease();
    return l;
}

Label::~Label() {
    if (rendered_ && renderedBy_) renderedBy_->freeTexture(rendered_);
}

void Label::setString(const std::string& text) {
    // Equal text keeps both the box and the picture, so setting the same string every frame costs
    // one comparison.
    if (text == text_) return;
    text_ = text;
    if (rendered_ && renderedBy_) renderedBy_->freeTexture(rendered_);
    rendered_ = 0;
    measure();
}

void Label::measure() {
    Platform* p = director::platform();
    int       w = 0, h = 0;
    if (p) p->textSize(FileUtils::fullPathForFilename(font_), size_, text_, w, h);
    contentSize_ = Size(static_cast<float>(w), static_cast<float>(h));
    noteChange();
}

void Label::draw(RenderContext& rc, const Affine& t) {
    if (!rc.platform || text_.empty()) return;
    // With size_ 20, an output scale of 1.5 gives 30; a scale of 0.5 would give 10 but is held at
    // 20, so text is never rasterised below its own size.
    const int size =
        std::max(size_, static_cast<int>(std::lround(static_cast<float>(size_) * rc.outputScale)));
    if (rendered_ && size != renderedSize_) {
        if (renderedBy_) renderedBy_->freeTexture(rendered_);
        rendered_ = 0;
    }
    if (!rendered_) {
        rendered_ = rc.platform->textTexture(FileUtils::fullPathForFilename(font_), size, text_, renderedW_,
                                             renderedH_);
        renderedBy_ = rc.platform;
        renderedSize_ = size;
        // No picture could be made: rendered_ stays 0, so the next draw tries again.
        if (!rendered_) return;
    }
    Vertex v[4];
    if (size == size_) {
        corners(t, contentSize_.width, contentSize_.height, rc.viewHeight, v);
    } else {
        // Text made larger for the output is drawn at its own size, centred on the label's box: the
        // font's hinting makes it a few per cent wider or narrower than the box times the scale, and
        // stretching it to fit would blur every glyph.
        const float scale = static_cast<float>(size) / static_cast<float>(size_);
        // Dividing by scale turns picture pixels back into the label's units: a picture 153 wide
        // at scale 1.5 becomes 102, so in a box 100 wide tx is -1 and it overhangs by 1 on each
        // side.
        const float w = static_cast<float>(renderedW_) / scale, h = static_cast<float>(renderedH_) / scale;
        Affine      centred;
        centred.tx = (contentSize_.width - w) * 0.5f;
        centred.ty = (contentSize_.height - h) * 0.5f;
        corners(t.compose(centred), w, h, rc.viewHeight, v);
    }
    if (outsideView(v, rc.viewWidth, rc.viewHeight)) return;
    Color4B c = color_;
    c.a = static_cast<uint8_t>(static_cast<float>(c.a) * rc.alpha);
    rc.platform->drawQuad(rendered_, v, c, Blend::Alpha);
    ++rc.drawn;
}

}  // namespace eng
