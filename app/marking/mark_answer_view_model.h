// A marking page's answers: uploads the page's answer files that have no URL
// yet, writes the returned URLs into the questions' answer records, and
// builds the page's answer object (question id -> {"tip", "type",
// "answer"}) that the submit call sends as JSON text.
//
// Each upload reports to the screen and the page that started it, also when
// the upload service queues it behind an earlier one. Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "app/core/managers.h"
#include "app/marking/mark_models.h"
#include "platform/foundation/value.h"

class MarkAnswerViewModel : public MarkManageDelegate {
 public:
  static std::shared_ptr<MarkAnswerViewModel> sharedMarkTaskManager();

  // Uploads the page's files without "url"; the delegate later hears state 3
  // with {"result": 1} when every file item of the page has a URL, else
  // {"result": 0}.
  void uploadFileWithDelegate_andWithMarkPage(MarkManageDelegatePtr delegate, std::shared_ptr<CMarkPage> page);
  // The file items of the page's picture and audio answers that have no "url".
  static platform::foundation::Value getAllFilePathFromAnswerWithPage(const CMarkPage& page);
  // State 3 from the upload service for the latest upload (ctlUploadDelegate,
  // markPage); other states are ignored.
  void completeMarkWithState_andData(int32_t state, const std::any& data) override;
  // Gives each file item without "url" the URL of its "fileName"; false when
  // some item found none.
  static bool updateMarkPage_AnswerWithFileDic(CMarkPage& page, const platform::foundation::Value& fileDic);

  static platform::foundation::Value constructAnswerWithPage(const CMarkPage& page);
  static platform::foundation::Value getAnswerWithQuestion(const CMarkQuestion& question);
  static platform::foundation::Value getSingleTypeAnswerWithQuestion(const CMarkQuestion& question);
  static platform::foundation::Value getTextTypeAnswerWithQuestion(const CMarkQuestion& question);
  static platform::foundation::Value getFileTypeAnswerWithQuestion(const CMarkQuestion& question);
  // "" without files, else the JSON text of [{"id": 1.., "name", "url"}].
  static std::string getFilesJsonAnswerWithContent(const std::string& content);

  // The latest upload's screen and page.
  MarkManageDelegatePtr ctlUploadDelegate;
  std::shared_ptr<CMarkPage> markPage;

  // The end of one upload: URLs written into page, delegate told.
  static void finishUpload(const std::shared_ptr<CMarkPage>& page, const MarkManageDelegatePtr& delegate,
                           const std::any& data);
};

// The file items of a file question's answer content (an empty list when
// the content is empty or not a JSON array).
platform::foundation::Value MarkAnswerFileItems(const CMarkQuestion& question);
// Whether the question keeps files (audio or picture).
bool MarkIsFileQuestion(const CMarkQuestion& question);
