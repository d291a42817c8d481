// The screen where a signed-in account without a user name chooses one: the
// account line, one field of at most 25 characters, a hint line that doubles
// as the error line, and a confirm button that calls the login service.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOScreenSupport.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

class PEXOFillUnameViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
 public:
  static constexpr size_t kMaxLength = 25;
  PEXOFillUnameViewController() = default;
  ~PEXOFillUnameViewController() override;

  std::shared_ptr<PEXOLoginModel> model;
  platform::ui::Label* labelLoginUserName() const { return labelLoginUserName_.get(); }
  platform::ui::Label* labelErrCode() const { return labelErrCode_.get(); }
  platform::ui::TextField* txtUserName() const { return txtUserName_.get(); }
  platform::ui::Button* regBtn() const { return regBtn_.get(); }
  bool isInputErr() const { return isInputErr_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void btnFillUnameClick();
  void doneBack();
  void dismissKeyboard();
  void makeErrCode(const std::string& text);
  void setRegEnable(bool enable);
  void startAnimating();
  void stopAnimating();

  bool textField_shouldChangeCharactersInRange_replacementString(platform::ui::TextField& f,
                                                                 platform::ui::TextRange r,
                                                                 const std::string& s) override;
  void textFieldDidEndEditing(platform::ui::TextField& f) override;
  bool textFieldShouldReturn(platform::ui::TextField& f) override;

 private:
  void initView();
  std::shared_ptr<PEXOScreenSupport::PEXONavBar> navBar_;
  std::shared_ptr<platform::ui::ScrollView> scroView_;
  std::shared_ptr<platform::ui::Label> labelLoginUserName_, labelErrCode_, labelUser_;
  std::shared_ptr<platform::ui::ImageView> imageErrCode_, userNameImgView_, loadingImage_;
  std::shared_ptr<platform::ui::View> userView_, btnRegView_;
  std::shared_ptr<platform::ui::TextField> txtUserName_;
  std::shared_ptr<platform::ui::Button> regBtn_;
  bool isInputErr_ = false;
};
