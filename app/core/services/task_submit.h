// The submit request's body and the deletion of a submitted task's local
// media, on the answers as plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// One answer as the submit reads it.
struct FQSubmitInput {
  int32_t uiType = 0;      // FQInputKind
  std::string name;
  std::string detail;      // for file kinds: JSON array, URLs written by the upload
  std::string extraDesc;   // {"page":..,"index":..,"name":".."}
  double completeDate = 0; // seconds since 1970
};

namespace FQTaskSubmit {

// {"task_id", "complete_time" (ms), "time" (whole seconds), "token",
// "input_list"}; now: seconds since 1970.
platform::foundation::Value submitBody(int32_t taskServerId, double completeDate,
                                       const std::vector<FQSubmitInput>& inputs, double now);

// One "input_list" object.
platform::foundation::Value inputObject(const FQSubmitInput& input);

// Deletes the local photo (kinds 0, 10, 11), video (8) and audio (9) files
// named by the URLs of the answers. Only the URL's base name is used, and
// only files inside the Caches folders "photo", "video" and "audio" are
// removed. Answers the number of files deleted.
int deleteLocalMedia(const std::vector<FQSubmitInput>& inputs);

// The file of that name in the media folder ("photo", "video", "audio"), or
// "" when the name cannot stand for a file inside it.
std::string mediaPath(const std::string& folder, const std::string& url);

}  // namespace FQTaskSubmit
