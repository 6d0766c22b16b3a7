// Render-to-texture and the delayed picture save.
#include "engine/render_texture.h"

#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/log.h"
#include "engine/texture.h"

namespace eng {

RenderTexture* RenderTexture::create(int width, int height) {
    auto* r = new RenderTexture();
    r->w_ = width;
    r->h_ = height;
    r->autorelease();
    return r;
}

void RenderTexture::begin() {
    Platform* p = director::platform();
    drawing_ = p && w_ > 0 && h_ > 0 && p->beginTarget(w_, h_);
}

void RenderTexture::visit(Node* node) {
    if (!drawing_ || !node) return;
    RenderContext rc;
    rc.platform = director::platform();
    rc.viewWidth = static_cast<float>(w_);
    rc.viewHeight = static_cast<float>(h_);
    rc.artSet = TextureCache::artSet();  // a picture of the view's size, from the pictures on show
    node->visit(rc, Affine());
}

void RenderTexture::end() {
    if (!drawing_) return;
    drawing_ = false;
    director::platform()->endTarget(rgb_);
}

bool RenderTexture::saveToFile(const std::string& fileName, Format format) {
    if (rgb_.empty()) return false;
    std::string path = FileUtils::getWritablePath() + fileName;
    // The picture is kept by the job, so the target may go away before the file is written.
    std::vector<uint8_t> rgb = rgb_;
    int                  w = w_, h = h_;
    director::afterNextDraw([path, rgb = std::move(rgb), w, h, format] {
        Platform* p = director::platform();
        if (!p) return;
        std::string error;
        bool        ok = format == Format::JPEG ? p->saveJpeg(path, rgb, w, h, 90, error)
                                                : p->savePng(path, rgb, w, h, error);
        if (!ok) warnLog("cannot save picture: %s", error.c_str());
    });
    return true;
}

}  // namespace eng
