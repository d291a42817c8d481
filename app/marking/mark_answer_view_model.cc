/*
 * Uploads the files named in a page's picture and audio answers, writes the returned URLs into
 * those answers, and turns a page's answers into the dictionary to submit. An item without "url"
 * counts as not yet uploaded; finishUpload fills in the URLs and tells the delegate whether all of
 * them arrived. Construct the answers after a successful upload, because constructing only copies
 * the URLs already stored in the content.
 */
#include "app/marking/mark_answer_view_model.h"

#include "app/core/services/upload_file_service.h"
#include "app/core/util/strings.h"
#include "app/marking/web_service_mark_task.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/thread_check.h"

using platform::foundation::Value;

namespace {

// One upload's own report: the screen and page that started it.
class MarkUploadTicket : public MarkManageDelegate {
 public:
  MarkUploadTicket(std::shared_ptr<CMarkPage> page, MarkManageDelegatePtr delegate)
      : page_(std::move(page)), delegate_(std::move(delegate)) {}
  void completeMarkWithState_andData(int32_t state, const std::any& data) override {
    // Reports of other states are dropped here and do not reach the delegate.
    if (state != MarkManageStateUploaded) return;
    MarkAnswerViewModel::finishUpload(page_, delegate_, data);
  }

 private:
  std::shared_ptr<CMarkPage> page_;
  MarkManageDelegatePtr delegate_;
};

std::string contentOf(const CMarkQuestion& q) { return q.answer["content"].stringValue(); }

std::string jsonText(const Value& container) { return QWJSONString::QWJSONString(container).value_or(""); }

// A select_value of 1 marks the chosen or filled-in entry, 0 a choice that was not selected.
Value entry(const std::string& id, const std::string& text, const std::string& type, int value) {
  return Value::dict({{"select_id", id}, {"select_text", text}, {"type", type}, {"select_value", value}});
}

}  // namespace

bool MarkIsFileQuestion(const CMarkQuestion& q) {
  return q.questionType == CMarkQuestionTypePicture || q.questionType == CMarkQuestionTypeAudio;
}

// Empty, unreadable or non-array content gives an empty array, so callers can loop over the result
// without checking.
Value MarkAnswerFileItems(const CMarkQuestion& q) {
  const std::string content = contentOf(q);
  if (content.empty()) return Value::array();
  auto parsed = platform::foundation::parseJson(content);
  return parsed.ok() && parsed.value.isArray() ? parsed.value : Value::array();
}

std::shared_ptr<MarkAnswerViewModel> MarkAnswerViewModel::sharedMarkTaskManager() {
  static std::shared_ptr<MarkAnswerViewModel> instance = std::make_shared<MarkAnswerViewModel>();
  return instance;
}

Value MarkAnswerViewModel::getAllFilePathFromAnswerWithPage(const CMarkPage& page) {
  Value files = Value::array();
  for (const auto& step : page.stepArray)
    for (const auto& q : step) {
      if (!q || !MarkIsFileQuestion(*q) || contentOf(*q).empty()) continue;
      // Skipping items that already have a URL means a repeated upload sends only what is still
      // pending.
      for (const Value& item : MarkAnswerFileItems(*q))
        if (item.isDictionary() && !item.contains("url")) files.append(item);
    }
  return files;
}

void MarkAnswerViewModel::uploadFileWithDelegate_andWithMarkPage(MarkManageDelegatePtr delegate,
                                                                 std::shared_ptr<CMarkPage> page) {
  FQ_DCHECK_MAIN_THREAD();
  // These members hold the latest upload only and serve completeMarkWithState_andData; the ticket
  // below does not depend on them.
  ctlUploadDelegate = delegate;
  markPage = page;
  // Must run before the page is moved into the ticket. A null page gives an empty batch, and
  // finishUpload then reports result 0.
  Value files = page ? getAllFilePathFromAnswerWithPage(*page) : Value::array();
  UploadFileService::sharedFileUploadService()->uploadBatchFile_WithDelegate(
      files, std::make_shared<MarkUploadTicket>(std::move(page), std::move(delegate)));
}

void MarkAnswerViewModel::completeMarkWithState_andData(int32_t state, const std::any& data) {
  if (state != MarkManageStateUploaded) return;
  finishUpload(markPage, ctlUploadDelegate, data);
}

void MarkAnswerViewModel::finishUpload(const std::shared_ptr<CMarkPage>& page, const MarkManageDelegatePtr& delegate,
                                       const std::any& data) {
  // The pointer form of any_cast gives null for another type instead of throwing. An empty
  // dictionary then stands in, so each pending item counts as failed.
  const Value* dic = std::any_cast<Value>(&data);
  const Value fileDic = dic && dic->isDictionary() ? *dic : Value::dictionary();
  platform::foundation::Console::log(jsonText(fileDic));
  const bool ok = page ? updateMarkPage_AnswerWithFileDic(*page, fileDic) : false;
  // The state is Uploaded even when URLs are missing, so the delegate must read "result": 1 for
  // complete, 0 otherwise.
  if (delegate)
    delegate->completeMarkWithState_andData(MarkManageStateUploaded, std::any(Value::dict({{"result", ok ? 1 : 0}})));
}

