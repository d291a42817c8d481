// A single-choice question: its title, then one row per choice (in the
// order of the question's "choices") with a radio button and the choice's
// HTML; a "singleplus" choice adds a
// free-text field whose text belongs to the answer while that choice is
// selected. The answer content is the JSON text of {"id": choice id,
// "text": free text}. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_radio_button.h"
#include "app/marking/kqw_mark_question_view.h"
#include "platform/ui/text_input.h"

class KQWMarkQSingleView : public KQWMarkQuestionView,
                           public KQWRadioButtonDelegate,
                           public platform::ui::TextViewDelegate {
 public:
  using KQWMarkQuestionView::KQWMarkQuestionView;
  ~KQWMarkQSingleView() override;

  // choice id text -> row, in the question's order.
  std::vector<std::pair<std::string, std::shared_ptr<platform::ui::View>>> choiceViews;
  std::string singlePlusText;
  int64_t selectedId = 0;

  bool build(const CMarkQuestionPtr& q) override;
  std::shared_ptr<platform::ui::View> initChoiceViewWithChoice_andGroupId_withSelectedStatus(
      const platform::foundation::Value& choice, const std::string& groupId, bool selected);
  void radioButtonSelectedAtIndex_inGroup(uint64_t index, const std::string& groupId) override;
  void textViewDidChange(platform::ui::TextView& field) override;
  void updateChoiceAnswer();
  void refreshLayout() override;
  void releaseData() override;

  std::shared_ptr<platform::ui::View> choiceView(const std::string& id) const;
};
