// Engine basics: reference counting, retaining lists and handles, 2D geometry and colour.
//
// Every engine object is a Ref. A new object starts with one reference, owned by whoever called
// `new`; `create` functions hand that reference to the autorelease pool, which the director drains
// at the end of every frame. Containers (the node tree, RefVector, the action list) retain what
// they hold, and so does a RefPtr: game code keeps objects alive with those, never by calling
// retain and release itself. Ref::liveCount() is the number of Refs alive, for leak checks.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/check.h"

namespace eng {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void     retain() { ++refs_; }
    void     release();  // deletes the object when the last reference goes
    Ref*     autorelease();
    unsigned referenceCount() const { return refs_; }

    static long liveCount();

protected:
    Ref();

private:
    unsigned refs_ = 1;
};

// A list that retains its members, in insertion order.
template <class T>
class RefVector {
public:
    RefVector() = default;
    RefVector(const RefVector&) = delete;
    RefVector& operator=(const RefVector&) = delete;
    ~RefVector() { clear(); }

    void pushBack(T* object) {
        ENG_FAIL_IF(!object, "adding null to a list");
        object->retain();
        items_.push_back(object);
    }
    // Removes the first occurrence; does nothing when the object is not listed.
    void eraseObject(T* object) {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] == object) {
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                object->release();
                return;
            }
        }
    }
    bool contains(T* object) const {
        for (T* item : items_)
            if (item == object) return true;
        return false;
    }
    void clear() {
        std::vector<T*> old;
        old.swap(items_);
        for (T* item : old) item->release();
    }
    size_t size() const { return items_.size(); }
    bool   empty() const { return items_.empty(); }
    T*     at(size_t i) const {
            ENG_FAIL_IF_V(i >= items_.size(), "RefVector index out of range", nullptr);
            return items_[i];
    }
    auto                   begin() const { return items_.begin(); }
    auto                   end() const { return items_.end(); }
    const std::vector<T*>& data() const { return items_; }

private:
    std::vector<T*> items_;
};

// A counted reference held by a handle, as the game holds nodes and actions: it retains what it is
// given and releases it when it lets go (reassigned, reset to {} or destroyed), so no code outside
// the engine pairs retain and release by hand. Made from a plain pointer (what `create` returns),
// and used where a plain pointer is: calls that only use an object take it as it is.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : object_(object) {  // NOLINT(google-explicit-constructor): made from create()
        if (object_) object_->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefPtr() {
        if (object_) object_->release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
       operator T*() const { return object_; }  // NOLINT(google-explicit-constructor): used as a pointer

private:
    T* object_ = nullptr;
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

using TextureId = int;  // a picture the backend holds; 0 means "no texture"

struct Vec2 {
    float x = 0, y = 0;
    Vec2() = default;
    Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const Vec2&) const = default;
};

struct Size {
    float width = 0, height = 0;
    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

// Axis-aligned rectangle: origin is the bottom-left corner; edges belong to it.
struct Rect {
    Vec2 origin;
    Size size;
    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    bool  containsPoint(Vec2 p) const {
         return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // True when the two overlap or only share an edge or a corner.
    bool intersectsRect(const Rect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
};

// 2D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2  apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The transform that applies inner first, then this one.
    Affine compose(const Affine& inner) const;
    Affine inverse() const;
};

}  // namespace eng
