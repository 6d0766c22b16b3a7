// Pictures: textures, the texture cache, and where files are found and written.
//
// A texture is loaded once per file name and kept by the cache while it is held or was drawn
// lately: when a scene is entered, a picture no node holds and that neither this scene nor the two
// before it drew is let go (a level's background once the player has moved on two scenes; the
// title's pictures at once when a run starts in a level). Sprites retain the texture they show.
// Texture::liveCount() is the number of textures alive, for leak checks.
//
// Art sets: every picture exists drawn for 1x, 2x and 3x, under the same name in "2x/" and "3x/" of
// the resource root ("iPad/boat1.png" at 2x is "2x/iPad/boat1.png", twice as wide and high; a
// harbour is stored there as a JPEG, "2x/iPad/levelbg-1-ipad.jpg", a tenth of the bytes). A
// texture shows the set for the output's scale (artSetFor: the smallest at least as large, so
// pictures are only ever made smaller), loaded when first drawn at that scale; its content size is
// always the 1x picture's, so nothing the game computes from it changes. A set that lacks a picture,
// or holds one of the wrong size, is passed over for the next larger set, then the smaller ones.
// The director changes the set once the output's scale has settled (a window being resized draws
// the pictures it has), so a resize costs no decoding until it is over.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base.h"

namespace eng {

class Platform;

// The output scales up to which the 1x and the 2x set are drawn; above the last, the 3x set. A
// hair of slack: an exact 2x output (2048x1536 for 1024x768) takes the 2x set. The page picks its
// set by these very numbers: web/make_site.mjs reads them from this line into the site's listing.
inline constexpr float kArtSetLimits[] = {1.001f, 2.001f};
// The art set (1, 2 or 3) for an output that shows a view pixel on `outputScale` pixels.
int artSetFor(float outputScale);
// Where a picture of the resource root lives in an art set ("2x/iPad/boat1.png").
std::string artSetFile(const std::string& file, int set);
// The files that picture may be stored as, in the order looked for: the game's name, then, for a PNG
// of a larger set, its JPEG ("2x/iPad/levelbg-1-ipad.jpg"), as the harbours' paintings are kept there.
std::vector<std::string> artSetStored(const std::string& file, int set);

class Texture : public Ref {
public:
    ~Texture() override;
    TextureId id() const { return ids_[set_]; }  // the picture shown last
    // The picture for an art set, loaded when first asked for; the 1x picture stays loaded, a larger
    // set's is freed when another larger set is shown. Asked for to draw it: the texture counts as
    // drawn in the scene entered last.
    TextureId          idFor(int set);
    int                set() const { return set_; }
    Size               getContentSize() const { return size_; }
    const std::string& file() const { return file_; }
    static long        liveCount();

private:
    friend class TextureCache;
    Texture();
    TextureId load(int set);    // 0 when that set has no usable picture
    TextureId choose(int set);  // idFor without counting as drawn
    // The path of a larger set's stored picture when it is that set's multiple of the 1x one, else
    // empty; w and h its pixel size.
    std::string usableInSet(int set, int& w, int& h) const;
    TextureId   ids_[4] = {};  // by art set (1 to 3); 0: not loaded
    int         set_ = 1;
    bool        lacking_[4] = {};  // sets found without a usable picture, not asked again
    Size        size_;
    std::string file_;
    Platform*   platform_ = nullptr;
    long        drawnIn_ = -1;  // the scene entered last when it was last drawn (-1: never)
};

class TextureCache {
public:
    // The texture of a file under the resource root, in the art set the output wants now; null
    // (and one log line) when it cannot load.
    static Texture* addImage(const std::string& file);
    // The art set pictures are loaded in from now on (the director sets it from the output's scale).
    static void                     setArtSet(int set);
    static int                      artSet();
    static size_t                   size();
    static std::vector<std::string> files();  // the files of the textures kept, in name order
    static void                     clear();
    // Lets go of the textures no node holds that the scene entered last and the two before it did
    // not draw (the director calls it once a scene is entered and the one left is gone).
    static void keepRecent();
};

// Paths under the resource root (pictures, sounds, font) and the writable folder (store, screenshot);
// the program sets both (engine/internal/program_setup.h).
class FileUtils {
public:
    static std::string fullPathForFilename(const std::string& file);
    static std::string getWritablePath();  // ends with a separator
};

}  // namespace eng
