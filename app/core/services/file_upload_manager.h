// The task files' upload step of a submission: sends the task's local files
// in batches (at most 16 files, a file over 3,000,000 bytes closing its
// batch, 300-second time-out), writes the URLs the server returns into the
// answers, and hands the written answers to the submit step; any failure
// reaches the screen's delegate once as state 1 with no data.
//
// One upload runs at a time; one started while another runs waits in line
// and starts when the running one has been handed over or has failed.
//
// Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/web_service.h"

class FQTask;

// One answer of the task, as the upload step reads and writes it: its kind
// (FQInputKind) and its detail text (for the file kinds, a JSON array of
// dictionaries whose "photo" holds the local path before the upload).
struct FileUploadAnswer {
  int32_t uiType = 0;
  std::string detail;
};

class FileUploadManager : public std::enable_shared_from_this<FileUploadManager> {
 public:
  using Answers = std::vector<FileUploadAnswer>;
  // Receives the answers with their URLs written (same order and size as
  // given) and sends the submit; it tells the delegate itself.
  using Submit = std::function<void(Answers answers)>;

  static std::shared_ptr<FileUploadManager> sharedFileUploadManager();

  // The kinds whose answers hold files: 0, 7, 8, 9, 10, 11.
  static bool isFileKind(int32_t uiType);
  // The local paths of the answers' files in order: the "photo" of every
  // element of each file-kind answer's detail array.
  static std::vector<std::string> collectFilePaths(const Answers& answers);

  // Starts (or queues) the upload of paths for answers; returns at once.
  void uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
      std::vector<std::string> paths, Answers answers, Submit submit,
      std::shared_ptr<TaskManageDelegate> delegate);

  // The same for a task: works on a copy of it (FQTask::copyInstance), so the
  // caller's answers keep their local paths, and submits the copy.
  void uploadBatchFile_andTask_WithDelegate_andTaskManagerDelegate(
      std::vector<std::string> paths, const std::shared_ptr<FQTask>& task,
      std::shared_ptr<WebService> service, std::shared_ptr<TaskManageDelegate> delegate);

  // Sends the next batch, or ends the upload step.
  void uploadFile();
  // The next batch; advances fileIndex.
  std::vector<std::string> getCurrentFilePaths();

  bool isUploading() const { return uploading_; }
  size_t waitingUploads() const { return waiting_.size(); }

  // Writes the uploaded files (array of {"name", "url"}) into one detail
  // text. Answers false when a matched entry has an empty "url"; adds the
  // number of matched elements to *matches.
  static bool writeBackUrls(std::string& detail, const platform::foundation::Value& uploaded,
                            size_t* matches);

  FileUploadManager() = default;
  FileUploadManager(const FileUploadManager&) = delete;
  FileUploadManager& operator=(const FileUploadManager&) = delete;

 private:
  struct Job {
    std::vector<std::string> paths;
    Answers answers;
    Submit submit;
    std::shared_ptr<TaskManageDelegate> delegate;
  };

  void begin(Job job);
  void replyStep(const std::optional<std::string>& reply, size_t batchSize);
  void fail();
  void finishJob();

  std::vector<std::string> filePathArray_;
  int32_t fileIndex_ = 0;
  bool isValid_ = true;
  std::shared_ptr<TaskManageDelegate> taskManger_;
  Answers answers_;
  Submit submit_;
  bool uploading_ = false;
  std::deque<Job> waiting_;
};
