// GTK started for the window and the web engine (whichever comes first),
// without the GL that nothing here draws with: the window shows an image
// drawn with Cairo, and a web view shows the snapshots of its page, which
// the page's own process draws in software and hands over in shared memory.
// Opening a GL display in this process would only map the GL driver (with
// software rendering, its whole code generator) and keep it for good.
#pragma once

#include <gtk/gtk.h>

#include <cstdlib>

namespace platform::ui {

// Each setting is left as it is when already set (to look into a problem).
inline void keepGLOutOfGtk() {
  // GDK probes GLX when it opens the display, to pick visuals for GL areas.
  setenv("GDK_GL", "disable", 0);
  // The web engine probes an EGL display for sharing GPU buffers with the
  // page's process and, when it names no render device, to look one up.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
}

// gtk_init_check without GL; false when GTK cannot open the display.
inline bool initGtkWithoutGL() {
  keepGLOutOfGtk();
  return gtk_init_check(nullptr, nullptr);
}

}  // namespace platform::ui
