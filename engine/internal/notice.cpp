// The notice over the game: a dark band near the top of the view with one line of white text.
#include "engine/internal/notice.h"

#include <algorithm>
#include <cmath>

#include "engine/internal/context.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/internal/trace.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace eng {

namespace {

// Passes a notice from the posting thread to the game thread. postNotice fills the pending fields
// under the mutex, noticeFrame moves them into the shown ones, and drawNotice reads only those,
// without the lock. noticeFrame also stores the time drawNotice fades by, so it has to run first
// in a frame.
constexpr const char* kFont = "fonts/arial.ttf";
constexpr float       kFade = 0.4f;  // seconds of fading in and out

void freeTexture(NoticeState& n) {
    if (n.texture && context().platform) context().platform->freeTexture(n.texture);
    n.texture = 0;
    n.textFor.clear();
}

}  // namespace

// Of two posts before the next noticeFrame only the later one is shown and traced.
void postNotice(const std::string& text, double seconds) {
    NoticeState&                n = context().notice;
    std::lock_guard<std::mutex> lock(n.mutex);
    n.pending = text;
    n.pendingSeconds = seconds;
    n.hasPending = true;
}

std::string shownNotice() { return context().notice.text; }

void noticeFrame(double now) {
    NoticeState& n = context().notice;
    {
        std::lock_guard<std::mutex> lock(n.mutex);
        if (n.hasPending) {
            n.text = n.pending;
            n.start = now;
            n.end = now + n.pendingSeconds;
            n.hasPending = false;
            Trace::event("notice", "\"text\":" + jsonQuote(n.text));
        }
    }
    n.now = now;
    // Checked after a pending notice is taken, so one posted with zero seconds is traced and
    // cleared in the same call.
    if (!n.text.empty() && now >= n.end) {
        n.text.clear();
        freeTexture(n);
    }
}

void drawNotice(RenderContext& rc) {
    NoticeState& n = context().notice;
    if (n.text.empty() || !rc.platform) return;
    // The scale counts too: a window that changes its scale gets a new texture for the same text.
    if (n.textFor != n.text || n.scale != rc.outputScale) {
        freeTexture(n);
        // The text is sized to the view (22 px at 768 rows) and shrunk until it fits its width; its
        // picture is made at the output's scale and drawn into the same box.
        int size = std::max(10, static_cast<int>(rc.viewHeight * 22 / 768));
        int w = 0, h = 0;
        // Stops at size 8 even if the text is still too wide, and at once when measuring fails. A
        // view 1024 wide allows about 942 pixels.
        while (size > 8 && rc.platform->textSize(FileUtils::fullPathForFilename(kFont), size, n.text, w, h) &&
               static_cast<float>(w) > rc.viewWidth * 0.92f)
            --size;
        // Size 22 at scale 1.5 makes a picture of size 33; a scale below 1 leaves it at 22.
        const int sharp =
            std::max(size, static_cast<int>(std::lround(static_cast<float>(size) * rc.outputScale)));
        int tw = 0, th = 0;
        n.texture = rc.platform->textTexture(FileUtils::fullPathForFilename(kFont), sharp, n.text, tw, th);
        // width and height stay in view pixels, so a sharper picture is measured again at the
        // unscaled size.
        if (sharp == size) {
            n.width = tw;
            n.height = th;
        } else {
            rc.platform->textSize(FileUtils::fullPathForFilename(kFont), size, n.text, n.width, n.height);
        }
        n.textFor = n.text;
        n.scale = rc.outputScale;
    }
    if (!n.texture) return;
    // The nearer end sets the fade: a 4 second notice has alpha 0.25 after 0.1 s and 0.5 at 3.8 s.
    // One shorter than 0.8 s never becomes fully opaque.
    const double shown = std::min(n.now - n.start, n.end - n.now);
    const float  alpha = static_cast<float>(std::clamp(shown / kFade, 0.0, 1.0));
    const float  pad = static_cast<float>(n.height) * 0.5f;
    const float  x = (rc.viewWidth - static_cast<float>(n.width)) * 0.5f, y = rc.viewHeight * 0.04f;
    rc.platform->fillRect(x - pad, y - pad * 0.6f, static_cast<float>(n.width) + 2 * pad,
                          static_cast<float>(n.height) + 1.2f * pad,
                          {10, 24, 38, static_cast<uint8_t>(200 * alpha)});
    const float  w = static_cast<float>(n.width), h = static_cast<float>(n.height);
    const Vertex corners[4] = {{x, y, 0, 0}, {x + w, y, 1, 0}, {x + w, y + h, 1, 1}, {x, y + h, 0, 1}};
    rc.platform->drawQuad(n.texture, corners, {255, 255, 255, static_cast<uint8_t>(255 * alpha)},
                          Blend::Alpha);
}

void clearNotice() {
    NoticeState& n = context().notice;
    freeTexture(n);
    n.text.clear();
    // Drops a post not yet taken, so it cannot appear after the clearing.
    std::lock_guard<std::mutex> lock(n.mutex);
    n.hasPending = false;
}

}  // namespace eng
