// Masking of the request and reply lines of the trace log, which is uploaded
// to the server. Values are logged only under names known to be harmless
// (statuses, counts, page numbers, ids of tasks and scenes, error texts);
// every other value is written as kMasked. Bodies that are not JSON are
// logged by their length only.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/json.h"
#include "platform/foundation/value.h"

namespace FQLogMask {

// The text written in place of a value.
inline constexpr const char* kMasked = "******";

// True for a parameter or member name whose value may be logged. Letter case
// and underscores do not count ("task_id" is "taskId").
bool isHarmlessName(std::string_view name);
// A deep copy in which every value that is not under a harmless name is
// masked (nulls and empty texts stay). Texts that hold a JSON object or array
// are masked inside. A value outside a dictionary is masked.
platform::foundation::Value masked(const platform::foundation::Value& value);
// The URL with user and password, query values, path parameters (";k=v") and
// token-like path segments masked.
std::string maskedURL(std::string_view url);
// A form-encoded body ("k=v&k=v") with its values masked by name.
std::string maskedForm(std::string_view body);
// A reply for the log, given its parse: a JSON object or array masked; a
// form-encoded text masked by name; anything else as "<N bytes>".
std::string maskedReply(std::string_view reply, const platform::foundation::JsonResult& parsed);
std::string maskedReply(std::string_view reply);
// A local file path or URL for the log: its folders and name masked, its
// extension kept ("/home/u/Caches/photo/2015-06-01.png" is "******.png").
std::string maskedFilePath(std::string_view path);

}  // namespace FQLogMask
