/*
 * Uploads the files named in a job's answers, writes the returned URLs into those answers and
 * hands them to submit. One job runs at a time; later ones wait in waiting_ in order of arrival.
 * begin loads the job into the members, uploadFile sends a batch, and replyStep checks the reply
 * and calls uploadFile again until no path is left. A failure ends the job through fail, which
 * tells the delegate. Both endings call finishJob and then start the next waiting job.
 */
#include "app/core/services/file_upload_manager.h"

#include <algorithm>
#include <cassert>

#include "app/core/services/upload_request.h"
#include "app/core/util/strings.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"

using platform::foundation::Value;

namespace {

// Invalid JSON and valid JSON that is not an array, such as "{}", both give nothing.
std::optional<Value> parseArray(const std::string& text) {
  auto parsed = platform::foundation::parseJson(text);
  if (!parsed.ok() || !parsed.value.isArray()) return std::nullopt;
  return std::move(parsed.value);
}

std::string lower(std::string text) {
  // std::tolower is undefined for negative values, so bytes of non-ASCII names must arrive as
  // unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::shared_ptr<FileUploadManager> FileUploadManager::sharedFileUploadManager() {
  static std::shared_ptr<FileUploadManager> instance = std::make_shared<FileUploadManager>();
  return instance;
}

// The path collection, the write-back and the final check all use this test and must agree. 7 and
// 11 are included, 6 and 12 are not.
bool FileUploadManager::isFileKind(int32_t uiType) {
  return uiType == 0 || (uiType >= 7 && uiType <= 11);
}

std::vector<std::string> FileUploadManager::collectFilePaths(const Answers& answers) {
  std::vector<std::string> paths;
  for (const auto& answer : answers) {
    if (!isFileKind(answer.uiType)) continue;
    auto list = parseArray(answer.detail);
    if (!list) continue;
    for (const Value& element : *list) {
      const Value& photo = element["photo"];
      if (photo.isString() && !photo.string().empty()) paths.push_back(photo.string());
    }
  }
  return paths;
}

void FileUploadManager::uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
    std::vector<std::string> paths, Answers answers, Submit submit,
    std::shared_ptr<TaskManageDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  Job job{std::move(paths), std::move(answers), std::move(submit), std::move(delegate)};
  // A job can be waiting while none is uploading, namely during the hand-over between two jobs. A
  // call made then, for example from submit, must queue behind it.
  if (uploading_ || !waiting_.empty()) {
    waiting_.push_back(std::move(job));
    return;
  }
  begin(std::move(job));
}

void FileUploadManager::begin(Job job) {
  uploading_ = true;
  filePathArray_ = std::move(job.paths);
  isValid_ = true;
  taskManger_ = std::move(job.delegate);
  fileIndex_ = 0;
  answers_ = std::move(job.answers);
  submit_ = std::move(job.submit);
  uploadFile();
}

// Takes the next paths and advances fileIndex_ past them; an empty result means all are taken. A
// large file still joins the current batch but closes it: small, large, small gives two batches,
// the first with two files.
std::vector<std::string> FileUploadManager::getCurrentFilePaths() {
  std::vector<std::string> batch;
  uint64_t total = 0;
  while (fileIndex_ < static_cast<int32_t>(filePathArray_.size())) {
    const std::string& path = filePathArray_[static_cast<size_t>(fileIndex_)];
    batch.push_back(path);
    ++fileIndex_;
    FQUploadRequest::logPath(path);
    const uint64_t size = FQUploadRequest::fileSize(path);
    total += size;
    if (batch.size() >= FQUploadRequest::kMaxFilesPerBatch || size > FQUploadRequest::kLargeFileBytes)
      break;
  }
  FQUploadRequest::logBatch(batch.size(), total);
  return batch;
}

