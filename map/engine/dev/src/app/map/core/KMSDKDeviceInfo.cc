/*
 * Answers questions about the device, its screen, the clock and the bundle, asking the platform
 * again on each call and caching nothing. Two device tests stand side by side: detectModel goes by
 * the exact hardware string, detectDevice by the model name first, so they can differ for one
 * device. isEmulator rests on the first, isIPodTouch and returnDeviceName on the second.
 */
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"

#include <cstdio>
#include <ctime>

#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/ui/window.h"

namespace {
namespace pd = platform::device;
namespace pf = platform::foundation;

struct ModelKind {
  const char* model;
  int kind;
};
// Row order matters: detectDevice scans the first four rows alone, so the iPhones must stay on
// top.
constexpr ModelKind kModels[] = {
    {"iPhone1,1", KMSDKDeviceInfo::kIPhone1G}, {"iPhone1,2", KMSDKDeviceInfo::kIPhone3G},
    {"iPhone2,1", KMSDKDeviceInfo::kIPhone3GS}, {"iPhone3,1", KMSDKDeviceInfo::kIPhone4},
    {"iPod1,1", KMSDKDeviceInfo::kIPod1},       {"iPod2,1", KMSDKDeviceInfo::kIPod2},
    {"iPod3,1", KMSDKDeviceInfo::kIPod3},       {"iPod4,1", KMSDKDeviceInfo::kIPod4},
    {"iPad1,1", KMSDKDeviceInfo::kIPad},
};
}  // namespace

std::string KMSDKDeviceInfo::platform() { return pd::DeviceProfile::current().machine; }

int KMSDKDeviceInfo::detectModel() {
  const std::string m = platform();
  for (const ModelKind& k : kModels)
    if (m == k.model) return k.kind;
  if (m == "i386" || m == "x86_64") return kSimulator;
  return kUnknown;
}

int KMSDKDeviceInfo::detectDevice() {
  const std::string name = pd::DeviceProfile::current().model;
  if (name == "iPhone Simulator") return kSimulator;
  if (name == "iPad") return kIPad;
  // All iPod generations become kIPod1 here: an "iPod4,1" is 5 to detectModel but 2 to this
  // method.
  if (name == "iPod Touch" || name == "iPod touch" || name == "iPod") return kIPod1;
  const std::string m = platform();
  for (int i = 0; i < 4; ++i)
    if (m == kModels[i].model) return kModels[i].kind;
  return kUnknown;
}

bool KMSDKDeviceInfo::isIPodTouch() {
  const int d = detectDevice();
  return d == kIPod1 || d == kIPad;
}

bool KMSDKDeviceInfo::isOS4() {
  const std::string m = platform();
  return m.find("iPod4,") != std::string::npos || m.find("iPhone4,") != std::string::npos;
}

bool KMSDKDeviceInfo::isEmulator() { return detectModel() == kSimulator; }

std::string KMSDKDeviceInfo::returnDeviceName(bool simulatorAs4G) {
  switch (detectDevice()) {
    case kSimulator:
      return simulatorAs4G ? "iPhone 4G" : "iPhone Simulator";
    case kIPod1:
      return "iPod Touch";
    case kIPhone1G:
      return "iPhone";
    case kIPhone3G:
      return "iPhone 3G";
    default:
      return "Unknown";
  }
}

double KMSDKDeviceInfo::retinaScreenScale() {
  // The added half turns pixelScale's truncation into rounding: a native scale of 2.608 gives
  // 3.108 and so 3, where truncation alone would give 2.
  if (auto native = platform::ui::Screen::nativeScale()) return *native + 0.5;
  const double s = platform::ui::Screen::scale();
  return s > 0 ? s : 1.0;
}

std::string KMSDKDeviceInfo::getSystemVersion() { return pd::DeviceProfile::current().systemVersion; }

KMSDKDeviceInfo::Size KMSDKDeviceInfo::getScreenSize() {
  const platform::ui::Rect b = platform::ui::Screen::bounds();
  // Uses the plain scale, since the half added by retinaScreenScale would inflate the size: 375 x
  // 667 points at 2 are 750 x 1334 pixels.
  const double s = platform::ui::Screen::scale();
  return Size{b.width() * s, b.height() * s};
}

std::string KMSDKDeviceInfo::getChannelID() {
  const std::string folder = pf::Bundle::main()->bundlePath();
  auto text = pf::FileManager::contentsAtPath(folder + "/channel");
  std::string channel;
  // Line breaks are dropped wherever they stand, so a file holding nothing else counts as empty.
  if (text)
    for (char c : *text)
      if (c != '\r' && c != '\n') channel += c;
  return channel.empty() ? "faild" : channel;
}

int KMSDKDeviceInfo::getSystemTime() {
  const std::time_t now = static_cast<std::time_t>(pf::nowEpochSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: for 9 March 2024 they are 124 and 2, giving
  // 20240000 + 300 + 9 = 20240309.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

std::string KMSDKDeviceInfo::getSystemTimeStamp() {
  char text[64];
  // The text carries six decimals: 1700000000.25 seconds become "1700000000250.000000".
  std::snprintf(text, sizeof text, "%f", pf::nowEpochSeconds() * 1000.0);
  return text;
}

std::string KMSDKDeviceInfo::getBundleID() { return pf::Bundle::main()->bundleIdentifier(); }
