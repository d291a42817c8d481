/*
 * Builds pop-up UI as in-process objects: alerts and action sheets, a progress HUD, one
 * application-wide status display, a modal content window and a pointing tip. Alerts and sheets
 * share makeBoxWindow for drawing, and a tap travels from the button through a weak callback to
 * clickButtonAtIndex, then to the delegate, onClick and dismissal. Two kinds of shared state
 * support them: the lists of shown objects own what is on screen, while the mutex-guarded registry
 * of live objects lets a dying delegate clear pointers to itself. ProgressDisplay drives a
 * ProgressHUD inside its own window, and the HUD's drawing relies on frames set by its layout
 * pass.
 */
#include "platform/ui/alert.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "platform/foundation/text.h"
#include "platform/ui/button.h"
#include "platform/ui/screenshot.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

namespace {
// Owning list of shown alerts, oldest first. The shared pointer here keeps an alert alive when the
// caller of show() drops its own.
std::vector<std::shared_ptr<AlertView>>& alerts() {
  static std::vector<std::shared_ptr<AlertView>> a;
  return a;
}
std::vector<std::shared_ptr<ActionSheet>>& sheets() {
  static std::vector<std::shared_ptr<ActionSheet>> s;
  return s;
}

// Every alert and sheet alive, so that a delegate's destruction can reach
// them; a delegate may go on any thread. Never destroyed.
struct Live {
  // Guards both sets below. They hold raw pointers, which stay valid because each constructor
  // inserts its object and each destructor erases it under this lock.
  std::mutex mu;
  std::unordered_set<AlertView*> alerts;
  std::unordered_set<ActionSheet*> sheets;
};
Live& live() {
  // Leaked on purpose: alerts still held by the static lists are destroyed at exit, and their
  // destructors lock this registry.
  static Live* l = new Live;
  return *l;
}

// A dimmed alert-level window with a box of title, message and buttons.
// The title colour of a sheet's destructive button.
const Color kDestructiveRed = Color::rgb255(255, 59, 48);

// Lays the box out from the top down with a running y, then sizes it once the total is known. With
// a title 20 high and a message 16 high, y goes 16, 42, 64, then 74 after the gap; two alert
// buttons share one row for a height of 118, and three stack for 74 + 132 = 206. The caller must
// hold the returned window.
std::shared_ptr<Window> makeBoxWindow(const std::string& title, const std::string& message,
                                      const std::vector<std::string>& buttons, bool sheet,
                                      std::function<void(long)> click,
                                      TextAlignment messageAlignment = TextAlignment::center, long destructive = -1) {
  auto w = std::make_shared<Window>(Screen::bounds());
  w->setWindowLevel(WindowLevelAlert);
  w->setBackgroundColor(Color::white(0, 0.4));
  double W = Screen::bounds().width(), H = Screen::bounds().height();
  double bw = sheet ? W - 16 : 270;
  auto box = std::make_shared<View>(Rect(0, 0, bw, 10));
  box->setBackgroundColor(Color::white(0.97));
  box->layer().cornerRadius = 12;
  box->setClipsToBounds(true);
  double y = 16;
  auto addText = [&](const std::string& t, const Font& f, TextAlignment alignment) {
    // An empty text takes no space at all, which is how a sheet without a message avoids a gap.
    if (t.empty()) return;
    auto l = std::make_shared<Label>(Rect(16, y, bw - 32, 10));
    l->setText(t);
    l->setFont(f);
    l->setNumberOfLines(0);
    l->setTextAlignment(alignment);
    Size s = l->sizeThatFits({bw - 32, 0});
    l->setFrame(Rect(16, y, bw - 32, s.height));
    box->addSubview(l);
    y += s.height + 6;
  };
  addText(title, Font::boldSystemFontOfSize(17), TextAlignment::center);
  addText(message, Font::systemFontOfSize(13), messageAlignment);
  y += 10;
  bool row = !sheet && buttons.size() == 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto b = Button::buttonWithType(ButtonType::system);
    b->setTitle_forState(buttons[i], ControlStateNormal);
    b->titleLabel()->setFont(Font::systemFontOfSize(17));
    // The default of -1 matches no index, so no button turns red unless a caller names one.
    if (long(i) == destructive) b->setTitleColor_forState(kDestructiveRed, ControlStateNormal);
    b->setTag(int(i) + 1);
    if (row) b->setFrame(Rect(i == 0 ? 0 : bw / 2, y, bw / 2, 44));
    else b->setFrame(Rect(0, y + 44 * double(i), bw, 44));
    b->layer().borderWidth = 0.5;
    b->layer().borderColor = Color::white(0.8);
    // The callback runs long after this function returns, so both the index and the click function
    // are captured by value.
    long idx = long(i);
    b->addTarget_action_forControlEvents(nullptr, [click, idx](Control&, unsigned) { click(idx); },
                                         ControlEventTouchUpInside);
    box->addSubview(b);
  }
  double h = y + (row ? 44 : 44 * double(buttons.size()));
  // A sheet sits 8 points above the bottom edge of the screen; an alert is centred.
  box->setFrame(sheet ? Rect(8, H - h - 8, bw, h) : Rect((W - bw) / 2, (H - h) / 2, bw, h));
  w->addSubview(box);
  w->setHidden(false);
  return w;
}
}  // namespace