void FileUploadManager::uploadFile() {
  std::vector<std::string> batch = getCurrentFilePaths();
  if (!batch.empty()) {
    Value files = Value::dictionary();
    // The form names run file, file2, file3.
    for (size_t i = 0; i < batch.size(); ++i)
      files.set(i == 0 ? std::string("file") : "file" + std::to_string(i + 1), batch[i]);
    auto self = shared_from_this();
    const size_t count = batch.size();
    FQUploadRequest::send(files, [self, count](const std::optional<std::string>& reply) {
      self->replyStep(reply, count);
    });
    return;
  }
  if (!isValid_) {
    fail();
    return;
  }
  // A file answer needs "http" somewhere in its detail, so one left at "[]" fails the job.
  for (const auto& answer : answers_) {
    if (isFileKind(answer.uiType) && answer.detail.find("http") == std::string::npos) {
      fail();
      return;
    }
  }
  // Both are moved out first because finishJob clears them. The job is closed before submit runs,
  // so that submit can start another upload.
  Submit submit = std::move(submit_);
  Answers answers = std::move(answers_);
  finishJob();
  if (submit) submit(std::move(answers));
  // The next waiting upload starts after the hand-over.
  if (!uploading_ && !waiting_.empty()) {
    // The job leaves the queue before begin, which can finish at once when it has no paths and
    // then look at the queue itself.
    Job next = std::move(waiting_.front());
    waiting_.pop_front();
    begin(std::move(next));
  }
}

// Gives false only when a matching entry has no URL, and detail is then unchanged. A detail that
// is not an array is left alone and counts as fine.
bool FileUploadManager::writeBackUrls(std::string& detail, const Value& uploaded, size_t* matches) {
  auto list = parseArray(detail);
  if (!list) return true;
  Value written = Value::array();
  for (const Value& element : *list) {
    Value copy = element.copy();
    const std::string photo = element["photo"].stringValue();
    const std::string name = NSString_QW::getFileNameFromPath(photo);
    const Value* found = nullptr;
    if (!photo.empty()) {
      for (const Value& entry : uploaded) {
        if (entry["name"].stringValue() == name) {
          found = &entry;
          break;
        }
      }
    }
    if (!found) {
      written.append(copy);
      continue;
    }
    const std::string url = (*found)["url"].stringValue();
    if (url.empty()) return false;
    const std::string lowered = lower(name);
    // "clip.MOV" is matched in lower case: its URL goes to "video" and "file", and "photo" is
    // removed. Other names, apart from wav, keep "photo" with the URL in place of the local path.
    if (lowered.find("mov") != std::string::npos) {
      copy.set("video", url);
      copy.remove("photo");
    } else if (lowered.find("wav") != std::string::npos) {
      copy.set("audio", url);
      copy.remove("photo");
    } else {
      copy.set("photo", url);
    }
    copy.set("file", url);
    ++*matches;
    written.append(copy);
  }
  detail = QWJSONString::QWJSONString(written).value_or(detail);
  return true;
}

void FileUploadManager::replyStep(const std::optional<std::string>& reply, size_t batchSize) {
  auto checked = FQUploadRequest::checkReply(reply);
  if (!checked) isValid_ = false;
  if (!isValid_) {
    fail();
    return;
  }
  const Value uploaded = FQUploadRequest::uploadedFiles(*checked);
  // Counted over all answers for this one reply. With 3 files sent and 2 elements matched, the job
  // fails instead of going on.
  size_t matches = 0;
  for (auto& answer : answers_) {
    if (!isFileKind(answer.uiType)) continue;
    if (!writeBackUrls(answer.detail, uploaded, &matches)) {
      fail();
      return;
    }
  }
  if (matches == batchSize)
    uploadFile();
  else
    fail();
}

void FileUploadManager::fail() {
  // Copied because finishJob resets the member. The delegate hears the failure after the job is
  // closed, so it can begin a new upload from its callback.
  auto delegate = taskManger_;
  finishJob();
  if (delegate) delegate->completeWithState_andData(TaskManageStateFailure, std::any());
  if (!uploading_ && !waiting_.empty()) {
    Job next = std::move(waiting_.front());
    waiting_.pop_front();
    begin(std::move(next));
  }
}

// The paths, the index and isValid_ are left as they are; begin sets them anew.
void FileUploadManager::finishJob() {
  uploading_ = false;
  taskManger_.reset();
  answers_.clear();
  submit_ = nullptr;
}
