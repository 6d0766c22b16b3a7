// The application singleton.
#include "engine/application.h"

#include "engine/internal/context.h"
#include "engine/internal/process_end.h"

namespace eng {

// The object constructed last becomes the instance.
Application::Application() { context().app = this; }
Application::~Application() {
    // Destroying an older object must not unregister a newer one.
    if (context().app == this) context().app = nullptr;
}
Application* Application::getInstance() { return context().app; }
void         Application::setGLContextAttrs(const GLContextAttrs& a) { context().glAttrs = a; }

// A handler that exits the process never returns here; without one, or if it does return, the flag
// asks for the end.
void Application::endProcess(int status) {
    if (context().endProcess) context().endProcess(status);
    context().endRequested = true;
}

}  // namespace eng

namespace eng::process {

void setEnd(void (*end)(int)) { context().endProcess = end; }
bool endRequested() { return context().endRequested; }

}  // namespace eng::process
