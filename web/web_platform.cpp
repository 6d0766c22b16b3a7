// The browser's backend: every call goes to the SDL2 backend but for sleep and the tab's visibility.
#include "web/web_platform.h"

#include <algorithm>

#include "engine/internal/platform.h"
#include "engine/sdl/sdl_platform.h"

namespace web {

namespace {

using eng::Blend;
using eng::Color4B;
using eng::InputEvent;
using eng::TextureId;
using eng::Vertex;

class WebPlatform final : public eng::Platform {
public:
    WebPlatform() : sdl_(eng::sdl::createPlatform()) {}

    bool open(const eng::PlatformConfig& config, std::string& error) override {
        return sdl_->open(config, error);
    }
    void close() override { sdl_->close(); }
    int  width() const override { return sdl_->width(); }
    int  height() const override { return sdl_->height(); }
    // The canvas's pixels per view pixel: the art set and the text's size follow it.
    float       outputScale() const override { return sdl_->outputScale(); }
    bool        presentWaits() const override { return sdl_->presentWaits(); }
    std::string drawing() const override { return sdl_->drawing(); }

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

    TextureId loadTexture(const std::string& path, int& w, int& h) override {
        return sdl_->loadTexture(path, w, h);
    }
    bool textSize(const std::string& font, int size, const std::string& text, int& w, int& h) override {
        return sdl_->textSize(font, size, text, w, h);
    }
    TextureId textTexture(const std::string& font, int size, const std::string& text, int& w,
                          int& h) override {
        return sdl_->textTexture(font, size, text, w, h);
    }
    void freeTexture(TextureId id) override { sdl_->freeTexture(id); }

    void beginFrame(Color4B clear) override { sdl_->beginFrame(clear); }
    void drawQuad(TextureId id, const Vertex c[4], Color4B tint, Blend blend) override {
        sdl_->drawQuad(id, c, tint, blend);
    }
    void fillRect(float x, float y, float w, float h, Color4B color) override {
        sdl_->fillRect(x, y, w, h, color);
    }
    void endFrame(bool present) override { sdl_->endFrame(present); }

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

    void musicPlay(const std::string& path, bool loop) override { sdl_->musicPlay(path, loop); }
    void musicStop() override { sdl_->musicStop(); }
    void musicPause() override { sdl_->musicPause(); }
    void musicResume() override { sdl_->musicResume(); }
    int  effectPlay(const std::string& path, bool loop, float pitch, float pan, float gain) override {
        return sdl_->effectPlay(path, loop, pitch, pan, gain);
    }
    void effectsStop() override { sdl_->effectsStop(); }
    void effectsPause() override { sdl_->effectsPause(); }
    void effectsResume() override { sdl_->effectsResume(); }

private:
    std::unique_ptr<eng::Platform> sdl_;
};

}  // namespace

std::unique_ptr<eng::Platform> createPlatform() { return std::make_unique<WebPlatform>(); }

}  // namespace web
