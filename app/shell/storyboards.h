// The application's storyboards "Main_iPhone" (scene "mainbase": the main
// screen in a navigation controller) and "Startup" (scene "startup").
// The phone-binding screen of "phonebind" is the scene
// "KQWPhoneBindViewController" of "Main_iPhone" once one is registered.
#pragma once

namespace app::shell {

void registerApplicationStoryboards();

}  // namespace app::shell
