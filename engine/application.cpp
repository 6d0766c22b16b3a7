// The application singleton.
#include "engine/application.h"

#include "engine/internal/context.h"

namespace eng {

Application::Application() { context().app = this; }
Application::~Application() {
    if (context().app == this) context().app = nullptr;
}
Application* Application::getInstance() { return context().app; }
void         Application::setGLContextAttrs(const GLContextAttrs& a) { context().glAttrs = a; }

}  // namespace eng
