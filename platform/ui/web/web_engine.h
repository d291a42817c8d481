// The web engine of the web view: WebKitGTK in a GtkOffscreenWindow of each
// web view's size, on the one loop of the program (GLib's main context is
// the run loop's sleep; see platform/ui/README.md). Main thread only.
#pragma once

#include <string>

namespace platform::ui::web {

// Makes every web view without a page object run its pages in the engine.
// False with *error when GTK has no display. Idempotent.
bool installWebEngine(std::string* error);
// Back to the URL layer and page objects (tests).
void uninstallWebEngine();

}  // namespace platform::ui::web
