// One iteration of GLib's default main context, bounded by a timeout: how
// the platform run loop sleeps while a GTK window or the web engine needs
// GLib's sources served (see platform/ui/README.md).
#pragma once

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>

namespace platform::ui {

// Blocks in one iteration until a GLib source fires, a wake-up arrives,
// `descriptor` (unless -1) is readable or timeoutMs pass (negative: no
// limit).
inline void iterateGLibMainContext(int64_t timeoutMs, int descriptor = -1) {
  bool fired = false;
  guint limit = 0;
  GSource* readable = nullptr;
  if (descriptor >= 0) {
    readable = g_unix_fd_source_new(descriptor, G_IO_IN);
    GUnixFDSourceFunc once = [](gint, GIOCondition, gpointer) -> gboolean { return G_SOURCE_REMOVE; };
    g_source_set_callback(readable, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(once)),
                          nullptr, nullptr);
    g_source_attach(readable, nullptr);
  }
  if (timeoutMs >= 0)
    limit = g_timeout_add_full(
        G_PRIORITY_HIGH, guint(std::min<int64_t>(timeoutMs, G_MAXUINT)),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &fired, nullptr);
  g_main_context_iteration(nullptr, TRUE);
  if (limit && !fired) g_source_remove(limit);
  if (readable) {
    g_source_destroy(readable);
    g_source_unref(readable);
  }
}

}  // namespace platform::ui
