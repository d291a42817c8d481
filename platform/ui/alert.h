// Alerts, action sheets and the progress display, as objects a test can
// read and "click". Shown alerts are drawn in a window of the alert level.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace platform::ui {

class AlertView;
class ActionSheet;

enum class AlertViewStyle { defaultStyle, secureTextInput, plainTextInput, loginAndPasswordInput };

// A delegate that goes away is taken off every alert that names it.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate();
  virtual void alertView_clickedButtonAtIndex(AlertView& a, long index) {}
  virtual void alertView_willDismissWithButtonIndex(AlertView& a, long index) {}
  virtual void alertView_didDismissWithButtonIndex(AlertView& a, long index) {}
  virtual void willPresentAlertView(AlertView& a) {}
  virtual void didPresentAlertView(AlertView& a) {}
};

// The alert view. Button indexes: the cancel button first (0) when there is
// one, then the other buttons in order.
class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
            std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);
  ~AlertView();
  AlertView(const AlertView&) = delete;
  AlertView& operator=(const AlertView&) = delete;
  std::string title, message;
  // Not owned; null once the delegate is destroyed.
  AlertViewDelegate* delegate = nullptr;
  // Called with the button index after the delegate (the block form).
  std::function<void(AlertView&, long)> onClick;
  int tag = 0;
  AlertViewStyle alertViewStyle = AlertViewStyle::defaultStyle;
  // How the message lines are aligned (the title stays centred).
  TextAlignment messageAlignment = TextAlignment::center;

  long addButtonWithTitle(const std::string& t);
  long numberOfButtons() const { return long(buttons_.size()); }
  std::string buttonTitleAtIndex(long i) const;
  long cancelButtonIndex() const { return cancel_; }
  long firstOtherButtonIndex() const;
  // Text fields of the input styles (0 and 1), made on first use.
  TextField* textFieldAtIndex(long i);

  // Shows it (kept alive while visible). Later alerts queue above.
  void show();
  bool isVisible() const { return visible_; }
  // What a tap on a button does: clicked, will dismiss, hide, did dismiss.
  void clickButtonAtIndex(long index);
  // Dismissal by code: will/did dismiss (no click).
  void dismissWithClickedButtonIndex_animated(long index, bool animated);

  // Visible alerts, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
  static std::shared_ptr<AlertView> topAlert();

 private:
  void hide();
  std::vector<std::string> buttons_;
  long cancel_ = -1;
  bool visible_ = false;
  std::shared_ptr<TextField> fields_[2];
  std::shared_ptr<Window> window_;
};

// A delegate that goes away is taken off every sheet that names it.
class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate();
  virtual void actionSheet_clickedButtonAtIndex(ActionSheet& s, long index) {}
  virtual void actionSheet_willDismissWithButtonIndex(ActionSheet& s, long index) {}
  virtual void actionSheet_didDismissWithButtonIndex(ActionSheet& s, long index) {}
  virtual void actionSheetCancel(ActionSheet& s) {}
};

// The action sheet. Indexes: destructive button first when there is one,
// then the others, then the cancel button last.
class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
 public:
  ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
              std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
  ~ActionSheet();
  ActionSheet(const ActionSheet&) = delete;
  ActionSheet& operator=(const ActionSheet&) = delete;
  std::string title;
  // Not owned; null once the delegate is destroyed.
  ActionSheetDelegate* delegate = nullptr;
  std::function<void(ActionSheet&, long)> onClick;
  int tag = 0;
  long addButtonWithTitle(const std::string& t);
  long numberOfButtons() const { return long(buttons_.size()); }
  std::string buttonTitleAtIndex(long i) const;
  long cancelButtonIndex() const { return cancel_; }
  void setCancelButtonIndex(long i) { cancel_ = i; }
  long destructiveButtonIndex() const { return destructive_; }
  long firstOtherButtonIndex() const;
  void showInView(View* view);
  bool isVisible() const { return visible_; }
  void clickButtonAtIndex(long index);
  void dismissWithClickedButtonIndex_animated(long index, bool animated);
  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

 private:
  void hide();
  std::vector<std::string> buttons_;
  long cancel_ = -1, destructive_ = -1;
  bool visible_ = false;
  std::shared_ptr<Window> window_;
};

