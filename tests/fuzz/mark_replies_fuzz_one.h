// One marking reply through the marking check, the model builders, the page
// and question views and the answer building; the answer text must always
// be JSON. Shared by the libFuzzer target and the seeded test.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/qw_parser_calls.h"
#include "app/core/util/strings.h"
#include "app/marking/kqw_mark_question_view.h"
#include "app/marking/mark_answer_view_model.h"
#include "app/marking/web_service_mark_task.h"
#include "platform/foundation/json.h"

inline void MarkReplyFuzzOne(std::string_view bytes) {
  namespace pf = platform::foundation;
  auto reply = WebService_MarkTask::checkedMarkReply(std::string(bytes));
  if (!reply) return;
  QWParser::processMarkTaskList(*reply);
  QWParser::processMarkTaskRankList(*reply);
  CMarkTask::buildWithDic((*reply)["result"]);
  auto page = QWParser::processMarkTaskPage(*reply);
  if (!page) return;
  // Saved answers as the views left them: "answers" maps question ids to
  // answer contents.
  const pf::Value& saved = (*reply)["result"]["answers"];
  for (const auto& step : page->stepArray)
    for (const auto& q : step)
      if (q && saved.isDictionary()) q->answer.set("content", saved[std::to_string(q->queId)].stringValue());
  if (!page->stepArray.empty()) {
    auto list = std::make_shared<CMarkQuestionList>(page->stepArray[0]);
    auto view = std::make_shared<KQWMarkPageView>(platform::ui::Rect(20, 20, 280, 400));
    view->build(list);
    view->markQuestionViewLayoutRefreshed(0);
    view->releaseData();
  }
  MarkAnswerViewModel::getAllFilePathFromAnswerWithPage(*page);
  MarkAnswerViewModel::updateMarkPage_AnswerWithFileDic(*page, (*reply)["result"]["files"]);
  auto text = QWJSONString::QWJSONString(MarkAnswerViewModel::constructAnswerWithPage(*page));
  if (!text || !pf::parseJson(*text).ok()) std::abort();
}
