// Screenshots of the key window after each screen change, for
// `fernquill --screenshot DIR`.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

// Starts writing a PNG of the screen (every visible window, as a person
// would see it) into `dir` after each screen change: a window made key, a
// root controller set, a controller appearing (push, pop, present,
// dismiss, tab change) and an alert shown. The picture is taken once the
// main run loop has run the tasks of the change, named
// "NNNN-<controller class>.png" with a 4-digit counter from 0001. An empty
// dir stops it. False when the folder cannot be created.
bool enableScreenshots(const std::string& dir, double scale = 0);
bool screenshotsEnabled();
// Paths written so far.
std::vector<std::string> writtenScreenshots();

// Called by the view system when what the screen shows changes.
void notifyScreenChanged();

}  // namespace platform::ui
