// The browser's backend (see web_platform.h).
#include "web/web_platform.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/sdl_platform.h"

// Whether the page will still bring this file (its pack is not in yet; the file system may hold a
// stand-in with only the picture's header, for the engine to read its size); a picture's size comes
// with the answer. Asking with bring puts the pack first in line.
EM_JS(int, js_asset_pending, (const char* path, int* width, int* height, int bring), {
    const size = Module.assetPending ? Module.assetPending(UTF8ToString(path), bring > 0) : null;
    if (!size) return 0;
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
    return 1;
});

namespace web {

namespace {

using eng::Blend;
using eng::Color4B;
using eng::InputEvent;
using eng::TextureId;
using eng::Vertex;

// The file is in (not a stand-in waiting for its pack).
bool present(const std::string& path) {
    int w = 0, h = 0;
    return !js_asset_pending(path.c_str(), &w, &h, 0);
}

class Platform final : public WebPlatform {
public:
    Platform() : sdl_(eng::sdl::createPlatform()) {}

    bool open(const eng::PlatformConfig& config, std::string& error) override {
        return sdl_->open(config, error);
    }
    void close() override {
        for (auto& [id, late] : late_)
            if (late.real > 0) sdl_->freeTexture(late.real);
        late_.clear();
        sdl_->close();
    }
    int width() const override { return sdl_->width(); }
    int height() const override { return sdl_->height(); }
    // The canvas's pixels per view pixel: the art set and the text's size follow it.
    float       outputScale() const override { return sdl_->outputScale(); }
    bool        presentWaits() const override { return sdl_->presentWaits(); }
    std::string drawing() const override { return sdl_->drawing(); }
    DrawnFrames drawnFrames() const override { return sdl_->drawnFrames(); }

    void pollEvents(std::vector<InputEvent>& out) override {
        const size_t first = out.size();
        sdl_->pollEvents(out);
        out.erase(std::remove_if(out.begin() + static_cast<long>(first), out.end(),
                                 [](const InputEvent& e) {
                                     return e.type == InputEvent::Hidden || e.type == InputEvent::Shown ||
                                            e.type == InputEvent::FocusLost ||
                                            e.type == InputEvent::FocusGained;
                                 }),
                  out.end());
    }
    double seconds() const override { return sdl_->seconds(); }
    void   sleep(double) override {}  // the next animation frame is the browser's to give

    // A picture the page still brings has its size already (the art sets ask before loading).
    bool pictureSize(const std::string& path, int& w, int& h) override {
        if (present(path)) return sdl_->pictureSize(path, w, h);
        return js_asset_pending(path.c_str(), &w, &h, 0) != 0;
    }
    TextureId loadTexture(const std::string& path, int& w, int& h) override {
        if (!js_asset_pending(path.c_str(), &w, &h, 0)) {
            // A picture of a set the page does not fetch: none, quietly (the engine takes another).
            if (access(path.c_str(), R_OK) != 0) return 0;
            return sdl_->loadTexture(path, w, h);
        }
        const TextureId id = nextLate_++;
        Late            late{path, 0, 0};
        // A sharper picture whose 1x one is in (the title's): that one shows until it comes in the
        // background, and the game goes on meanwhile. Any other is brought first, and the game
        // waits for it (the page says so): the two together, or the page would say the game waits
        // while it still runs.
        const std::string plain = plainPicture(path);
        int               pw = 0, ph = 0;
        if (!plain.empty() && present(plain) && access(plain.c_str(), R_OK) == 0)
            late.meanwhile = sdl_->loadTexture(plain, pw, ph);
        if (late.meanwhile <= 0) brought(path);
        late_[id] = late;
        return id;
    }
    bool textSize(const std::string& font, int size, const std::string& text, int& w, int& h) override {
        awaitFile(font);
        return sdl_->textSize(font, size, text, w, h);
    }
    TextureId textTexture(const std::string& font, int size, const std::string& text, int& w,
                          int& h) override {
        awaitFile(font);
        return sdl_->textTexture(font, size, text, w, h);
    }
    void freeTexture(TextureId id) override {
        if (id < kFirstLate) return sdl_->freeTexture(id);
        auto it = late_.find(id);
        if (it == late_.end()) return;
        if (it->second.real > 0) sdl_->freeTexture(it->second.real);
        if (it->second.meanwhile > 0) sdl_->freeTexture(it->second.meanwhile);
        late_.erase(it);
    }

    void beginFrame(Color4B clear) override { sdl_->beginFrame(clear); }
    void drawQuad(TextureId id, const Vertex c[4], Color4B tint, Blend blend) override {
        if (id >= kFirstLate) {
            auto it = late_.find(id);
            if (it == late_.end()) return;
            id = it->second.real > 0 ? it->second.real : it->second.meanwhile;
            if (id <= 0) return;  // its pack is on its way
        }
        sdl_->drawQuad(id, c, tint, blend);
    }
    void fillRect(float x, float y, float w, float h, Color4B color) override {
        sdl_->fillRect(x, y, w, h, color);
    }
    void endFrame(bool present) override { sdl_->endFrame(present); }
    void uploadPictures() override { sdl_->uploadPictures(); }

