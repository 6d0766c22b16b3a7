// Reference counting, the autorelease pool and affine transforms.
#include "engine/base.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/internal/autorelease_pool.h"
#include "engine/internal/context.h"
#include "engine/log.h"

namespace eng {

namespace {
std::vector<Ref*>& pool() { return context().autoreleased; }
}  // namespace

Ref::Ref() { ++context().liveRefs; }
Ref::~Ref() { --context().liveRefs; }

// The object must come from new, as the last release deletes it. The check comes before the
// decrement because the unsigned count would wrap below 0.
void Ref::release() {
    ENG_FAIL_IF(refs_ == 0, "released more often than retained");
    if (--refs_ == 0) delete this;
}

namespace {
// The place of a check as "folder/file.cpp:line": the same on every machine.
std::string place(const char* file, int line) {
    std::string path = file;
    size_t      cut = path.rfind('/');
    // Searching back from before the last slash finds the one ahead of the folder:
    // /src/engine/base.cpp becomes engine/base.cpp. A path with no earlier slash stays whole.
    if (cut != std::string::npos && cut > 0) cut = path.rfind('/', cut - 1);
    return (cut == std::string::npos ? path : path.substr(cut + 1)) + ":" + std::to_string(line);
}
}  // namespace

void assertFailed(const char* condition, const char* what, const char* file, int line) {
    fprintf(stderr, "%s: engine check failed: %s (%s)\n", place(file, line).c_str(), what, condition);
    abort();
}

void misuse(const char* condition, const char* what, const char* file, int line) {
    androidLog(ANDROID_LOG_ERROR, "engine", "%s: %s (%s); ignored", place(file, line).c_str(), what,
               condition);
}

// Takes no reference of its own: the pool inherits the caller's and releases it at the next drain.
Ref* Ref::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

long Ref::liveCount() { return context().liveRefs; }

void AutoreleasePool::add(Ref* object) { pool().push_back(object); }

void AutoreleasePool::drain() {
    // Releasing may destroy objects that autorelease others; loop until nothing is left.
    while (!pool().empty()) {
        std::vector<Ref*> batch;
        // The swap leaves the pool empty for additions made while this batch is released, which
        // would otherwise disturb the loop.
        batch.swap(pool());
        for (Ref* r : batch) r->release();
    }
}

// With this a shift by (10, 0) and in a scaling by 2, the point (1, 1) goes to (2, 2) and then
// (12, 2); the other order would give (22, 2).
Affine Affine::compose(const Affine& in) const {
    Affine r;
    r.a = a * in.a + c * in.b;
    r.b = b * in.a + d * in.b;
    r.c = a * in.c + c * in.d;
    r.d = b * in.c + d * in.d;
    r.tx = a * in.tx + c * in.ty + tx;
    r.ty = b * in.tx + d * in.ty + ty;
    return r;
}

// A transform with zero determinant, such as a scale of 0, has no inverse and yields the identity.
// Scaling by 2 with tx 10 inverts to a scale of 0.5 with tx -5, which takes x 12 back to 1.
Affine Affine::inverse() const {
    float det = a * d - b * c;
    if (det == 0) return {};
    Affine r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

}  // namespace eng
