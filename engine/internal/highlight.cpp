// The program's highlight over a node (see highlight.h).
#include "engine/internal/highlight.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"

namespace eng {

namespace {

// Whether the node is on the running scene's stage now.
bool onStage(const Node* node) {
    const Node* scene = Director::getInstance()->getRunningScene();
    for (const Node* n = node; n; n = n->getParent())
        if (n == scene) return true;
    return false;
}

// A frame of four bars, `width` thick, just inside the rectangle.
void frameRect(RenderContext& rc, float l, float t, float r, float b, float width, Color4B c) {
    rc.platform->fillRect(l, t, r - l, width, c);
    rc.platform->fillRect(l, b - width, r - l, width, c);
    rc.platform->fillRect(l, t + width, width, b - t - 2 * width, c);
    rc.platform->fillRect(r - width, t + width, width, b - t - 2 * width, c);
}

}  // namespace

void highlightNode(Node* node) { context().highlight.node = node; }

Node* highlightedNode() { return context().highlight.node.get(); }

void drawHighlight(RenderContext& rc) {
    Node* node = context().highlight.node.get();
    if (!node || !rc.platform || !onStage(node) || !node->isVisible()) return;
    const Size   size = node->getContentSize();
    const Affine t = node->nodeToWorldTransform();
    float        left = 0, top = 0, right = 0, bottom = 0;
    bool         first = true;
    for (Vec2 corner :
         {Vec2(0, 0), Vec2(size.width, 0), Vec2(0, size.height), Vec2(size.width, size.height)}) {
        const Vec2  w = t.apply(corner);
        const float y = rc.viewHeight - w.y;
        left = first ? w.x : std::min(left, w.x);
        right = first ? w.x : std::max(right, w.x);
        top = first ? y : std::min(top, y);
        bottom = first ? y : std::max(bottom, y);
        first = false;
    }
    // A white frame on a dark one a little outside the boat, readable on water, sand and fire;
    // sized to the view (3 px at 768 rows).
    const float unit = std::max(1.0f, rc.viewHeight / 768.0f);
    const float gap = 6 * unit, line = 3 * unit, edge = 2 * unit;
    const float out = gap + line + edge;
    frameRect(rc, left - out, top - out, right + out, bottom + out, line + 2 * edge, {10, 24, 38, 230});
    frameRect(rc, left - gap - line, top - gap - line, right + gap + line, bottom + gap + line, line,
              {255, 255, 255, 255});
}

void clearHighlight() { context().highlight.node = nullptr; }

}  // namespace eng