// Clears only the pointers that name this delegate. Alerts read their delegate afresh before each
// callback, so later steps simply skip it.
AlertViewDelegate::~AlertViewDelegate() {
  std::lock_guard<std::mutex> lock(live().mu);
  for (AlertView* a : live().alerts)
    if (a->delegate == this) a->delegate = nullptr;
}

AlertView::AlertView(std::string t, std::string m, AlertViewDelegate* d, std::string cancel,
                     std::vector<std::string> others)
    : title(std::move(t)), message(std::move(m)), delegate(d) {
  {
    std::lock_guard<std::mutex> lock(live().mu);
    live().alerts.insert(this);
  }
  // The cancel button must go in first to get index 0. Cancel "No" with others "Yes" and "Later"
  // gives 0, 1 and 2; with an empty cancel title cancel_ stays -1 and "Yes" becomes 0.
  if (!cancel.empty()) {
    buttons_.push_back(cancel);
    cancel_ = 0;
  }
  for (auto& o : others) buttons_.push_back(o);
}

// Returns the new button's index. The window takes its buttons when show() runs, so a button added
// later is counted here but does not appear in a window already built.
long AlertView::addButtonWithTitle(const std::string& t) {
  buttons_.push_back(t);
  return long(buttons_.size()) - 1;
}

// The range is tested while the index is still signed, so -1 gives an empty string rather than a
// huge subscript.
std::string AlertView::buttonTitleAtIndex(long i) const {
  return i >= 0 && i < long(buttons_.size()) ? buttons_[size_t(i)] : std::string();
}

// An alert with only a cancel button has first = 1 and a size of 1, so the answer is -1, as it is
// with no buttons.
long AlertView::firstOtherButtonIndex() const {
  long first = cancel_ == 0 ? 1 : 0;
  return first < long(buttons_.size()) ? first : -1;
}

// The style decides how many indexes are valid: two for login and password, none for the default,
// one otherwise. The alert owns the field; the returned pointer is borrowed.
TextField* AlertView::textFieldAtIndex(long i) {
  long count = alertViewStyle == AlertViewStyle::loginAndPasswordInput ? 2
               : alertViewStyle == AlertViewStyle::defaultStyle        ? 0
                                                                       : 1;
  if (i < 0 || i >= count) return nullptr;
  if (!fields_[i]) {
    fields_[i] = std::make_shared<TextField>(Rect(0, 0, 238, 25));
    fields_[i]->borderStyle = TextBorderStyle::line;
    // Fixed when the field is made, so the style has to be set before the first call. For login
    // and password, field 0 is plain and field 1 is secure.
    fields_[i]->secureTextEntry = alertViewStyle == AlertViewStyle::secureTextInput ||
                                  (alertViewStyle == AlertViewStyle::loginAndPasswordInput && i == 1);
  }
  return fields_[i].get();
}

