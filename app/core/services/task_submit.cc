#include "app/core/services/task_submit.h"

#include "app/core/io_util.h"
#include "app/core/services/service_tokens.h"
#include "app/core/util/strings.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"

using platform::foundation::FileManager;
using platform::foundation::Value;

namespace FQTaskSubmit {

namespace {

Value parseArray(const std::string& text) {
  auto parsed = platform::foundation::parseJson(text);
  if (!parsed.ok() || !parsed.value.isArray()) return Value::array();
  return std::move(parsed.value);
}

// The name sent for the kinds that carry "files".
const char* fileKindName(int32_t uiType) {
  switch (uiType) {
    case 0: return "GPSPhotoUrlList";
    case 8: return "VideoUrlList";
    case 10: return "PhotoUrlList";
    case 11: return "ShootUploadUrlList";
    default: return nullptr;
  }
}

}  // namespace

Value inputObject(const FQSubmitInput& input) {
  Value object = Value::dict({{"extra", input.extraDesc},
                              {"content", input.detail},
                              {"name", input.name},
                              {"complete_time", FQServiceToken::millisecondsText(input.completeDate)}});
  if (const char* name = fileKindName(input.uiType)) {
    object.set("name", name);
    const char* key = input.uiType == 8 ? "video" : "photo";
    Value files = Value::array();
    for (const Value& element : parseArray(input.detail)) {
      const std::string url = element[key].stringValue();
      files.append(Value::dict({{"url", url}, {"name", NSString_QW::getFileNameFromUrl(url)}}));
    }
    object.set("files", files);
  }
  return object;
}

Value submitBody(int32_t taskServerId, double completeDate, const std::vector<FQSubmitInput>& inputs,
                 double now) {
  const std::string taskId = std::to_string(taskServerId);
  const std::string completeTime = FQServiceToken::millisecondsText(completeDate);
  const std::string time = FQServiceToken::secondsText(now);
  Value list = Value::array();
  for (const auto& input : inputs) list.append(inputObject(input));
  return Value::dict({{"task_id", taskId},
                      {"complete_time", completeTime},
                      {"time", time},
                      {"token", FQServiceToken::submitToken(taskId, completeTime, time)},
                      {"input_list", list}});
}

namespace {
// The server's URL names the file after its last "_"; only its base name is
// used, so a "/" or ".." left in it cannot reach outside the media folder.
std::string mediaName(const std::string& url) {
  std::string name = NSString_QW::getFileNameFromPath(NSString_QW::getFileNameFromUrl(url));
  return name == "." || name == ".." ? std::string() : name;
}
}  // namespace

std::string mediaPath(const std::string& folder, const std::string& url) {
  std::string name = mediaName(url);
  if (name.empty()) return std::string();
  return FileManager::safeJoin(platform::foundation::Sandbox::cachesDir() + folder, name)
      .value_or(std::string());
}

int deleteLocalMedia(const std::vector<FQSubmitInput>& inputs) {
  int deleted = 0;
  for (const auto& input : inputs) {
    const char* key = nullptr;
    bool (*remove)(const std::string&) = nullptr;
    switch (input.uiType) {
      case 0: case 10: case 11: key = "photo"; remove = IOUtil::delImageWithName; break;
      case 8: key = "video"; remove = IOUtil::delVideoWithName; break;
      case 9: key = "audio"; remove = IOUtil::delAudioWithName; break;
      default: continue;
    }
    for (const Value& element : parseArray(input.detail)) {
      const Value& url = element[key];
      if (!url.isString() || url.string().empty()) continue;
      const std::string name = mediaName(url.string());
      if (!name.empty() && remove(name)) ++deleted;
    }
  }
  return deleted;
}

}  // namespace FQTaskSubmit
