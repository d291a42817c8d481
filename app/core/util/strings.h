// Small text, date and JSON helpers of the application (the URL encoder it
// shares with the kits is kits/common/NSString_UrlEncode.h). Stateless; every
// function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "platform/ui/color.h"

namespace NSString_MD5 {
// 32 lower-case hex digits of the MD5 of the UTF-8 bytes; nothing for "".
std::optional<std::string> MD5Hash(std::string_view text);
}

namespace QWJSONString {
// Pretty JSON of an array or dictionary; nothing when the value holds
// something that is not JSON (data, dates) or is not a container.
std::optional<std::string> QWJSONString(const platform::foundation::Value& container);
// The text escaped for use between the quotes of a JSON string (quotes not added).
std::string QWJSONString(std::string_view text);
inline std::string QWJSONString(const std::string& text) { return QWJSONString(std::string_view(text)); }
inline std::string QWJSONString(const char* text) { return QWJSONString(std::string_view(text)); }
}  // namespace QWJSONString

// Dates in the application's fixed formats, in the local time zone.
namespace NSDate_QW {
std::string toStandardYYYYMMDD(platform::foundation::Date date);  // yyyy-MM-dd
std::string toStandardful(platform::foundation::Date date);       // yyyy-MM-dd HH:mm:ss
std::string toFielName(platform::foundation::Date date);          // yyyy-MM-dd-HH-mm-ss-SSS
int toIntFormate(platform::foundation::Date date);                // yyyyMMdd as a number
}  // namespace NSDate_QW

namespace NSString_QW {
// "yyyy-MM-dd HH:mm:ss" read in the local zone; nothing when it does not match.
std::optional<platform::foundation::Date> toStandardDate(std::string_view text);
// The text after the last "/" (the whole text when there is none).
std::string getFileNameFromPath(std::string_view path);
// The text after the last "_"; without one logs "Not a url string" (ERROR)
// and answers the text itself.
std::string getFileNameFromUrl(std::string_view url);
// "#RRGGBB" / "0XRRGGBB" (case and surrounding white space ignored); nothing
// for an empty text, the clear colour for any other form.
std::optional<platform::ui::Color> getColor(std::string_view text);
// True when the whole text is one decimal integer (surrounding white space allowed).
bool isPureInt(std::string_view text);
}  // namespace NSString_QW

class DateHelper {
 public:
  // Now (platform clock) as "yyyy/MM/dd HH:mm:ss.SSS".
  static std::string getDateString();
  // Now as "yyyy-MM-dd-HH-mm-ss-SSS".
  static std::string getDateStringForFileName();
  static std::string getDateStringWithFormat(std::string_view format);
  static std::string getDateStringWithFormat_forDate(std::string_view format,
                                                     platform::foundation::Date date);
};
