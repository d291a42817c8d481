// Notifications of the view system on the default notification centre,
// under the platform's names.
#pragma once

#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo keys: frames as "{{x, y}, {w, h}}" texts, the duration in seconds.
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

inline constexpr const char* ApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

// The on-screen keyboard: shown while a text field or text view is the first
// responder (it stays up when the role moves from one to another). Its
// height is what it really covers: 216 points on the phone; 0 in a window
// on a display, where a person types on the computer's keyboard and no
// keyboard is drawn (the notifications still come, with a frame of height
// 0 at the bottom, so screens that move their content by it stay put).
class Keyboard {
 public:
  static bool isVisible();
  // Its frame on screen (its height at the bottom) while visible.
  static Rect frame();
  static double height();
  // The height of the keyboard drawn over the screen (216 until set).
  static void setHeight(double points);
  // Called by the text inputs.
  static void textInputBegan();
  static void textInputEnded();
  // Down, without notifications (the inputs of a test are gone).
  static void resetForTesting();
};

inline constexpr const char* DeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

enum class DeviceOrientation {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 3,
  landscapeRight = 4,
  faceUp = 5,
  faceDown = 6,
};

// How the device is held. The orientation notification is posted (no
// object) only while some caller generates notifications; the calls nest.
class DeviceMotion {
 public:
  static DeviceOrientation orientation();
  static void beginGeneratingDeviceOrientationNotifications();
  static void endGeneratingDeviceOrientationNotifications();
  static bool isGeneratingDeviceOrientationNotifications();
  // The user turns the device (tests). Unknown until the first turn.
  static void setOrientation(DeviceOrientation o);
  static void resetForTesting();
};

// Reads a "{{x, y}, {w, h}}" text (as the keyboard's userInfo carries).
Rect rectFromString(const std::string& s);
Rect keyboardFrameFromUserInfo(const foundation::Value& userInfo);

}  // namespace platform::ui
