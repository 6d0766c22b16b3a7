// Render-to-texture: draw the scene into an off-screen picture and save it as a file.
//
// saveToFile writes into the writable folder after the next drawn frame, the way a phone's
// renderer would, through a temporary file renamed into place so no reader sees half a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base.h"

namespace eng {

class Node;

class RenderTexture : public Ref {
public:
    enum class Format { JPEG, PNG };
    static RenderTexture* create(int width, int height);
    void                  begin();
    void                  end();
    // Draws a node (normally the running scene) into the target between begin and end.
    void visit(Node* node);
    // Queues the save of the drawn picture under the writable folder.
    bool                        saveToFile(const std::string& fileName, Format format);
    const std::vector<uint8_t>& pixels() const { return rgb_; }
    int                         width() const { return w_; }
    int                         height() const { return h_; }

private:
    int                  w_ = 0, h_ = 0;
    bool                 drawing_ = false;
    std::vector<uint8_t> rgb_;
};

}  // namespace eng
