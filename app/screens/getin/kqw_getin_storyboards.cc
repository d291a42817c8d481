/*
 * Registers by name the factories from which the getting-in screens are made, and ties the guide
 * pages to the start screen with a segue. Each controller is built inside its lambda, so
 * registering a scene creates no screen. The names must match those used for lookups, as when
 * KQWStartPageViewController asks its board for "StartImagePageView".
 */
#include "app/screens/getin/kqw_getin_storyboards.h"

#include "app/screens/getin/kqw_phone_view_controller.h"
#include "app/screens/getin/kqw_social_share_view_controller.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/screens/getin/kqw_wendrel_login_view_controller.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;

void KQWRegisterGetInStoryboards(std::function<void(ui::StoryboardSegue&)> leaveGuide) {
  ui::Storyboard::registerScene("Startup", "startup", [] { return std::make_shared<KQWStartPageViewController>(); },
                                true);
  ui::Storyboard::registerScene("Startup", "StartImagePageView",
                                [] { return std::make_shared<KQWStartImagePageViewController>(); });
  ui::Storyboard::registerScene("Startup", "KQWStartViewController",
                                [] { return std::make_shared<KQWStartViewController>(); });
  ui::SegueDefinition leave;
  // KQWStartImagePageViewController::viewDidLoad looks for exactly this identifier and leaves its
  // skip button unwired when the page has no such segue.
  leave.identifier = "KQWStartPageViewToMainViewSegue";
  leave.kind = ui::SegueKind::custom;
  // The board is looked up when this function is called, not at registration; with no board the
  // destination is null.
  leave.destination = [] {
    auto board = ui::Storyboard::storyboardWithName_bundle("Startup");
    return board ? board->instantiateViewControllerWithIdentifier("KQWStartViewController") : nullptr;
  };
  leave.perform = std::move(leaveGuide);
  ui::Storyboard::registerSegueDefinition("Startup", "StartImagePageView", leave);

  ui::Storyboard::registerScene("Main_iPhone", "KQWWendrelLoginViewController",
                                [] { return std::make_shared<KQWWendrelLoginViewController>(); });
  ui::Storyboard::registerScene("Main_iPhone", "KQWPhoneBindViewController",
                                [] { return std::make_shared<KQWPhoneViewController>(); });
  ui::Storyboard::registerScene("Main_iPhone", "KQWSocialShareViewController",
                                [] { return std::make_shared<KQWSocialShareViewController>(); });
}
