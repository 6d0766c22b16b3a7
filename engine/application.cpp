// The application singleton.
#include "engine/application.h"

#include "engine/context.h"

namespace eng {

Application::Application() { context().app = this; }
Application::~Application() {
    if (context().app == this) context().app = nullptr;
}
Application*   Application::getInstance() { return context().app; }
void           Application::setGLContextAttrs(const GLContextAttrs& a) { context().glAttrs = a; }
GLContextAttrs Application::getGLContextAttrs() { return context().glAttrs; }

void Application::endProcess(int status) {
    if (context().endProcess) context().endProcess(status);
    context().endRequested = true;
}
void Application::setEndProcess(void (*end)(int)) { context().endProcess = end; }
bool Application::endRequested() { return context().endRequested; }

}  // namespace eng
