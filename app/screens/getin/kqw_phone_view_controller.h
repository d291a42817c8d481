// Phone binding: the number, an SMS code asked for with a countdown that
// survives leaving the screen (user default "SMS-INTERVAL"), and the
// confirmation; a bound number is only shown. Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/core/web_service.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"

class KQWPhoneViewController : public KQWViewController, public TaskManageDelegate {
 public:
  ~KQWPhoneViewController() override;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void tap();
  bool isValidPhone() const;
  bool isValidVeri() const;
  void tfEdit();
  void verify();
  void confirm();
  // One countdown tick.
  void showLabel();
  void succ();
  void completeWithState_andData(int32_t state, const std::any& data) override;

  platform::ui::TextField* tfPhone() const { return tfPhone_.get(); }
  platform::ui::TextField* tfVerid() const { return tfVerid_.get(); }
  platform::ui::Button* btnVerid() const { return btnVerid_.get(); }
  platform::ui::Button* btnConfirm() const { return btnConfirm_.get(); }
  platform::ui::View* viewContent() const { return viewContent_.get(); }
  int timeLeft() const { return timeLeft_; }
  // The running countdown timer, or null.
  const std::shared_ptr<platform::foundation::Timer>& timer() const { return timer_; }

 private:
  std::shared_ptr<TaskManageDelegate> asDelegate();
  // The one countdown timer: a new one replaces a running one; it holds the
  // screen weakly.
  void startTimer();
  void stopTimer();

  std::shared_ptr<platform::ui::TextField> tfPhone_, tfVerid_;
  std::shared_ptr<platform::ui::Button> btnVerid_, btnConfirm_;
  std::shared_ptr<platform::ui::View> viewContent_;
  std::shared_ptr<platform::ui::Label> lbText_;
  int timeLeft_ = 0;
  std::shared_ptr<platform::foundation::Timer> timer_;
  std::string tel_;
  int netState_ = 0;
};
