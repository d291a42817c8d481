// One iteration of GLib's default main context, bounded by a timeout: how
// the platform run loop sleeps while a GTK window or the web engine needs
// GLib's sources served (see platform/ui/README.md).
#pragma once

#include <glib.h>

#include <algorithm>
#include <cstdint>

namespace platform::ui {

// Blocks in one iteration until a GLib source fires, a wake-up arrives or
// timeoutMs pass (negative: no limit).
inline void iterateGLibMainContext(int64_t timeoutMs) {
  bool fired = false;
  guint limit = 0;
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
}

}  // namespace platform::ui
