// A driver for tests of screens: find views, tap, type, swipe, answer
// alerts and sheets, and pump the main run loop. Touches go through the
// window's hit-testing, gesture recognisers and controls, as a finger's
// would. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui::testing {

// Searching. Without a root the visible windows are searched, the front
// window first; hidden views (and their subtrees) are skipped unless
// includeHidden.
std::vector<View*> findAll(const std::function<bool(View&)>& pred, View* root = nullptr,
                           bool includeHidden = false);
View* findByTag(int tag, View* root = nullptr);
// A label, button title, text field text or placeholder, text view text,
// or navigation bar title equal to `text`.
View* findByText(const std::string& text, View* root = nullptr);
// The text such a view shows ("" for other views).
std::string textOf(const View& v);
// By class name without namespaces ("Label", "KQWSubTitleCom").
View* findByClass(const std::string& className, View* root = nullptr);
template <class T>
T* findFirst(View* root = nullptr) {
  auto all = findAll([](View& v) { return dynamic_cast<T*>(&v) != nullptr; }, root);
  return all.empty() ? nullptr : dynamic_cast<T*>(all.front());
}
// Every text shown on screen, in tree order (for assertions and debugging).
std::vector<std::string> visibleTexts(View* root = nullptr);

// Touching. Points are in window coordinates.
// Taps the centre of the view's visible part; answers whether the touch
// landed in the view (or one of its subviews).
bool tap(View& v, int tapCount = 1);
bool tapText(const std::string& text, View* root = nullptr);
void tapAt(Window& w, Point p, int tapCount = 1);
void doubleTap(View& v);
// Holds for `seconds` of clock time (runs the run loop meanwhile).
void longPress(View& v, double seconds = 0.8);
// A finger moving from `from` to `to` in `steps` moves.
void drag(Window& w, Point from, Point to, int steps = 10);
// Closes the browser screen that an address handed to the system opened over
// the key window, by its "完成"; false when none is shown.
bool closeBrowser();
// Two fingers about `centre` on a diagonal, their distance going from
// fromSpread to toSpread in `steps` moves (spreading zooms in).
void pinch(Window& w, Point centre, double fromSpread, double toSpread, int steps = 6);
// A swipe across the view in a direction (SwipeDirection), 150 points or
// the view's extent.
void swipe(View& v, unsigned direction);
// Taps a row (scrolled into view first).
bool tapRow(TableView& table, IndexPath ip);

// Typing: makes the field first responder (by tapping it), then types.
bool typeText(View& field, const std::string& text);
bool pressReturn(View& field);

// Alerts and sheets.
std::shared_ptr<AlertView> topAlert();
// Clicks the button with that title on the top alert; false when none.
bool answerAlert(const std::string& buttonTitle);
bool answerAlertAtIndex(long index);
std::shared_ptr<ActionSheet> topSheet();
bool answerSheet(const std::string& buttonTitle);

// Running.
// Runs queued work and lays out every window.
void pump();
bool pumpUntil(const std::function<bool()>& pred, int64_t timeoutMs = 5000);
// Screen picture written to a PNG.
bool screenshot(const std::string& path);

}  // namespace platform::ui::testing
