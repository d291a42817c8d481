// The push kit's small services: its configuration ("KPushConfig.plist" in
// the bundle), its settings file (Documents/settings.plist), the statistics
// switch, first-launch detection, time, MD5, reachability and the device
// ids; the device id item; the gzip compressor and the class table that
// lends the statistics its encoders. Class operations; any thread.
//
// Configuration: the file holds "KPUSH_CHANNEL"; "API_KEY", "KPUSH_HOST",
// "PRODUCTION_MODE" and "DEBUG" come from the settings KPUSH_API_KEY (a
// secret), KPUSH_HOST, KPUSH_PRODUCTION_MODE and KPUSH_DEBUG while the file
// exists. The settings file is made from it without "API_KEY"; one lock
// covers every read-modify-write of it. "access_token" and "ksuss" are kept
// in the keychain instead.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class KPushUtility {
 public:
  static bool isEmptyString(const std::optional<std::string>& text) { return !text || text->empty(); }
  static bool isDebugMode();
  static int getProductionMode();
  // A configuration value of the bundle's "<file>.plist"; null when the file
  // or the key is missing.
  static platform::foundation::Value getBundlePlist_attribute(const std::string& file, const std::string& key);
  // A value of Documents/"<file>.plist" as text; none when file or key is missing.
  static std::optional<std::string> getPlist_attribute(const std::string& file, const std::string& key);
  // Sets the key to the text (none: ""); a missing file is not created.
  static bool setPlist_attribute_withValue(const std::string& file, const std::string& key,
                                           const std::optional<std::string>& value);
  // Makes Documents/"<file>.plist" from the bundle's configuration when missing.
  static void copyPlistToDocuments(const std::string& file);
  static bool isFirstLaunch();
  static void enableStats();
  static void disableStats();
  static bool isEnableStats();
  static bool isWIFIEnabled();
  static bool is3GEnabled();
  static int64_t timeIntervalSince1970();
  // Local clock time in whole seconds (UTC plus the zone's offset).
  static int64_t getCurrentSenconds();
  static std::string md5(const std::string& text);
  static std::string GetOpenUDID();
  static std::string GetUniqueDeviceID();
  // The path of Documents/"<file>.plist".
  static std::string documentsPlistPath(const std::string& file);
  // Debug-mode line on the console.
  static void debugLog(const std::string& line);
};

class KPushKestuUDID {
 public:
  // The device id item "ruzozeriduzid", in the one form both kits keep.
  static std::string value();
};

// gzip (RFC 1952) over one zlib deflate stream.
class GzipCompressor {
 public:
  static std::unique_ptr<GzipCompressor> compressor();
  // Gzip bytes of the data; none for empty input or a failed stream.
  static std::optional<platform::foundation::Bytes> compressData(const platform::foundation::Bytes& data);

  GzipCompressor() = default;
  ~GzipCompressor() { closeStream(); }
  GzipCompressor(const GzipCompressor&) = delete;
  GzipCompressor& operator=(const GzipCompressor&) = delete;

  void setupStream();
  void closeStream();
  bool streamReady() const { return streamReady_; }
  std::optional<platform::foundation::Bytes> compressBytes_length_shouldFinish(const uint8_t* bytes, size_t length,
                                                                               bool shouldFinish);

 private:
  bool streamReady_ = false;
  z_stream zStream_{};
};

// The application's facilities lent to the push statistics.
class KPushClass {
 public:
  // Standard Base64 of bytes.
  static std::function<std::string(const platform::foundation::Bytes&)> Base64();
  static std::function<std::optional<platform::foundation::Bytes>(const platform::foundation::Bytes&)>
  GzipCompressor();
  // The device identifier the maker's applications share.
  static std::function<std::string()> OpenUDID();
};
