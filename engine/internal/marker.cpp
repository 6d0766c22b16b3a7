// The marker over the game (see marker.h).
#include "engine/internal/marker.h"

#include <algorithm>

#include "engine/internal/context.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/texture.h"

namespace eng {

namespace {

// Keeps the wanted text apart from the texture made of it, both in the context's MarkerState.
// setMarker changes only the text; drawMarker compares it with textFor and builds a new texture
// when they differ. clearMarker needs the platform still there to free the texture.
constexpr const char* kFont = "fonts/arial.ttf";

void freeTexture(MarkerState& m) {
    if (m.texture && context().platform) context().platform->freeTexture(m.texture);
    m.texture = 0;
    m.textFor.clear();
}

}  // namespace

void setMarker(const std::string& text) {
    MarkerState& m = context().marker;
    m.text = text;
}

std::string shownMarker() { return context().marker.text; }

void drawMarker(RenderContext& rc) {
    MarkerState& m = context().marker;
    // An emptied text keeps its texture, so setting the same text again needs no new one.
    if (m.text.empty() || !rc.platform) return;
    if (m.textFor != m.text) {
        freeTexture(m);
        // 768 rows give size 20, 1080 rows give 28 (28.125 cut down).
        const int size = std::max(10, static_cast<int>(rc.viewHeight * 20 / 768));
        m.texture =
            rc.platform->textTexture(FileUtils::fullPathForFilename(kFont), size, m.text, m.width, m.height);
        // Noted even when the texture came back 0, so a text that fails is not tried again every
        // frame.
        m.textFor = m.text;
    }
    if (!m.texture) return;
    const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
    const float pad = h * 0.45f, dot = h * 0.5f;
    const float x = rc.viewHeight * 0.02f, y = rc.viewHeight * 0.02f;
    // Left to right: pad, dot, a gap of 0.8 pad, text, pad.
    rc.platform->fillRect(x, y, pad + dot + pad * 0.8f + w + pad, h + pad, {10, 24, 38, 200});
    rc.platform->fillRect(x + pad, y + (h + pad - dot) * 0.5f, dot, dot, {220, 40, 40, 255});
    const float  tx = x + pad + dot + pad * 0.8f, ty = y + pad * 0.5f;
    const Vertex corners[4] = {
        {tx, ty, 0, 0}, {tx + w, ty, 1, 0}, {tx + w, ty + h, 1, 1}, {tx, ty + h, 0, 1}};
    rc.platform->drawQuad(m.texture, corners, {255, 255, 255, 255}, Blend::Alpha);
}

void clearMarker() {
    MarkerState& m = context().marker;
    freeTexture(m);
    m.text.clear();
}

}  // namespace eng
