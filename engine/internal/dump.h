// Scene dumps: the scene graph as one JSON object, for tests, bots and demos.
//
// {"t":…,"scene":"level5","nodes":[{id,parent,type,file|text,x,y,rotation,scaleX,scaleY,z,tag,
// visible,width,height,actions:[…]}, …]} in drawing order, parents before children.
#pragma once

#include <string>
#include <string_view>

namespace eng {

class Node;

// A minimal streaming JSON writer (objects, arrays, numbers, strings, booleans).
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray(std::string_view key = {});
    void endArray();
    void key(std::string_view k);
    void value(double v);
    void value(long v);
    void value(int v) { value(static_cast<long>(v)); }
    void value(bool v);
    void value(std::string_view v);
    template <class T>
    void field(std::string_view k, T v) {
        key(k);
        value(v);
    }
    void               field(std::string_view k, const char* v) { field(k, std::string_view(v)); }
    const std::string& str() const { return out_; }

private:
    void        comma();
    std::string out_;
    bool        needComma_ = false;
};

std::string dumpScene(Node* scene, const std::string& sceneName, double time);

}  // namespace eng
