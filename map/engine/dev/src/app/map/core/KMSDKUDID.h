// The map kit's persistent device identifier: 32 lowercase hex characters
// kept in the keychain item "kestuMapSDKUUID" (generic password, no access
// group), sent as the "cuid" of every map request. Class operations only;
// any thread (the keychain serialises its own access).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class KMSDKUDID {
 public:
  static constexpr const char* kKeychainIdentifier = "kestuMapSDKUUID";

  // The class operation named like the class (C++ reserves that name for
  // constructors). The stored identifier; on first use made from the vendor id (or, on
  // systems before 6.0, the MAC address and bundle id) and stored.
  static std::string KMSDKUDID_();
  // MD5 of the UTF-8 bytes as 32 lowercase hex characters; nullopt for an
  // empty text.
  static std::optional<std::string> stringFromMD5(const std::string& text);
  // stringFromMD5 of the MAC address followed by the bundle id.
  static std::string uniqueGlobalDeviceIdentifier();
  // "en0"'s link-level address as "%02X:%02X:...", nullopt (with a console
  // line) when it cannot be read.
  static std::optional<std::string> macaddress();
  static std::string getSystemTimeStamp();

  // The numbers below 100 mixed into an identifier made without a usable
  // vendor id (a random source unless a test installs its own; empty
  // restores it).
  static void setRandomForTesting(std::function<uint32_t()> random);
};
