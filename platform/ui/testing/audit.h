// An audit of the screen shown, as a person would check it: text readable
// against what is under it, controls in view and reachable, no clipped text,
// and a way back from every pushed or presented screen. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui::testing {

struct AuditFinding {
  std::string check;   // "contrast", "unlabelled", "outside", "covered", "clipped", "no way back"
  std::string view;    // the view's class and text
  std::string detail;  // numbers and rectangles
};

// An element whose look its screen is given (a colour, size or place fixed
// for it, not chosen by the code): a finding of `check` about it is listed
// as given instead of failing, as long as the element has that look. An
// element that looks otherwise is judged like any other.
struct GivenLook {
  std::string screen;  // class of the controller shown; empty: any screen
  std::string text;    // the view's text, or a button's title; "abc*": any text beginning "abc"
  std::string check;   // the finding it accounts for ("contrast", "outside", ...)
  // The look: each one set must hold.
  std::optional<Color> textColour;  // a label's colour, a button's normal title colour
  std::optional<Color> background;  // the view's background colour
  std::optional<Rect> frame;        // the view's frame in its superview
  std::string why;                  // said with the listing
};

struct AuditOptions {
  // Least contrast ratio of text against the pixels under it.
  double minContrast = 3.0;
  // Share of the pixels under a text that must reach minContrast.
  double pixelShare = 0.8;
  // Titles of controls that lead back from a presented screen.
  std::vector<std::string> backTitles{"返回", "关闭", "取消", "完成", "确定", "跳过", "<", "×", "X", "知道了"};
  // Runs the check for a way back.
  bool checkWayBack = true;
  // Classes of screens that lead only on (a first run's screens) and count
  // as roots wherever they are shown.
  std::vector<std::string> rootScreens;
  // Elements whose look is given.
  std::vector<GivenLook> given;
};

// The front window: the visible window of the highest level.
Window* frontWindow();

// The controller whose screen the front window shows: through presented
// controllers, navigation stacks and selected tabs.
ViewController* shownController(Window* w = nullptr);
// "Class 'title'" of the controller shown (navigation title first).
std::string screenName(Window* w = nullptr);

// Runs every check on the front window (lower windows count as covered
// on purpose by it). Empty when the screen passes.
// Findings that a given look accounts for go to *given (when not null)
// with the reason, instead of the answer.
std::vector<AuditFinding> auditScreen(const AuditOptions& options = {}, std::vector<AuditFinding>* given = nullptr);
// One finding per line.
std::string describe(const std::vector<AuditFinding>& findings);

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(double r1, double g1, double b1, double r2, double g2, double b2);

}  // namespace platform::ui::testing
