// The process's EGL display: Mesa's surfaceless platform, so that GL runs
// without a window system. One ES 1 config (RGBA8, 16-bit depth).
#pragma once

#include <EGL/egl.h>

#include <string>

namespace platform::gl {

class Display {
 public:
  // The display, initialised on the first call (thread-safe). Never
  // terminated: it lives until the process ends.
  static Display& shared();

  // False when EGL could not give a surfaceless display with an ES 1 config;
  // error() then says why, and no context can be made.
  bool isValid() const { return valid_; }
  const std::string& error() const { return error_; }

  EGLDisplay eglDisplay() const { return display_; }
  EGLConfig config() const { return config_; }
  // True when contexts can be made current without a surface
  // (EGL_KHR_surfaceless_context); otherwise each context gets a small pbuffer.
  bool surfacelessContexts() const { return surfaceless_; }

  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

 private:
  Display();
  bool valid_ = false;
  bool surfaceless_ = false;
  std::string error_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
};

}  // namespace platform::gl
