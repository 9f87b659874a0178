// GlContext.cpp: the surfaceless EGL display and its contexts.
#include "platform/src/gl/GlContext.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/gl/GlApi.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::gl {
namespace {

EGLDisplay g_display = EGL_NO_DISPLAY;
unsigned g_contexts = 0;

// The context this thread made current last. Every context is made current
// here, so MakeCurrent compares with this instead of asking EGL:
// eglGetCurrentContext makes a getpid system call each time (the dispatch
// library checks for a fork), and the executor makes its context current
// on every device-context call, several times a draw.
thread_local EGLContext t_current = EGL_NO_CONTEXT;

bool MakeContextCurrent(EGLContext context) {
  if (!eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return false;
  t_current = context;
  return true;
}

std::string Hex(EGLint code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
  return text;
}

bool OpenDisplay(std::string *error) {
  if (g_display != EGL_NO_DISPLAY)
    return true;
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                             EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    *error = "no surfaceless EGL display (" + Hex(eglGetError()) + ")";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    *error = "eglInitialize failed (" + Hex(eglGetError()) + ")";
    return false;
  }
  g_display = display;
  return true;
}

// The display stays initialised once it was: terminating it unloads the
// driver, whose process-lifetime allocations could then no longer be told
// apart from leaks, and initialising it again costs as much as a context.
void CloseDisplayIfUnused() {}

void APIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum severity,
                             GLsizei, const GLchar *message, const void *user) {
  // Notifications, performance hints and markers are not faults.
  if (severity == GL_DEBUG_SEVERITY_NOTIFICATION ||
      type == GL_DEBUG_TYPE_PERFORMANCE || type == GL_DEBUG_TYPE_OTHER ||
      type == GL_DEBUG_TYPE_MARKER || type == GL_DEBUG_TYPE_PUSH_GROUP ||
      type == GL_DEBUG_TYPE_POP_GROUP)
    return;
  const auto *sink = static_cast<const DebugSink *>(user);
  (*sink)(std::string("GL: ") + message);
}

// Debug contexts with synchronous output check every call and report at
// once, which slows the driver down: the test build asks for them, other
// builds only with GV_GL_DEBUG=1.
bool WantsDebugContext() {
#ifdef GV_GL_DEBUG_CONTEXT
  return true;
#else
  const char *value = std::getenv("GV_GL_DEBUG");
  return value && std::strcmp(value, "1") == 0;
#endif
}

} // namespace

std::unique_ptr<CGlContext> CGlContext::Create(DebugSink sink,
                                               std::string *error) {
  HRESULT injected = S_OK;
  if (detail::ConsumeInjectedFailure("eglInitialize", &injected)) {
    *error = "EGL could not be initialised (injected failure)";
    return nullptr;
  }
  if (!OpenDisplay(error))
    return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = "EGL offers no OpenGL (" + Hex(eglGetError()) + ")";
    CloseDisplayIfUnused();
    return nullptr;
  }
  const bool debug = WantsDebugContext();
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_CONTEXT_FLAGS_KHR,
                               debug ? EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR : 0,
                               EGL_NONE};
  EGLContext context = eglCreateContext(g_display, EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    *error = "no OpenGL 4.5 core context (" + Hex(eglGetError()) + ")";
    CloseDisplayIfUnused();
    return nullptr;
  }
  if (!MakeContextCurrent(context)) {
    *error = "the OpenGL context cannot be made current (" +
             Hex(eglGetError()) + ")";
    eglDestroyContext(g_display, context);
    CloseDisplayIfUnused();
    return nullptr;
  }
  std::unique_ptr<CGlContext> made(new CGlContext);
  made->m_context = context;
  ++g_contexts;
  const auto *renderer =
      reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  made->m_renderer = renderer ? renderer : "";
  made->m_sink = std::make_unique<DebugSink>(std::move(sink));
  if (debug) {
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnDebugMessage, made->m_sink.get());
  }
  return made;
}

CGlContext::~CGlContext() {
  if (t_current == m_context)
    MakeContextCurrent(EGL_NO_CONTEXT);
  eglDestroyContext(g_display, m_context);
  --g_contexts;
  CloseDisplayIfUnused();
}

void CGlContext::MakeCurrent() {
  if (t_current != m_context)
    MakeContextCurrent(m_context);
}

unsigned CGlContext::LiveContexts() { return g_contexts; }

} // namespace platform::gl
