// The device profile: the facts of the phone the application believes it
// runs on, and the sources that stand in for its hardware.
//
// The profile is read once, on first use (and again on reload()), from
// "Library/device-profile.json" in the sandbox; fields it leaves out come
// from "device-profile.json" in the main bundle, and fields missing there
// from built-in defaults. Tests set it
// directly. Every operation is thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::device {

enum class InterfaceIdiom { phone, pad };
enum class NetworkType { none, wifi, cellular };

// "none", "wifi", "cellular"; parseNetworkType answers nullopt for other text.
const char* networkTypeName(NetworkType type);
std::optional<NetworkType> parseNetworkType(const std::string& text);

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// One network interface ("en0" is Wi-Fi, "pdp_ip0" cellular).
struct NetworkInterface {
  std::string name;
  std::string macAddress;              // "aa:bb:cc:dd:ee:ff", "" for none
  std::vector<std::string> ipv4;       // dotted addresses
  std::vector<std::string> ipv6;
  bool operator==(const NetworkInterface&) const = default;
};

struct Carrier {
  std::string carrierName;        // "中国移动"
  std::string mobileCountryCode;  // "460"
  std::string mobileNetworkCode;  // "00"
  std::string isoCountryCode;     // "cn"
  bool allowsVOIP = true;
  bool operator==(const Carrier&) const = default;
};

// A fixed position, or a track file replayed by the location service.
struct PositionSource {
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
  double horizontalAccuracy = 10;
  double verticalAccuracy = 10;
  double course = -1;
  double speed = -1;
  double heading = 0;
  std::string trackFile;  // absolute path; "" for the fixed point
  bool operator==(const PositionSource&) const = default;
};

// A WAV file, or a generated tone when `file` is empty.
struct MicrophoneSource {
  std::string file;
  double toneHz = 440;
  double amplitude = 0.5;  // 0..1
  bool operator==(const MicrophoneSource&) const = default;
};

// The record permission before the application asks: "undetermined",
// "granted", "denied".
enum class RecordPermissionState { undetermined, granted, denied };
// The location authorisation before the application asks: "notDetermined",
// "restricted", "denied", "authorizedAlways", "authorizedWhenInUse" (in the
// location service's order).
enum class LocationAuthorization {
  notDetermined,
  restricted,
  denied,
  authorizedAlways,
  authorizedWhenInUse
};

// How a remote-notification registration is answered: with a device token
// (answer "token"), or with an error (answer "error").
struct RemoteNotifications {
  bool answerToken = true;
  // The token as lowercase hex text, two digits a byte.
  std::string token = "feed000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d";
  std::string errorDomain = "NSCocoaErrorDomain";
  int64_t errorCode = 3010;
  std::string errorDescription = "remote notifications are not supported";
  bool operator==(const RemoteNotifications&) const = default;
};

struct DeviceProfile {
  // Identity.
  std::string name = "fernquill";       // the user's name for the device
  std::string model = "iPhone";
  std::string localizedModel = "iPhone";
  std::string machine = "iPhone6,1";    // hardware identifier (an iPhone 5s)
  std::string systemName = "iPhone OS";
  std::string systemVersion = "9.3";
  InterfaceIdiom interfaceIdiom = InterfaceIdiom::phone;
  // The vendor id: a UUID text kept for the installation. Empty in a profile
  // means "make one and keep it in the sandbox" (see vendorIdentifier()).
  std::string vendorId;
  // False for a device that answers no vendor id at all (older systems).
  bool vendorIdAvailable = true;
  // The device identifier that the maker's applications share (40 lowercase
  // hex digits). Empty means "make one and keep it for the user" (see
  // sharedDeviceIdentifier()).
  std::string sharedDeviceId;

  // Main screen.
  Rect screenBounds{0, 0, 320, 568};  // points
  double scale = 2;
  // The panel's own scale; 0 or less for a screen that does not answer it.
  double nativeScale = 2;

  // Network.
  NetworkType networkType = NetworkType::wifi;
  std::string radioAccessTechnology = "CTRadioAccessTechnologyLTE";
  std::vector<NetworkInterface> interfaces{
      {"lo0", "", {"127.0.0.1"}, {"::1"}},
      {"en0", "02:00:00:00:00:00", {"192.168.1.23"}, {"fe80::1c2b:3a4d:5e6f:7081"}},
  };
  std::optional<Carrier> carrier = Carrier{"中国移动", "460", "00", "cn", true};

  // Hardware that the platform stands in for. Paths are absolute once loaded
  // (relative paths in a file are taken from that file's folder).
  bool cameraAvailable = true;
  bool frontCameraAvailable = true;
  bool canSendText = true;  // SMS
  bool canSendMail = true;
  std::string photoLibraryPath;  // folder of images served by the photo picker
  std::string cameraSource;      // image file the camera "takes"
  std::string cameraMovieSource; // video file the camera "records" (movies)
  MicrophoneSource microphoneSource;
  PositionSource positionSource{39.9087, 116.3975, 44, 10, 10, -1, -1, 0, ""};

