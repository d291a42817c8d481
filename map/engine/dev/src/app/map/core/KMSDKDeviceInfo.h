// Facts about the device and the application that the map kit puts into
// every map request and uses to choose image and data variants. Class
// operations only; any thread (they read the device profile, the main
// screen and the main bundle).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

class KMSDKDeviceInfo {
 public:
  // Device kinds of detectModel and detectDevice.
  enum Kind : int {
    kUnknown = 0,
    kSimulator = 1,
    kIPod1 = 2,
    kIPod2 = 3,
    kIPod3 = 4,
    kIPod4 = 5,
    kIPhone1G = 6,
    kIPhone3G = 7,
    kIPhone3GS = 8,
    kIPhone4 = 9,
    kIPad = 10,
  };

  // The hardware model ("hw.machine", for example "iPhone7,2").
  static std::string platform();
  // By the exact hardware model; 1 for the simulator's "i386"/"x86_64".
  static int detectModel();
  // By the device's model name first ("iPhone Simulator", "iPad", "iPod
  // touch"), else by the hardware model.
  static int detectDevice();
  static bool isIPodTouch();  // detectDevice 2 or 10
  static bool isOS4();        // an "iPod4," or "iPhone4," model
  static bool isEmulator();   // detectModel 1
  static std::string returnDeviceName(bool simulatorAs4G);

  // The screen's native scale plus 0.5 when the screen answers one, else its
  // scale, else 1.0. Every "high-resolution screen" choice of the kit is a
  // value above 1.0.
  static double retinaScreenScale();
  // Pixels per point: the whole part of retinaScreenScale, at least one.
  static int pixelScale() { return std::max(1, static_cast<int>(retinaScreenScale())); }

  static std::string getSystemVersion();
  // The main screen's current mode in pixels.
  struct Size {
    double width = 0, height = 0;
  };
  static Size getScreenSize();
  // The bundle file "channel" as UTF-8 without CR and LF; "faild" when it is
  // missing or empty.
  static std::string getChannelID();
  // Today in the local calendar as year x 10000 + month x 100 + day.
  static int getSystemTime();
  // "%f" of the milliseconds since 1970.
  static std::string getSystemTimeStamp();
  static std::string getBundleID();
};
