// The camera screen with a guide over the preview: a thin green frame in the
// proportions of a portrait photo and, turned a quarter, a one-line hint of
// what to photograph. The guide fades in 2.2 s after the view has loaded;
// the camera's shutter hides it and the review bar's first button (retake)
// shows it again. The photo components create it, set the hint and present
// it with the camera as source. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/pickers/image_picker_controller.h"

class CustomCamera : public platform::ui::ImagePickerController {
 public:
  ~CustomCamera() override;

  const std::string& descHint() const { return descHint_; }
  // Shown by the guide built at the next load of the view.
  void setDescHint(std::string hint) { descHint_ = std::move(hint); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // Touch endings on the screen are ignored.
  void touchesEnded_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  // Builds the guide (invisible), installs it as the camera overlay and
  // schedules its fade-in.
  void addBounds();
  // Gives the camera buttons of `screen` the hide and show actions.
  void addSomeElements(platform::ui::ViewController& screen);
  void hideOverlay();
  void showOverlay();
  // Depth first, the view itself first: the first view of that class name.
  static platform::ui::View* findView_withName(platform::ui::View* view, const std::string& className);
  // Walks the tree: every "PLCameraButton" (from system version 7 on also
  // every "CAMShutterButton") gets hideOverlay for touch-up-inside.
  void printSubView(platform::ui::View* view);

  // The guide's height for the device: its screen height less 54, less 20
  // more from system version 7 on.
  static double guideHeight();

 private:
  void attach(platform::ui::View* view, bool show);
  std::string descHint_;
};
