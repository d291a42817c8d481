// A text question (also every question of an unknown type): its title above
// a bordered multi-line field; every change writes the JSON text of
// {"content": the text} into the answer. Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/marking/kqw_mark_question_view.h"
#include "platform/ui/text_input.h"

class KQWMarkQTextView : public KQWMarkQuestionView, public platform::ui::TextViewDelegate {
 public:
  using KQWMarkQuestionView::KQWMarkQuestionView;
  ~KQWMarkQTextView() override;

  std::shared_ptr<platform::ui::TextView> textCom;
  std::string title;
  std::string content;

  bool build(const CMarkQuestionPtr& q) override;
  void textViewDidChange(platform::ui::TextView& field) override;
  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  void releaseData() override;
};
