#include "app/shell/storyboards.h"

#include "app/ViewControllers/TaskViewController/kqw_task_channel.h"
#include "app/shell/kqw_main_view_controller.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;

namespace {

// The first-run screen until the start pages exist: a plain screen that goes
// on to the main screen by itself and marks the start pages as seen when left.
class StartupScreen : public ui::ViewController {
 public:
  void viewDidLoad() override { view()->setBackgroundColor(ui::Color::whiteColor()); }
  void viewDidAppear(bool animated) override {
    ViewController::viewDidAppear(animated);
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    pf::DispatchQueue::mainQueue()->async([weak] {
      auto self = weak.lock();
      ui::Window* window = self ? self->view()->window() : nullptr;
      auto main = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
      if (window && main) window->setRootViewController(main->instantiateViewControllerWithIdentifier("mainbase"));
    });
  }
  void viewWillDisappear(bool animated) override {
    ViewController::viewWillDisappear(animated);
    pf::UserDefaults::standard()->setBool_forKey(true, "EVER-USE");
    pf::UserDefaults::standard()->synchronize();
  }
};

}  // namespace

namespace app::shell {

void registerApplicationStoryboards() {
  KQWRegisterTaskStoryboards();
  {
    ui::Storyboard::registerScene("Main_iPhone", "mainbase", [] {
      auto main = std::make_shared<KQWMainViewController>();
      ui::SegueDefinition phonebind;
      phonebind.identifier = "phonebind";
      phonebind.kind = ui::SegueKind::push;
      phonebind.destination = []() -> std::shared_ptr<ui::ViewController> {
        auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
        if (board && board->hasScene("KQWPhoneBindViewController"))
          return board->instantiateViewControllerWithIdentifier("KQWPhoneBindViewController");
        // The phone-binding screen comes with the user's screens.
        auto plain = std::make_shared<ui::ViewController>();
        plain->setTitle("绑定手机");
        plain->view()->setBackgroundColor(ui::Color::whiteColor());
        return plain;
      };
      main->addSegue(phonebind);
      return std::make_shared<ui::NavigationController>(main);
    });
  }
  {
    ui::Storyboard::registerScene("Startup", "startup", [] { return std::make_shared<StartupScreen>(); }, true);
  }
}

}  // namespace app::shell