  // Microphone and the record permission: the state before the
  // application asks, and what the user answers when asked.
  bool microphoneAvailable = true;  // false: recorders record silence
  RecordPermissionState recordPermission = RecordPermissionState::undetermined;
  bool userGrantsRecordPermission = true;

  // Location: the authorisation before the application asks and what the
  // user answers (the kind asked for, or denied), the device-wide services
  // switch, the compass, whether the device can locate itself at all, the
  // magnetic declination (true minus magnetic, degrees east), the accuracy
  // reported with headings (degrees), and whether a track replays in a loop.
  LocationAuthorization locationAuthorization = LocationAuthorization::notDetermined;
  bool userAllowsLocation = true;
  bool locationServicesEnabled = true;
  bool headingAvailable = true;
  bool positionAvailable = true;
  double magneticDeclination = 0;
  double headingAccuracy = 10;
  bool loopTrack = false;

  // Remote-notification registration.
  RemoteNotifications remoteNotifications;

  // Disk; a negative value means "measure the sandbox's file system".
  int64_t freeDiskBytes = -1;
  int64_t totalDiskBytes = -1;

  bool operator==(const DeviceProfile&) const = default;

  // ---- The process's profile.

  // A copy of the current profile (loaded on first use).
  static DeviceProfile current();
  // Replaces the profile. Network observers hear of a changed network type.
  static void setCurrent(const DeviceProfile& profile);
  // Changes fields of the current profile in place, atomically:
  //   DeviceProfile::update([](DeviceProfile& p) { p.scale = 3; });
  // `change` runs with the profile locked and must not call DeviceProfile.
  static void update(const std::function<void(DeviceProfile&)>& change);
  // Reads the profile files again (after a test or tool rewrote them).
  static void reload();
  // Counts reload() and setCurrent() calls. A service keeping state that
  // starts from the profile (an answered permission) starts it again from
  // the profile when this changes: a new profile is a new device.
  static uint64_t generation();
  // Where the bundle's "device-profile.json" is looked for: this folder when
  // set ("" unsets), else the main bundle's folder.
  static void setBundlePath(const std::string& folder);

  // Reads a profile from JSON text over `base` (fields it lacks keep base's
  // values). Relative paths are resolved against `folder`. nullopt with
  // *error set when the text is not a JSON object or a field has the wrong
  // type.
  static std::optional<DeviceProfile> fromJson(const std::string& text, const DeviceProfile& base,
                                               const std::string& folder, std::string* error);
  // The profile as pretty JSON, readable by fromJson.
  std::string toJson() const;

  // ---- Answers derived from the profile.

  // The vendor id: the profile's, else the one kept in
  // "Library/device-vendor-id" of the sandbox (made on first use).
  static std::string vendorIdentifier();
  // The identifier shared by every application of the user on this machine:
  // the profile's, else the one kept in sharedDeviceFolder()/"shared-device-id"
  // (made on first use; the folder 0700, the file 0600). The folder must be
  // the user's alone (no link, the user's own, writable by no one else) and
  // the file is read only as a regular file of the user's, never through a
  // link; without such a folder the id lasts for this run only.
  static std::string sharedDeviceIdentifier();
  // FQ_DEVICE_HOME, else $XDG_DATA_HOME/fernquill-device, else
  // $HOME/.local/share/fernquill-device, each only when absolute; "" when
  // none is; or what setSharedDeviceFolder set ("" restores that default).
  // Outside any one application's sandbox.
  static std::string sharedDeviceFolder();
  static void setSharedDeviceFolder(const std::string& folder);
  // The six bytes of an interface's MAC address ("aa:bb:cc:dd:ee:ff" in the
  // profile); nullopt when the interface or its address is missing or bad.
  static std::optional<std::array<uint8_t, 6>> hardwareAddress(const std::string& interfaceName);
  // The system version read as a float: "8.1.2" gives 8.1, "10.0.1" 10.0.
  static float systemVersionNumber();
  // The interface of that name, or nullopt.
  static std::optional<NetworkInterface> interfaceNamed(const std::string& name);
  // Free and total bytes of the sandbox's file system (statvfs) unless the
  // profile fixes them; -1 when they cannot be measured.
  static int64_t freeDiskSpace();
  static int64_t totalDiskSpace();

  // ---- Network type changes (reachability follows these).

  // Sets the network type; observers hear of it when it changes.
  static void setNetworkType(NetworkType type);
  // The current profile's network type, without copying the profile.
  static NetworkType currentNetworkType();
  using NetworkObserver = std::function<void(NetworkType)>;
  // Observers are called on the thread that changed the type, after the
  // change, outside any lock. Answers a token for removeNetworkObserver.
  static int addNetworkObserver(NetworkObserver observer);
  static void removeNetworkObserver(int token);

  // Problems met while loading the files (bad JSON, wrong types); the
  // profile then keeps the lower layer's values.
  static std::vector<std::string> loadProblems();
};

}  // namespace platform::device