// The alert must already be owned by a shared_ptr, since shared_from_this() needs one. A second
// call while visible does nothing. The delegate's willPresent call comes before visible_ is set,
// and didPresent comes once the window exists.
void AlertView::show() {
  FQ_DCHECK_MAIN_THREAD();
  if (visible_) return;
  auto self = shared_from_this();
  if (delegate) delegate->willPresentAlertView(*this);
  visible_ = true;
  alerts().push_back(self);
  // A strong capture would form a cycle: the alert owns the window, which owns the button, which
  // owns the callback. It would keep the alert alive after its list entry is gone.
  std::weak_ptr<AlertView> weak = self;
  window_ = makeBoxWindow(
      title, message, buttons_, false,
      [weak](long i) {
        if (auto a = weak.lock()) a->clickButtonAtIndex(i);
      },
      messageAlignment);
  if (delegate) delegate->didPresentAlertView(*this);
  notifyScreenChanged();
}

// Erasing the list entry may drop the last owning reference, so callers hold their own shared
// pointer across this call. The remaining alerts keep their order.
void AlertView::hide() {
  visible_ = false;
  window_.reset();
  auto& a = alerts();
  a.erase(std::remove_if(a.begin(), a.end(), [this](const auto& p) { return p.get() == this; }), a.end());
}

// Reports the click to the delegate, then to onClick, then dismisses. If either callback dismisses
// the alert itself, visible_ is already false and the final call returns, so the dismissal is not
// reported twice.
void AlertView::clickButtonAtIndex(long index) {
  if (!visible_) return;
  // Keeps the alert alive if a callback releases the other references to it.
  auto self = shared_from_this();
  if (delegate) delegate->alertView_clickedButtonAtIndex(*this, index);
  if (onClick) onClick(*this, index);
  dismissWithClickedButtonIndex_animated(index, true);
}

void AlertView::dismissWithClickedButtonIndex_animated(long index, bool) {
  if (!visible_) return;
  auto self = shared_from_this();
  if (delegate) delegate->alertView_willDismissWithButtonIndex(*this, index);
  hide();
  // Sent after hide(), so the delegate sees isVisible() as false here. The pointer is tested again
  // because the earlier callback may have destroyed the delegate.
  if (delegate) delegate->alertView_didDismissWithButtonIndex(*this, index);
  notifyScreenChanged();
}

// Returns a copy, so a caller can dismiss alerts while walking the result.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return alerts(); }
std::shared_ptr<AlertView> AlertView::topAlert() { return alerts().empty() ? nullptr : alerts().back(); }

AlertView::~AlertView() {
  std::lock_guard<std::mutex> lock(live().mu);
  live().alerts.erase(this);
}

ActionSheetDelegate::~ActionSheetDelegate() {
  std::lock_guard<std::mutex> lock(live().mu);
  for (ActionSheet* s : live().sheets)
    if (s->delegate == this) s->delegate = nullptr;
}

ActionSheet::~ActionSheet() {
  std::lock_guard<std::mutex> lock(live().mu);
  live().sheets.erase(this);
}

// Order of insertion sets the indexes. Destructive "Delete", others "Copy" and "Move", and a
// cancel title give 0, 1, 2 and 3; without the destructive title "Copy" is 0 and cancel is 2. An
// empty title leaves its index at -1.
ActionSheet::ActionSheet(std::string t, ActionSheetDelegate* d, std::string cancel,
                         std::string destructive, std::vector<std::string> others)
    : title(std::move(t)), delegate(d) {
  {
    std::lock_guard<std::mutex> lock(live().mu);
    live().sheets.insert(this);
  }
  if (!destructive.empty()) {
    destructive_ = 0;
    buttons_.push_back(destructive);
  }
  for (auto& o : others) buttons_.push_back(o);
  if (!cancel.empty()) {
    cancel_ = long(buttons_.size());
    buttons_.push_back(cancel);
  }
}

