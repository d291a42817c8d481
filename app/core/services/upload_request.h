// What the two upload singletons share: one multipart request to the upload
// URL with "time" and "token", the 300-second time-out, the reply test of an
// upload batch and the batch limits. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/fq_http_api.h"
#include "platform/foundation/value.h"

namespace FQUploadRequest {

inline constexpr int kMaxFilesPerBatch = 16;
// A file larger than this closes its batch.
inline constexpr uint64_t kLargeFileBytes = 3000000;
inline constexpr int32_t kTimeOutSeconds = 300;

// The file's size; 0 when it cannot be read.
uint64_t fileSize(const std::string& path);

// Sends the files (field name -> local path, in order) with "time" and
// "token" and the default parameters. Answers the request object (its
// request as built); the connection keeps it alive until finish has run.
std::shared_ptr<FQHTTPApi> send(const platform::foundation::Value& files, FQHTTPApi::FinishCallback finish);

// The parsed reply (JSON nulls read as empty texts), or nothing for an
// absent or empty reply, one that is not JSON, or one with an error message.
std::optional<platform::foundation::Value> checkReply(const std::optional<std::string>& reply);

// "result"."data" of a checked reply: one {"name", "url"} per stored file
// (an empty array when absent).
platform::foundation::Value uploadedFiles(const platform::foundation::Value& reply);

// The two log lines of a batch.
void logPath(const std::string& path);
void logBatch(size_t count, uint64_t totalSize);

}  // namespace FQUploadRequest
