// GlContext.h: one OpenGL 4.5 core context on Mesa's surfaceless EGL
// display, without a configuration or a surface: everything renders into
// framebuffer objects.
//
// The display is EGL_PLATFORM_SURFACELESS_MESA only; the default display
// would probe Wayland and X11 first and print to standard error. It is
// initialised by the first context and stays so to the end. Contexts
// belong to the main thread. In the test build, or with GV_GL_DEBUG=1 in
// the environment, the context is a debug context whose KHR_debug messages
// go synchronously to the sink given at creation; otherwise GL reports
// nothing.
#ifndef GV_PLATFORM_SRC_GL_GLCONTEXT_H
#define GV_PLATFORM_SRC_GL_GLCONTEXT_H

#include <functional>
#include <memory>
#include <string>

namespace platform::gl {

using DebugSink = std::function<void(const std::string &message)>;

class CGlContext {
public:
  // Null, with the reason in *error, when EGL or a 4.5 core context cannot
  // be had (failure-injection kind "eglInitialize" simulates that). The
  // context is current afterwards.
  static std::unique_ptr<CGlContext> Create(DebugSink sink, std::string *error);
  ~CGlContext();
  CGlContext(const CGlContext &) = delete;
  CGlContext &operator=(const CGlContext &) = delete;

  // Makes the context current unless it is. Contexts are made current only
  // through this class (Create and MakeCurrent); one made current by a
  // direct eglMakeCurrent is not seen.
  void MakeCurrent();
  // GL_RENDERER, as the context reported it.
  const std::string &Renderer() const { return m_renderer; }

  // Contexts alive in this process.
  static unsigned LiveContexts();

private:
  CGlContext() = default;

  void *m_context = nullptr; // EGLContext
  std::string m_renderer;
  std::unique_ptr<DebugSink> m_sink; // stable address for the callback
};

} // namespace platform::gl

#endif
