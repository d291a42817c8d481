// The device UID of the account kit: the MD5 of the Wi-Fi interface's
// hardware address (or of a fixed seed word), kept in Library/pexo/uid.dat.
// Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

class PexoUIDManager {
 public:
  static std::shared_ptr<PexoUIDManager> sharedInstance();

  // The UID file's text, else a new UID written to it (a failed write is
  // made again next time); percent-escaped; "" when none.
  std::string readUIDValue();
  // The hardware address of "en0" as 12 upper-case hex digits, or nothing.
  std::optional<std::string> getMACAddress();
  std::string getUIDFilePath();
  std::string createSourceUID();
  static std::string md5(const std::string& text);
};