// Appends after whatever is there, including the cancel button, whose index does not move. Use
// setCancelButtonIndex if the added button is to be the cancel one.
long ActionSheet::addButtonWithTitle(const std::string& t) {
  buttons_.push_back(t);
  return long(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(long i) const {
  return i >= 0 && i < long(buttons_.size()) ? buttons_[size_t(i)] : std::string();
}

// Searches instead of computing, because the cancel index can be set to any position. With
// destructive 0 and cancel 3 the result is 1; with only those two kinds of button it is -1.
long ActionSheet::firstOtherButtonIndex() const {
  for (long i = 0; i < long(buttons_.size()); ++i)
    if (i != cancel_ && i != destructive_) return i;
  return -1;
}

// The view argument is not used: the sheet gets a screen-sized window of its own. Like an alert,
// it must be owned by a shared_ptr and ignores a second call while visible, but its delegate has
// no present callbacks.
void ActionSheet::showInView(View*) {
  if (visible_) return;
  auto self = shared_from_this();
  visible_ = true;
  sheets().push_back(self);
  std::weak_ptr<ActionSheet> weak = self;
  window_ = makeBoxWindow(
      title, "", buttons_, true,
      [weak](long i) {
        if (auto s = weak.lock()) s->clickButtonAtIndex(i);
      },
      TextAlignment::center, destructive_);
  notifyScreenChanged();
}

void ActionSheet::hide() {
  visible_ = false;
  window_.reset();
  auto& s = sheets();
  s.erase(std::remove_if(s.begin(), s.end(), [this](const auto& p) { return p.get() == this; }), s.end());
}

// The cancel button takes the same path as the rest, so a delegate recognises it by comparing the
// index with cancelButtonIndex().
void ActionSheet::clickButtonAtIndex(long index) {
  if (!visible_) return;
  auto self = shared_from_this();
  if (delegate) delegate->actionSheet_clickedButtonAtIndex(*this, index);
  if (onClick) onClick(*this, index);
  dismissWithClickedButtonIndex_animated(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex_animated(long index, bool) {
  if (!visible_) return;
  auto self = shared_from_this();
  if (delegate) delegate->actionSheet_willDismissWithButtonIndex(*this, index);
  hide();
  if (delegate) delegate->actionSheet_didDismissWithButtonIndex(*this, index);
  notifyScreenChanged();
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return sheets(); }

// The view is not opaque because drawRect paints only the box, not the whole area. The details
// label may wrap over several lines; the caption keeps the label's default line count.
ProgressHUD::ProgressHUD(const Rect& frame) : View(frame) {
  setOpaque(false);
  label_ = std::make_shared<Label>();
  label_->setTextColor(Color::whiteColor());
  label_->setFont(Font::boldSystemFontOfSize(16));
  label_->setTextAlignment(TextAlignment::center);
  details_ = std::make_shared<Label>();
  details_->setTextColor(Color::whiteColor());
  details_->setFont(Font::boldSystemFontOfSize(12));
  details_->setTextAlignment(TextAlignment::center);
  details_->setNumberOfLines(0);
  addSubview(label_);
  addSubview(details_);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo_animated(View* view, bool animated) {
  if (!view) return nullptr;
  auto hud = std::make_shared<ProgressHUD>(view->bounds());
  view->addSubview(hud);
  hud->show(animated);
  return hud;
}

// Searches direct subviews from the end, so of two HUDs the one added last is found. The pointer
// is borrowed from the view.
ProgressHUD* ProgressHUD::HUDForView(View* view) {
  if (!view) return nullptr;
  auto& subs = view->subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto* h = dynamic_cast<ProgressHUD*>(it->get())) return h;
  return nullptr;
}

// True means a HUD was found, not that it was showing: hide() returns early for one already
// hidden.
bool ProgressHUD::hideHUDForView_animated(View* view, bool animated) {
  ProgressHUD* h = HUDForView(view);
  if (!h) return false;
  h->removeFromSuperViewOnHide = true;
  h->hide(animated);
  return true;
}

void ProgressHUD::show(bool) {
  shown_ = true;
  setHidden(false);
  setNeedsLayout();
  notifyScreenChanged();
}

// Cancels a pending delayed hide even when the HUD is not shown. shown_ is cleared before the
// completion block runs, so a nested hide() stops at the check and the block is not run again.
void ProgressHUD::hide(bool) {
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (!shown_) return;
  shown_ = false;
  // Removal from the superview may drop the last owner while members are still needed. Locking the
  // weak pointer gives null, not an exception, for a HUD that no shared_ptr owns.
  auto keep = weak_from_this().lock();
  setHidden(true);
  if (removeFromSuperViewOnHide) removeFromSuperview();
  if (completionBlock) {
    // Runs a copy, so the block may replace or clear completionBlock while it is executing.
    auto fn = completionBlock;
    fn();
  }
  notifyScreenChanged();
}

// A new delay replaces the earlier one. The timer holds only a weak pointer, so a HUD released
// before the delay ends is not kept alive by it.
void ProgressHUD::hide_afterDelay(bool animated, double delay) {
  if (timer_) timer_->invalidate();
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().performAfterDelay(delay, [weak, animated] {
    if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->hide(animated);
  });
}

// Copies the public text fields into the labels and centres the box, so a changed text appears
// only after another layout pass. With a caption of 60 by 20, details of 90 by 14 and the 37-point
// spinner, the box is 130 wide and 37 + 28 + 18 + 40 = 123 high. In a 320 by 480 view its top is
// 178.5 and the caption starts at 243.5.
void ProgressHUD::layoutSubviews() {
  if (superview()) setFrame(superview()->bounds());
  Rect b = bounds();
  Size ls = label_->text().empty() && labelText.empty() ? Size{} : Size{};
  label_->setText(labelText);
  details_->setText(detailsLabelText);
  ls = label_->sizeThatFits({0, 0});
  // Leaves 80 points for 20 of padding and 20 of margin on both sides; the lower bound stops a
  // narrow view from giving a negative width.
  Size ds = details_->sizeThatFits({std::max(0.0, b.width() - 80), 0});
  double accessory = (mode == ProgressHUDMode::text) ? 0 : (customView ? customView->frame().height() : 37);
  double w = std::max({ls.width, ds.width, accessory}) + 40;
  double h = accessory + (ls.height > 0 ? ls.height + 8 : 0) + (ds.height > 0 ? ds.height + 4 : 0) + 40;
  Rect box((b.width() - w) / 2, (b.height() - h) / 2, w, h);
  double y = box.y() + 20;
  if (customView && mode == ProgressHUDMode::customView) {
    Rect f = customView->frame();
    customView->setFrame(Rect(box.midX() - f.width() / 2, y, f.width(), f.height()));
    // Layout runs repeatedly, so the view is added only when it is not already a child.
    if (customView->superview() != this) addSubview(customView);
  }
  y += accessory + (accessory > 0 ? 8 : 0);
  label_->setFrame(Rect(box.x(), y, box.width(), ls.height));
  details_->setFrame(Rect(box.x() + 20, y + ls.height + 4, box.width() - 40, ds.height));
}

// Recovers the box from the label frames, so layoutSubviews must have run first and the spacing
// constants in both must change together. For the example there, top is 243.5 - 37 - 8 - 20 =
// 178.5 and bottom is 281.5 + 20 = 301.5, again 123 high.
void ProgressHUD::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  Rect b = bounds();
  Rect l = label_->frame(), d = details_->frame();
  double accessory = (mode == ProgressHUDMode::text) ? 0 : (customView ? customView->frame().height() : 37);
  // The caption's frame already spans the full box width, while the details frame was narrowed by
  // 40, so only the latter gets it back.
  double w = std::max({l.width(), d.width() + 40, accessory + 40});
  w = std::max(w, accessory + 40);
  double top = l.y() - accessory - (accessory > 0 ? 8 : 0) - 20;
  double bottom = std::max(l.maxY(), d.maxY()) + 20;
  Rect box(b.midX() - w / 2, top, w, bottom - top);
  ctx->setFillColor(Color::white(0.2, 1));  // opaque: nothing shows through the box
  ctx->beginPath();
  ctx->addRoundedRect(box, 10);
  ctx->fillPath();
  if (mode == ProgressHUDMode::indeterminate) {
    ctx->setStrokeColor(Color::whiteColor());
    ctx->setLineWidth(3);
    ctx->beginPath();
    // Sweeps 4.7 radians, about three quarters of a circle, centred in the 37-point slot that
    // starts 20 below the top.
    ctx->addArc(b.midX(), top + 20 + 18.5, 14, 0, 4.7, false);
    ctx->strokePath();
  } else if (mode == ProgressHUDMode::determinate || mode == ProgressHUDMode::annularDeterminate) {
    ctx->setStrokeColor(Color::whiteColor());
    ctx->setLineWidth(3);
    ctx->beginPath();
    // Starts at minus a quarter turn, the top of the circle, and sweeps a full turn times
    // progress: 0.25 ends at about angle 0. Clamping keeps values outside 0 to 1 from drawing past
    // a full circle or backwards.
    ctx->addArc(b.midX(), top + 38.5, 14, -1.5708, -1.5708 + 6.2832 * std::clamp(progress, 0.0, 1.0), false);
    ctx->strokePath();
  }
}

namespace {
// State behind the ProgressDisplay functions. A non-null window means the display is visible; the
// window and HUD are filled by showDisplay and emptied together by dismiss.
struct DisplayState {
  std::shared_ptr<Window> window;
  std::shared_ptr<ProgressHUD> hud;
  ProgressDisplayKind kind = ProgressDisplayKind::none;
  std::string status;
  std::shared_ptr<foundation::Timer> timer;
};
DisplayState& display() {
  static DisplayState* d = new DisplayState();
  return *d;
}

// Keeps an existing window but makes a fresh HUD for each call, so no mode, mark or text carries
// over from the previous one.
void showDisplay(ProgressDisplayKind kind, const std::string& status) {
  DisplayState& d = display();
  // Must come first: a timer left from an earlier success or error would otherwise dismiss the new
  // text too soon.
  if (d.timer) d.timer->invalidate();
  d.timer.reset();
  if (!d.window) {
    d.window = std::make_shared<Window>(Screen::bounds());
    d.window->setWindowLevel(WindowLevelStatusBar);
    d.window->setBackgroundColor(Color::clear());
    d.window->setUserInteractionEnabled(false);
  }
  // The old HUD is taken out without hide(), so its completion block does not run on replacement.
  if (d.hud) d.hud->removeFromSuperview();
  d.hud = std::make_shared<ProgressHUD>(d.window->bounds());
  d.hud->labelText = status;
  if (kind == ProgressDisplayKind::status) {
    d.hud->mode = ProgressHUDMode::indeterminate;
  } else {
    // The same 37 points the HUD reserves for its spinner, so the box keeps its height whichever
    // kind is shown.
    auto mark = std::make_shared<Label>(Rect(0, 0, 37, 37));
    mark->setText(kind == ProgressDisplayKind::success ? "✓" : "✕");
    mark->setFont(Font::boldSystemFontOfSize(28));
    mark->setTextColor(Color::whiteColor());
    mark->setTextAlignment(TextAlignment::center);
    d.hud->customView = mark;
    d.hud->mode = ProgressHUDMode::customView;
  }
  d.window->addSubview(d.hud);
  d.window->setHidden(false);
  d.hud->show(false);
  d.kind = kind;
  d.status = status;
  // A plain status gets no timer and stays until it is replaced or dismissed.
  if (kind != ProgressDisplayKind::status) {
    d.timer = foundation::RunLoop::main().performAfterDelay(ProgressDisplay::displayDurationForString(status),
                                                            [] { ProgressDisplay::dismiss(); });
  }
}
}  // namespace

void ProgressDisplay::showWithStatus(const std::string& status) { showDisplay(ProgressDisplayKind::status, status); }

void ProgressDisplay::showSuccessWithStatus(const std::string& status) {
  showDisplay(ProgressDisplayKind::success, status);
}

void ProgressDisplay::showErrorWithStatus(const std::string& status) {
  showDisplay(ProgressDisplayKind::error, status);
}

// Empties the shared state before hiding the HUD, because hide() can run a completion block. That
// block then sees isVisible() as false, and a display it starts is left alone: the remaining steps
// touch only the old window held in keep.
void ProgressDisplay::dismiss() {
  DisplayState& d = display();
  if (d.timer) d.timer->invalidate();
  d.timer.reset();
  if (!d.window) return;
  auto keep = d.window;
  auto hud = d.hud;
  d.window.reset();
  d.hud.reset();
  d.kind = ProgressDisplayKind::none;
  d.status.clear();
  if (hud) hud->hide(false);
  keep->setHidden(true);
  notifyScreenChanged();
}

bool ProgressDisplay::isVisible() { return display().window != nullptr; }

ProgressDisplayKind ProgressDisplay::kind() { return display().kind; }

std::string ProgressDisplay::status() { return display().status; }

// Length counts UTF-16 units, so a character outside the basic plane counts twice. Ten units give
// 1.1, raised to 1.5; fifty give 3.5; a hundred give 6.5, cut to 5.
double ProgressDisplay::displayDurationForString(const std::string& status) {
  double s = 0.5 + 0.06 * static_cast<double>(foundation::text::utf16Length(status));
  return std::clamp(s, 1.5, 5.0);
}

// Borrowed pointer: the next show call replaces this HUD and dismiss() releases it, so fetch it
// again rather than store it.
ProgressHUD* ProgressDisplay::hud() { return display().hud.get(); }

ModalPopupView& ModalPopupView::shared() {
  static ModalPopupView* p = new ModalPopupView();
  return *p;
}

// Replaces any pop-up already showing. The by-value parameter keeps the content alive through
// hide(), even when it is the view being shown now. Null content still puts up the dimmed window,
// with no box or close button.
void ModalPopupView::showWithContentView(std::shared_ptr<View> content) {
  hide(false);
  auto w = std::make_shared<Window>(Screen::bounds());
  // One below the alert level, so alerts appear over the pop-up.
  w->setWindowLevel(WindowLevelAlert - 1);
  w->setBackgroundColor(Color::white(0, 0.5));
  content_ = std::move(content);
  if (content_) {
    auto box = std::make_shared<View>(content_->frame().inset(-0, -0));
    // Copied before the content's frame is moved to the box's origin; the size sets the box and
    // the close button's position.
    Rect f = content_->frame();
    Rect sb = Screen::bounds();
    box->setFrame(Rect((sb.width() - f.width()) / 2, (sb.height() - f.height()) / 2, f.width(), f.height()));
    box->setBackgroundColor(backgroundColor);
    box->layer().cornerRadius = 6;
    content_->setFrame(Rect(0, 0, f.width(), f.height()));
    box->addSubview(content_);
    if (showsCloseButton) {
      auto close = std::make_shared<Button>(Rect(f.width() - 30, 0, 30, 30));
      close->setTitle_forState("×", ControlStateNormal);
      close->setTitleColor_forState(Color::gray(), ControlStateNormal);
      close->addTarget_action_forControlEvents(nullptr, [](Control&, unsigned) { ModalPopupView::shared().hide(true); },
                                               ControlEventTouchUpInside);
      box->addSubview(close);
    }
    w->addSubview(box);
  }
  w->setHidden(false);
  window_ = w;
  notifyScreenChanged();
}

// Detaches the content from the box before the window goes, so a caller that still holds the view
// can place it elsewhere. Does nothing when no pop-up is showing.
void ModalPopupView::hide(bool) {
  if (!window_) return;
  auto keep = window_;
  window_.reset();
  if (content_) content_->removeFromSuperview();
  content_.reset();
  notifyScreenChanged();
}

PopTipView::PopTipView(const std::string& m) : message(m) { setOpaque(false); }

PopTipView::PopTipView(std::shared_ptr<View> content) : contentView(std::move(content)) { setOpaque(false); }

// Sizes the tip to its content, places it under the target and flips it above when it would pass
// the container's bottom. A 100 by 17 text gives a tip of 120 by 41: 10 at each side, 8 above the
// bubble, and 8 inside it above and below. The tip must be owned by a shared_ptr, because the
// container is given one.
void PopTipView::presentPointingAtView_inView_animated(View* target, View* container, bool) {
  if (!container) return;
  Size s;
  if (contentView) {
    s = contentView->frame().size;
  } else {
    TextStyle st;
    st.font = Font::systemFontOfSize(14);
    s = measureText(message, st, 200);
  }
  // The target may sit in another part of the view tree, so its bounds are converted to the
  // container's coordinates. Without a target, an empty rectangle at the top centre stands in.
  Rect t = target ? target->convertRect_toView(target->bounds(), container) : Rect(container->bounds().midX(), 0, 0, 0);
  double w = s.width + 20, h = s.height + 16 + 8;
  // Keeps 4 points from the sides: in a 320-wide container a 120-wide tip for a target centred at
  // 300 wants x = 240 and gets 196. The inner max matters for a tip wider than the container,
  // since std::clamp requires the lower bound not to exceed the upper.
  double x = std::clamp(t.midX() - w / 2, 4.0, std::max(4.0, container->bounds().width() - w - 4));
  double y = t.maxY();
  if (y + h > container->bounds().height()) y = t.minY() - h;
  setFrame(Rect(x, y, w, h));
  if (contentView) {
    contentView->setFrame(Rect(10, 16, s.width, s.height));
    if (contentView->superview() != this) addSubview(contentView);
  }
  container->addSubview(shared_from_this());
}

void PopTipView::dismissAnimated(bool) {
  // Holds the tip through onDismiss, since leaving the container may release its last owner. The
  // callback runs on each call, whether or not the tip was in a view.
  auto keep = weak_from_this().lock();
  removeFromSuperview();
  if (onDismiss) onDismiss(*this);
}

void PopTipView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  Rect b = bounds();
  // The top 8 points stay unpainted; the offsets here and in the presenting method have to agree.
  Rect bubble(0, 8, b.width(), b.height() - 8);
  ctx->setFillColor(bubbleColor);
  ctx->beginPath();
  ctx->addRoundedRect(bubble, cornerRadius);
  ctx->fillPath();
  if (borderColor.a > 0) {
    ctx->setStrokeColor(borderColor);
    ctx->setLineWidth(1);
    ctx->beginPath();
    // Inset by half the line width, so the one-point border falls inside the bubble instead of
    // being cut at the view's edge.
    ctx->addRoundedRect(bubble.inset(0.5, 0.5), cornerRadius);
    ctx->strokePath();
  }
  if (contentView) return;
  TextStyle st;
  // Must match the font used for measuring, or the text would no longer fit the frame computed
  // from it.
  st.font = Font::systemFontOfSize(14);
  st.color = textColor;
  ctx->drawText(message, Rect(10, 16, b.width() - 20, 0), st);
}

}  // namespace platform::ui
