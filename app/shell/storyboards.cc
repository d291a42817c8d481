/*
 * Registers the application's screens and the segues between them: first those of the other
 * modules, then the sign-in host and its push to the main screen. The part defined here only
 * stores factories, and the controllers are built when a scene is instantiated or a segue is
 * followed. It has to run before a scene is asked for by name.
 */
#include "app/shell/storyboards.h"

#include "app/ViewControllers/TaskViewController/kqw_task_channel.h"
#include "app/marking/kqw_mark_do_task_view_controller.h"
#include "app/screens/getin/kqw_getin_storyboards.h"
#include "app/screens/user/kqw_user_storyboards.h"
#include "app/shell/kqw_main_view_controller.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;

namespace app::shell {

void registerApplicationStoryboards() {
  KQWRegisterTaskStoryboards();
  KQWInstallMarkTaskScreens();
  KQWRegisterUserStoryboards();
  // The guide's pages leave for the start screen, shown over the guide.
  KQWRegisterGetInStoryboards([](ui::StoryboardSegue& segue) {
    ui::ViewController* source = segue.sourceViewController();
    ui::ViewController* guide = source ? source->parentViewController() : nullptr;
    // The source is one page inside the guide, so its parent does the presenting. perform only
    // hides the source and lays out the destination, so without this call nothing would be shown.
    if (guide && segue.destinationViewController())
      guide->presentViewController_animated_completion(segue.destinationViewController(), false);
    KQWStartPageViewToMainViewSegue::perform(segue);
  });
  // "mainbase": the sign-in host in a navigation controller; signing in
  // pushes the main screen.
  ui::SegueDefinition signedIn;
  signedIn.identifier = "wendrelLoginSegue";
  signedIn.kind = ui::SegueKind::push;
  signedIn.destination = []() -> std::shared_ptr<ui::ViewController> {
    auto main = std::make_shared<KQWMainViewController>();
    // Added to each main screen as it is made, since that controller is built here in code and not
    // from a storyboard scene.
    ui::SegueDefinition phonebind;
    phonebind.identifier = "phonebind";
    phonebind.kind = ui::SegueKind::push;
    phonebind.destination = [] {
      auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
      return board ? board->instantiateViewControllerWithIdentifier("KQWPhoneBindViewController") : nullptr;
    };
    main->addSegue(phonebind);
    return main;
  };
  ui::Storyboard::registerSegueDefinition("Main_iPhone", "KQWWendrelLoginViewController", signedIn);
  // The return type is spelled out because the body returns both nullptr and a navigation
  // controller. A missing board or host gives null instead of an empty navigation controller.
  ui::Storyboard::registerScene("Main_iPhone", "mainbase", []() -> std::shared_ptr<ui::ViewController> {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    auto host = board ? board->instantiateViewControllerWithIdentifier("KQWWendrelLoginViewController") : nullptr;
    if (!host) return nullptr;
    // The screens are laid out below an opaque bar.
    auto nav = std::make_shared<ui::NavigationController>(host);
    nav->navigationBar()->translucent = false;
    return nav;
  });
}

}  // namespace app::shell