    bool beginTarget(int w, int h) override { return sdl_->beginTarget(w, h); }
    bool endTarget(std::vector<uint8_t>& rgb) override { return sdl_->endTarget(rgb); }
    bool readPixels(std::vector<uint8_t>& rgb, int& w, int& h) override {
        return sdl_->readPixels(rgb, w, h);
    }

    bool savePng(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h,
                 std::string& error) override {
        return sdl_->savePng(path, rgb, w, h, error);
    }
    bool saveJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h, int quality,
                  std::string& error) override {
        return sdl_->saveJpeg(path, rgb, w, h, quality, error);
    }

    void musicPlay(const std::string& path, bool loop) override {
        music_.clear();
        if (brought(path)) {
            sdl_->musicStop();
            music_ = path;
            musicLoop_ = loop;
            return;
        }
        sdl_->musicPlay(path, loop);
    }
    void musicStop() override {
        music_.clear();
        sdl_->musicStop();
    }
    void musicPause() override { sdl_->musicPause(); }
    void musicResume() override { sdl_->musicResume(); }
    int  effectPlay(const std::string& path, bool loop, float pitch, float pan, float gain) override {
        if (brought(path)) {
             effects_.push_back(Effect{path, loop, pitch, pan, gain});
             return -1;
        }
        return sdl_->effectPlay(path, loop, pitch, pan, gain);
    }
    void effectsStop() override {
        effects_.clear();
        sdl_->effectsStop();
    }
    void effectsPause() override { sdl_->effectsPause(); }
    void effectsResume() override { sdl_->effectsResume(); }
    void openSound() override { sdl_->openSound(); }

    bool waiting() const override {
        if (!music_.empty() || !effects_.empty() || !awaited_.empty()) return true;
        return std::any_of(late_.begin(), late_.end(),
                           [](const auto& l) { return l.second.real == 0 && l.second.meanwhile <= 0; });
    }

    void assetsArrived() override {
        for (auto& [id, late] : late_) {
            if (late.real || !present(late.path)) continue;
            int w = 0, h = 0;
            late.real = sdl_->loadTexture(late.path, w, h);
            if (!late.real) late.real = -1;  // damaged: the backend has said why; it stays unseen
            if (late.real > 0 && late.meanwhile > 0) {
                sdl_->freeTexture(late.meanwhile);
                late.meanwhile = 0;
            }
        }
        // Only what came: another pack arriving first (the title's sharper pictures) leaves the
        // game waiting for its font.
        std::erase_if(awaited_, [](const std::string& path) { return present(path); });
        if (!music_.empty() && present(music_)) {
            sdl_->musicPlay(music_, musicLoop_);
            music_.clear();
        }
        auto ready = std::stable_partition(effects_.begin(), effects_.end(),
                                           [](const Effect& e) { return present(e.path); });
        for (auto it = effects_.begin(); it != ready; ++it)
            sdl_->effectPlay(it->path, it->loop, it->pitch, it->pan, it->gain);
        effects_.erase(effects_.begin(), ready);
    }

private:
    // A file the game needs that the page is still bringing: true, and its pack is fetched first.
    static bool brought(const std::string& path) {
        int w = 0, h = 0;
        return js_asset_pending(path.c_str(), &w, &h, 1) != 0;
    }
    // The same for a file the game reads at once (a font): the game waits until it is in.
    void awaitFile(const std::string& path) {
        if (brought(path) && std::find(awaited_.begin(), awaited_.end(), path) == awaited_.end())
            awaited_.push_back(path);
    }

    // The 1x picture of a sharper set's picture ("/assets/2x/iPad/x.png" -> "/assets/iPad/x.png"; a
    // set's JPEG "/assets/2x/iPad/y.jpg" -> "/assets/iPad/y.png"), or empty for a path of no set.
    static std::string plainPicture(const std::string& path) {
        for (const char* set : {"/2x/", "/3x/"}) {
            const size_t at = path.find(set);
            if (at == std::string::npos) continue;
            std::string plain = path.substr(0, at) + path.substr(at + 3);
            if (plain.size() > 4 && plain.compare(plain.size() - 4, 4, ".jpg") == 0)
                plain.replace(plain.size() - 4, 4, ".png");
            return plain;
        }
        return {};
    }

    // A picture given to the game before its file was there.
    struct Late {
        std::string path;
        TextureId   real;       // the backend's texture once the file is in; 0 before; -1 damaged
        TextureId   meanwhile;  // what shows until then (the 1x picture), or 0: the game waits
    };
    struct Effect {
        std::string path;
        bool        loop;
        float       pitch, pan, gain;
    };
    static constexpr TextureId kFirstLate = 1 << 30;  // far above the backend's own ids

    std::unique_ptr<eng::Platform>      sdl_;
    std::unordered_map<TextureId, Late> late_;
    TextureId                           nextLate_ = kFirstLate;
    std::string                         music_;  // music asked for before its file came
    bool                                musicLoop_ = false;
    std::vector<Effect>                 effects_;  // effects asked for before their files came
    std::vector<std::string>            awaited_;  // files waited for (a font)
};

}  // namespace

std::unique_ptr<WebPlatform> createPlatform() { return std::make_unique<Platform>(); }

}  // namespace web
