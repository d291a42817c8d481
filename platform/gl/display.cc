/*
 * Brings up EGL without a window system and picks the one config that contexts are made from. The
 * constructor runs once, on the first call of shared(), and stops at the first failing step with a
 * reason in error_; the failure is kept, not retried.
 */
#include "platform/gl/display.h"

#include <EGL/eglext.h>

#include <cstring>

namespace platform::gl {

namespace {

// Matches whole names in a space-separated list: "EGL_a" is not found in "EGL_a_b", because '_'
// follows the match. A null list, which EGL answers when it has no client extensions, holds
// nothing.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    bool startOk = p == list || p[-1] == ' ';
    bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

Display& Display::shared() {
  // Never destroyed: terminating EGL at exit unloads the driver under
  // threads and leak checkers that still look at it.
  static Display* display = new Display();
  return *display;
}

Display::Display() {
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
    error_ = "EGL has no surfaceless platform";
    return;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error_ = "eglGetPlatformDisplayEXT is missing";
    return;
  }
  display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
    error_ = "eglInitialize failed";
    display_ = EGL_NO_DISPLAY;
    return;
  }
  surfaceless_ = hasExtension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  // The zero must be given: left out, EGL would ask for window support by default.
  EGLint surfaceType = surfaceless_ ? 0 : EGL_PBUFFER_BIT;
  const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                          EGL_SURFACE_TYPE,    surfaceType,
                          EGL_RED_SIZE,        8,
                          EGL_GREEN_SIZE,      8,
                          EGL_BLUE_SIZE,       8,
                          EGL_ALPHA_SIZE,      8,
                          EGL_DEPTH_SIZE,      16,
                          EGL_NONE};
  EGLint count = 0;
  // EGL can succeed with no match, so count is tested too. The sizes above are minimums.
  if (!eglChooseConfig(display_, attrs, &config_, 1, &count) || count < 1) {
    error_ = "no OpenGL ES 1 config with RGBA8 and depth 16";
    return;
  }
  valid_ = true;
}

}  // namespace platform::gl
