#include "app/core/services/upload_file_service.h"

#include <cassert>

#include "app/core/services/upload_request.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/run_loop.h"

using platform::foundation::Value;

std::shared_ptr<UploadFileService> UploadFileService::sharedFileUploadService() {
  static std::shared_ptr<UploadFileService> instance = std::make_shared<UploadFileService>();
  return instance;
}

void UploadFileService::uploadBatchFile_WithDelegate(const Value& files,
                                                     std::shared_ptr<MarkManageDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  if (files.count() == 0) {
    // Nothing to send: no state is needed, so no need to wait either.
    if (delegate) delegate->completeMarkWithState_andData(kReportState, std::any(Value::dictionary()));
    return;
  }
  if (uploading_ || !waiting_.empty()) {
    waiting_.push_back({files.copy(), std::move(delegate)});
    return;
  }
  begin(files, std::move(delegate));
}

void UploadFileService::begin(const Value& files, std::shared_ptr<MarkManageDelegate> delegate) {
  uploading_ = true;
  filePathArray_ = files.copy();
  fileUploadDic_ = Value::dictionary();
  isValid_ = true;
  taskManger_ = std::move(delegate);
  fileIndex_ = 0;
  tryTimes_ = 1;
  uploadFile();
}

Value UploadFileService::getCurrentFilePaths() {
  Value batch = Value::array();
  uint64_t total = 0;
  const auto count = static_cast<int32_t>(filePathArray_.count());
  // At the end of the first pass the second one starts from the top.
  auto endOfFirstPass = [&] {
    if (tryTimes_ == 1 && fileIndex_ >= count) {
      fileIndex_ = 0;
      tryTimes_ = 2;
      return true;
    }
    return false;
  };
  while (fileIndex_ < count && tryTimes_ <= 2) {
    const Value& entry = filePathArray_[static_cast<size_t>(fileIndex_)];
    const std::string path = entry["filePath"].stringValue();
    const std::string name = entry["fileName"].stringValue();
    if (fileUploadDic_.contains(name)) {
      ++fileIndex_;
      if (endOfFirstPass() && batch.count() > 0) break;
      continue;
    }
    const uint64_t size = FQUploadRequest::fileSize(path);
    total += size;
    batch.append(Value::dict({{"name", name}, {"path", path}}));
    ++fileIndex_;
    FQUploadRequest::logPath(path);
    if (endOfFirstPass()) break;
    if (batch.count() >= FQUploadRequest::kMaxFilesPerBatch || size > FQUploadRequest::kLargeFileBytes)
      break;
  }
  FQUploadRequest::logBatch(batch.count(), total);
  return batch;
}

void UploadFileService::uploadFile() {
  Value batch = getCurrentFilePaths();
  if (batch.count() == 0) {
    report();
    return;
  }
  Value files = Value::dictionary();
  for (const Value& entry : batch) files.set(entry["name"].stringValue(), entry["path"].stringValue());
  auto self = shared_from_this();
  FQUploadRequest::send(files, [self](const std::optional<std::string>& reply) { self->replyStep(reply); });
}

void UploadFileService::replyStep(const std::optional<std::string>& reply) {
  auto checked = FQUploadRequest::checkReply(reply);
  isValid_ = checked.has_value();
  if (isValid_) {
    for (const Value& entry : FQUploadRequest::uploadedFiles(*checked)) {
      const std::string url = entry["url"].stringValue();
      if (url.empty() || url.find("http") == std::string::npos) continue;
      fileUploadDic_.set(entry["name"].stringValue(), url);
    }
  }
  isValid_ = true;
  uploadFile();
}

void UploadFileService::report() {
  auto delegate = std::move(taskManger_);
  Value result = fileUploadDic_;
  uploading_ = false;
  if (delegate) delegate->completeMarkWithState_andData(kReportState, std::any(result));
  startWaiting();
}

void UploadFileService::startWaiting() {
  if (uploading_ || waiting_.empty()) return;
  Waiting next = std::move(waiting_.front());
  waiting_.pop_front();
  begin(next.files, std::move(next.delegate));
}
