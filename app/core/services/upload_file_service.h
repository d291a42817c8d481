// The marking answers' file upload queue: sends the local answer files of one
// page in batches (at most 16 files, a file over 3,000,000 bytes closing its
// batch), then walks the list once more and sends again each file that has no
// URL yet, and reports once: completeMarkWithState_andData with state 3 and a
// Value dictionary file name -> URL of every file the server stored.
//
// One upload runs at a time; an upload started while another runs waits in
// line and starts when the running one has reported.
//
// Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "app/core/managers.h"
#include "platform/foundation/value.h"

class UploadFileService : public std::enable_shared_from_this<UploadFileService> {
 public:
  static constexpr int32_t kReportState = 3;

  static std::shared_ptr<UploadFileService> sharedFileUploadService();

  // files: array of {"filePath": local path, "fileName": name unique within
  // the page, used as the part's field name}. An empty list reports (an empty
  // dictionary) before this returns.
  void uploadBatchFile_WithDelegate(const platform::foundation::Value& files,
                                    std::shared_ptr<MarkManageDelegate> delegate);

  // Sends the next batch of the running upload, or reports its end.
  void uploadFile();
  // The next batch: array of {"name", "path"}; advances the index and the pass.
  platform::foundation::Value getCurrentFilePaths();

  bool isUploading() const { return uploading_; }
  size_t waitingUploads() const { return waiting_.size(); }

  UploadFileService() = default;
  UploadFileService(const UploadFileService&) = delete;
  UploadFileService& operator=(const UploadFileService&) = delete;

 private:
  struct Waiting {
    platform::foundation::Value files;
    std::shared_ptr<MarkManageDelegate> delegate;
  };

  void begin(const platform::foundation::Value& files, std::shared_ptr<MarkManageDelegate> delegate);
  void replyStep(const std::optional<std::string>& reply);
  void report();
  void startWaiting();

  platform::foundation::Value filePathArray_ = platform::foundation::Value::array();
  platform::foundation::Value fileUploadDic_ = platform::foundation::Value::dictionary();
  int32_t fileIndex_ = 0;
  int32_t tryTimes_ = 1;
  bool isValid_ = true;
  std::shared_ptr<MarkManageDelegate> taskManger_;
  bool uploading_ = false;
  std::deque<Waiting> waiting_;
};
