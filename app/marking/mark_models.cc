/*
 * Turns parsed JSON dictionaries from the marking service into model objects. Each builder makes a
 * new object and fills it through small readers for integers, texts and dates; a text or date of
 * an unexpected JSON type comes out empty instead of stopping the build. The task builder sends
 * its page counts and reward through MarkUtil, and the page builder calls the question builder for
 * each id its steps name. The builders share no state.
 */
#include "app/marking/mark_models.h"

#include <cstdio>

#include "app/core/util/strings.h"
#include "platform/foundation/json.h"

using platform::foundation::Value;

namespace {

int32_t intOf(const Value& dic, const char* key) { return dic[key].intValue(); }

// Texts as received; numbers as their decimal text.
std::string textOf(const Value& dic, const char* key) {
  const Value& v = dic[key];
  if (v.isString()) return v.string();
  if (v.isNumber()) return v.stringValue();
  return "";
}

// A date is taken from text only; a numeric value gives nullopt, the same as a missing key.
std::optional<platform::foundation::Date> dateOf(const Value& dic, const char* key) {
  const Value& v = dic[key];
  if (!v.isString()) return std::nullopt;
  return NSString_QW::toStandardDate(v.string());
}

}  // namespace

float MarkUtil::multiValueA_withValueB(float a, float b) { return a * b; }

int32_t MarkUtil::divValueA_withValueB(int32_t a, int32_t b) {
  // Tested before dividing, because integer division by zero is undefined; a task whose
  // unit_page_count is 0 therefore gets page counts of 0.
  if (b == 0) return 0;
  if (b == -1) return a == INT32_MIN ? INT32_MAX : -a;  // the one quotient that overflows
  return a / b;
}

std::shared_ptr<CMarkTask> CMarkTask::buildWithDic(const Value& dic) {
  auto t = std::make_shared<CMarkTask>();
  t->markId = intOf(dic, "mark_id");
  t->status = intOf(dic, "status");
  t->proName = textOf(dic, "name");
  t->proType = intOf(dic, "pro_type");
  t->description = textOf(dic, "description");
  std::string setting = textOf(dic, "setting");
  // The setting is JSON text inside the JSON reply, so it needs a second parse. Text that doesn't
  // parse, or parses to something other than a dictionary, leaves the setting null.
  if (!setting.empty()) {
    auto parsed = platform::foundation::parseJson(setting);
    if (parsed.ok() && parsed.value.isDictionary()) t->setting = parsed.value;
  }
  t->publishTime = dateOf(dic, "publish_time");
  t->expirationTime = dateOf(dic, "expiration_time");
  // A missing key means units of one page, while a key that is present with 0 stays 0. This must
  // be set before the counts and the reward below, which all use it.
  t->unitPageCount = dic.contains("unit_page_count") ? intOf(dic, "unit_page_count") : 1;
  // Leftover pages are dropped: 25 available pages in units of 10 give 2.
  t->pageCount = MarkUtil::divValueA_withValueB(intOf(dic, "page_available_count"), t->unitPageCount);
  t->donePageCount = MarkUtil::divValueA_withValueB(intOf(dic, "done_page_count"), t->unitPageCount);
  t->pageTemplate = textOf(dic, "page_template");
  // A page_reward of 0.05 with 10 pages a unit becomes "0.50". The largest float prints as 39
  // digits plus sign, point and two decimals, so 64 bytes are enough.
  float reward = MarkUtil::multiValueA_withValueB(dic["page_reward"].floatValue(), static_cast<float>(t->unitPageCount));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(reward));
  t->pageReward = buf;
  t->testerStatus = intOf(dic, "tester_status");
  return t;
}

CMarkQuestionType CMarkQuestion::typeFromText(const std::string& type) {
  if (type == "text") return CMarkQuestionTypeText;
  if (type == "single") return CMarkQuestionTypeSingle;
  if (type == "app_audio") return CMarkQuestionTypeAudio;
  if (type == "app_picture") return CMarkQuestionTypePicture;
  return CMarkQuestionTypeText;
}

std::shared_ptr<CMarkQuestion> CMarkQuestion::buildWithDic(const Value& dic) {
  auto q = std::make_shared<CMarkQuestion>();
  q->queId = intOf(dic, "id");
  q->content = textOf(dic, "content");
  q->extra = dic["extra"];
  q->required = dic["required"].boolValue();
  std::string type = textOf(dic, "type");
  q->questionType = typeFromText(type);
  q->choices = dic["choices"];
  q->validates = dic["validates"];
  // The record keeps the type as received, not questionType, so an unknown type keeps its own name
  // here while the question itself counts as text.
  if (dic.contains("type")) q->answer.set("type", dic["type"]);
  q->answer.set("content", "");
  if (!dic.isDictionary()) q->answer = Value::dictionary();  // built from nothing
  return q;
}

std::shared_ptr<CMarkPage> CMarkPage::buildWithDic(const Value& dic) {
  auto p = std::make_shared<CMarkPage>();
  p->pageId = textOf(dic, "page_id");
  p->valid = intOf(dic, "valid");
  p->brief = textOf(dic, "brief");
  const Value& questions = dic["questions"];
  for (const Value& step : dic["steps"]) {
    std::vector<std::shared_ptr<CMarkQuestion>> list;
    // The question table is keyed by text, so a numeric id 12 is looked up as "12". An id listed
    // twice gives two separate question objects.
    for (const Value& id : step) list.push_back(CMarkQuestion::buildWithDic(questions[id.stringValue()]));
    p->stepArray.push_back(std::move(list));
  }
  p->donePageCount = intOf(dic, "done_page_count");
  p->unitPageCount = intOf(dic, "unit_page_count");
  return p;
}

std::shared_ptr<CMarkTaskRank> CMarkTaskRank::buildWithDic(const Value& dic) {
  auto r = std::make_shared<CMarkTaskRank>();
  r->userName = textOf(dic, "user_name");
  r->donePageCount = intOf(dic, "done_page_count");
  r->rank = intOf(dic, "rank");
  return r;
}