enum class ProgressHUDMode { indeterminate, determinate, annularDeterminate, customView, text };

// The progress display: a rounded dark box with an optional spinner or
// image and a caption, added over a view.
class ProgressHUD : public View {
 public:
  explicit ProgressHUD(const Rect& frame);
  // Makes one over `view`, adds it and shows it.
  static std::shared_ptr<ProgressHUD> showHUDAddedTo_animated(View* view, bool animated);
  // Hides the topmost one over `view`; false when there is none.
  static bool hideHUDForView_animated(View* view, bool animated);
  static ProgressHUD* HUDForView(View* view);

  ProgressHUDMode mode = ProgressHUDMode::indeterminate;
  std::string labelText;
  std::string detailsLabelText;
  std::shared_ptr<View> customView;
  double progress = 0;
  bool removeFromSuperViewOnHide = true;
  std::function<void()> completionBlock;
  void show(bool animated);
  void hide(bool animated);
  // Hides after `delay` seconds of the clock.
  void hide_afterDelay(bool animated, double delay);
  bool isShown() const { return shown_; }
  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  bool keepsDrawnContent() const override { return false; }

 private:
  bool shown_ = false;
  std::shared_ptr<foundation::Timer> timer_;
  std::shared_ptr<Label> label_, details_;
};

enum class ProgressDisplayKind { none, status, success, error };

// The application's shared progress display, in a window of its own above
// the screens (touches pass through): a text with a spinner until replaced
// or dismissed, or a success or error text that hides by itself after
// displayDurationForString seconds of the clock.
class ProgressDisplay {
 public:
  static void showWithStatus(const std::string& status);
  static void showSuccessWithStatus(const std::string& status);
  static void showErrorWithStatus(const std::string& status);
  static void dismiss();
  static bool isVisible();
  static ProgressDisplayKind kind();
  // The text shown ("" when hidden).
  static std::string status();
  // 0.5 s plus 0.06 s a character, between 1.5 and 5 s.
  static double displayDurationForString(const std::string& status);
  // The display's view while visible, or null.
  static ProgressHUD* hud();
};

// The modal pop-up view: one shared instance that dims the screen and shows
// a content view in the middle, with an optional close button.
class ModalPopupView {
 public:
  static ModalPopupView& shared();
  Color backgroundColor = Color::whiteColor();
  bool showsCloseButton = true;
  void showWithContentView(std::shared_ptr<View> content);
  void hide(bool animated);
  bool isShowing() const { return window_ != nullptr; }
  View* contentView() const { return content_.get(); }
  Window* window() const { return window_.get(); }

 private:
  std::shared_ptr<Window> window_;
  std::shared_ptr<View> content_;
};

// A pop-up tip: a small bubble with a text pointing at a view; taps dismiss.
class PopTipView : public View {
 public:
  explicit PopTipView(const std::string& message);
  // A tip holding a view in place of a message: the view keeps its size and
  // takes its own touches; touches on the tip around it dismiss the tip.
  explicit PopTipView(std::shared_ptr<View> content);
  std::string message;
  std::shared_ptr<View> contentView;
  Color bubbleColor = Color::white(0.15, 0.9);
  Color textColor = Color::whiteColor();
  Color borderColor = Color::clear();
  double cornerRadius = 6;
  // False: a tap on the tip leaves it up (its owner dismisses it).
  bool dismissesOnTap = true;
  std::function<void(PopTipView&)> onDismiss;
  // Shows the tip in `container` below (or above) `target`.
  void presentPointingAtView_inView_animated(View* target, View* container, bool animated);
  void dismissAnimated(bool animated);
  void touchesEnded_withEvent(const TouchSet&, const Event&) override {
    if (dismissesOnTap) dismissAnimated(true);
  }
  void drawRect(const Rect& rect) override;
  bool keepsDrawnContent() const override { return false; }
};

}  // namespace platform::ui
