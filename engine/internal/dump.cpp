// Scene dumps and the small JSON writer they use.
#include "engine/internal/dump.h"

#include <cmath>
#include <cstdio>

#include "engine/actions.h"
#include "engine/internal/trace.h"
#include "engine/node.h"

namespace eng {

// Writes the separator a new key or element owes, then clears the debt. Finished values and closed
// containers set needComma_ again, while an opening bracket or a key leaves it clear. For
// {"a":1,"b":2}, value(1) sets it, key("b") writes the comma and clears it, so value(2) adds none.
void JsonWriter::comma() {
    if (needComma_) out_ += ',';
    needComma_ = false;
}

void JsonWriter::beginObject() {
    comma();
    out_ += '{';
}

void JsonWriter::endObject() {
    out_ += '}';
    needComma_ = true;
}

void JsonWriter::beginArray(std::string_view k) {
    // Inside an object the key is required; without one the array is a bare element or the top
    // value.
    if (!k.empty()) key(k);
    comma();
    out_ += '[';
}

void JsonWriter::endArray() {
    out_ += ']';
    needComma_ = true;
}

void JsonWriter::key(std::string_view k) {
    comma();
    out_ += jsonQuote(k);
    out_ += ':';
}

void JsonWriter::value(double v) {
    comma();
    // JSON has no NaN or infinity, so either becomes null and the output still parses.
    if (!std::isfinite(v)) {
        out_ += "null";
    } else {
        char b[40];
        // Keeps six significant digits: 1234.567 is written as 1234.57.
        snprintf(b, sizeof b, "%.6g", v);
        out_ += b;
    }
    needComma_ = true;
}

void JsonWriter::value(long v) {
    comma();
    out_ += std::to_string(v);
    needComma_ = true;
}

void JsonWriter::value(bool v) {
    comma();
    out_ += v ? "true" : "false";
    needComma_ = true;
}

void JsonWriter::value(std::string_view v) {
    comma();
    out_ += jsonQuote(v);
    needComma_ = true;
}

namespace {
void dumpNode(JsonWriter& w, const Node* n, long parent) {
    w.beginObject();
    w.field("id", n->id());
    w.field("parent", parent);
    w.field("type", n->typeName());
    std::string text = n->text();
    // A label keeps its text field even when empty; other types omit it.
    if (!text.empty() || std::string(n->typeName()) == "label") w.field("text", std::string_view(text));
    std::string file = n->fileName();
    if (!file.empty()) w.field("file", std::string_view(file));
    w.field("x", static_cast<double>(n->getPositionX()));
    w.field("y", static_cast<double>(n->getPositionY()));
    w.field("rotation", static_cast<double>(n->getRotation()));
    w.field("scaleX", static_cast<double>(n->getScaleX()));
    w.field("scaleY", static_cast<double>(n->getScaleY()));
    w.field("z", n->getLocalZOrder());
    w.field("tag", n->getTag());
    w.field("visible", n->isVisible());
    w.field("width", static_cast<double>(n->getContentSize().width));
    w.field("height", static_cast<double>(n->getContentSize().height));
    // The node's object is still open here, so dumpExtra must add complete fields and leave it
    // open.
    n->dumpExtra(w);
    w.beginArray("actions");
    for (const Action* a : const_cast<Node*>(n)->getActions())
        if (a) a->dump(w);
    w.endArray();
    w.endObject();
    // Recursing after endObject keeps the list flat; children point back through the parent id.
    for (const Node* c : n->getChildren()) dumpNode(w, c, n->id());
}
}  // namespace

std::string dumpScene(Node* scene, const std::string& sceneName, double time) {
    JsonWriter w;
    w.beginObject();
    w.field("t", time);
    w.field("scene", std::string_view(sceneName));
    w.beginArray("nodes");
    // The root gets parent 0; a null scene leaves an empty nodes array.
    if (scene) dumpNode(w, scene, 0);
    w.endArray();
    w.endObject();
    return w.str();
}

}  // namespace eng