bool MarkAnswerViewModel::updateMarkPage_AnswerWithFileDic(CMarkPage& page, const Value& fileDic) {
  bool ok = true;
  for (const auto& step : page.stepArray)
    for (const auto& q : step) {
      if (!q || !MarkIsFileQuestion(*q) || contentOf(*q).empty()) continue;
      Value items = Value::array();
      for (const Value& item : MarkAnswerFileItems(*q)) {
        Value copy = item;
        if (copy.isDictionary() && !copy.contains("url")) {
          const Value& url = fileDic[copy["fileName"].stringValue()];
          if (url.isString() && !url.string().empty())
            copy.set("url", url);
          else
            ok = false;
        }
        items.append(std::move(copy));
      }
      q->answer.set("content", jsonText(items));
    }
  return ok;
}

Value MarkAnswerViewModel::constructAnswerWithPage(const CMarkPage& page) {
  Value answers = Value::dictionary();
  for (const auto& step : page.stepArray)
    for (const auto& q : step)
      if (q) answers.set(std::to_string(q->queId), getAnswerWithQuestion(*q));
  return answers;
}

Value MarkAnswerViewModel::getAnswerWithQuestion(const CMarkQuestion& q) {
  switch (q.questionType) {
    case CMarkQuestionTypeSingle: return getSingleTypeAnswerWithQuestion(q);
    case CMarkQuestionTypeAudio:
    case CMarkQuestionTypePicture: return getFileTypeAnswerWithQuestion(q);
    default: return getTextTypeAnswerWithQuestion(q);
  }
}

Value MarkAnswerViewModel::getSingleTypeAnswerWithQuestion(const CMarkQuestion& q) {
  std::string selected, plus;
  const std::string content = contentOf(q);
  if (!content.empty()) {
    auto parsed = platform::foundation::parseJson(content);
    if (parsed.ok() && parsed.value.isDictionary()) {
      // The single-choice view stores the id as a number; it is read as text here to be compared
      // with the choice keys.
      selected = parsed.value["id"].stringValue();
      plus = parsed.value["text"].stringValue();
    }
  }
  Value entries = Value::dictionary();
  if (q.choices.isDictionary())
    for (const auto& [id, choice] : q.choices.dictionaryItems()) {
      const std::string text = choice["content"].stringValue();
      const std::string type = choice["type"].stringValue();
      // Each choice is listed, not just the selected one. If 102 is selected out of 101 and 102,
      // 101 gets value 0 and keeps its own type, while 102 gets value 1. Without readable content
      // nothing matches and the choices get 0.
      if (id != selected) {
        entries.set(id, entry(id, text, type, 0));
      } else if (type == "singleplus") {
        Value e = entry(id, text, "singleplus", 1);
        e.set("plus_text", plus);
        entries.set(id, std::move(e));
      } else {
        entries.set(id, entry(id, text, "single", 1));
      }
    }
  return Value::dict({{"tip", ""}, {"type", "single"}, {"answer", entries}});
}

Value MarkAnswerViewModel::getTextTypeAnswerWithQuestion(const CMarkQuestion& q) {
  std::string text;
  const std::string content = contentOf(q);
  if (!content.empty()) {
    auto parsed = platform::foundation::parseJson(content);
    if (parsed.ok() && parsed.value.isDictionary()) text = parsed.value["content"].stringValue();
  }
  // Joined as text, not added: question 7 gives "701".
  const std::string id = std::to_string(q.queId) + "01";
  return Value::dict({{"tip", ""}, {"type", "text"}, {"answer", Value::dict({{id, entry(id, text, "text", 1)}})}});
}

Value MarkAnswerViewModel::getFileTypeAnswerWithQuestion(const CMarkQuestion& q) {
  const std::string id = std::to_string(q.queId) + "01";
  const std::string type = q.questionType == CMarkQuestionTypePicture ? "app_picture" : "app_audio";
  const std::string files = getFilesJsonAnswerWithContent(contentOf(q));
  // The outer type names the kind of file, while the entry's type stays "text" because its
  // select_text is the JSON text of the file list.
  return Value::dict({{"tip", ""}, {"type", type}, {"answer", Value::dict({{id, entry(id, files, "text", 1)}})}});
}

// Turns the stored items into a list numbered from 1, so a first item a.jpg becomes id 1 with name
// a.jpg and its URL. No files gives an empty string rather than the text of an empty array.
std::string MarkAnswerViewModel::getFilesJsonAnswerWithContent(const std::string& content) {
  if (content.empty()) return "";
  auto parsed = platform::foundation::parseJson(content);
  if (!parsed.ok() || !parsed.value.isArray() || parsed.value.empty()) return "";
  Value files = Value::array();
  int64_t n = 0;
  for (const Value& item : parsed.value)
    files.append(Value::dict({{"id", ++n}, {"name", item["fileName"].stringValue()}, {"url", item["url"].stringValue()}}));
  return jsonText(files);
}
