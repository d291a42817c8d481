// The scenes of the getting-in screens: "Startup" ("startup" the guide,
// "StartImagePageView" a guide page, "KQWStartViewController" the start
// screen) and, in "Main_iPhone", "KQWWendrelLoginViewController",
// "KQWPhoneBindViewController" and "KQWSocialShareViewController".
// `leaveGuide` performs the guide pages' segue to the start screen.
#pragma once

#include <functional>

#include "platform/ui/view_controller.h"

void KQWRegisterGetInStoryboards(std::function<void(platform::ui::StoryboardSegue&)> leaveGuide);
