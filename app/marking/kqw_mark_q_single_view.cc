/*
 * Builds one row per choice, restores a saved answer into the rows, and writes the user's
 * selection and free text back into the question's answer content. Radio taps and typing both end
 * in updateChoiceAnswer, which encodes selectedId and singlePlusText together. Row parts are found
 * again by tag: the choice's number for its web view, that number plus 1000 for its text field.
 * Heights are known only after the web views load, so a finished load leads to refreshLayout while
 * the question is alive.
 */
#include "app/marking/kqw_mark_q_single_view.h"

#include <cmath>

#include "app/core/util/strings.h"
#include "platform/foundation/json.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {
// Takes the tag from the choice's key, while the row's parts are tagged from the choice's "id"
// value; both must give the same number or refreshLayout cannot find them.
int choiceTag(const std::string& id) { return static_cast<int>(Value(id).integerValue()); }
}  // namespace

KQWMarkQSingleView::~KQWMarkQSingleView() {
  // The parts hold this view as a plain pointer and are shared, so a row may outlive the view;
  // clearing the pointers prevents calls into a destroyed object.
  for (auto& [id, row] : choiceViews)
    for (const auto& sub : row->subviews()) {
      if (auto* w = dynamic_cast<ui::WebView*>(sub.get())) w->delegate = nullptr;
      if (auto* t = dynamic_cast<ui::TextView*>(sub.get())) t->textViewDelegate = nullptr;
    }
}

bool KQWMarkQSingleView::build(const CMarkQuestionPtr& q) {
  KQWMarkQuestionView::build(q);
  choiceViews.clear();
  std::optional<Value> saved;
  const std::string content = q->answer["content"].stringValue();
  if (!content.empty()) {
    auto parsed = pf::parseJson(content);
    if (parsed.ok() && parsed.value.isDictionary()) saved = parsed.value;
  }
  if (saved) {
    updateState(2);
    singlePlusText = (*saved)["text"].stringValue();
    selectedId = (*saved)["id"].integerValue();
  } else {
    updateState(q->required ? 1 : 2);
    singlePlusText.clear();
    selectedId = 0;
  }
  const std::string groupId = std::to_string(q->queId);
  initTitleViewWithString(q->content);
  if (q->choices.isDictionary())
    for (const auto& [id, choice] : q->choices.dictionaryItems()) {
      // Keys are text and the saved id is a number, so 102 is compared as "102".
      const bool selected = saved && std::to_string(selectedId) == id;
      auto row = initChoiceViewWithChoice_andGroupId_withSelectedStatus(choice, groupId, selected);
      choiceViews.emplace_back(id, row);
      addSubview(row);
    }
  // Comes after the rows: restoring a saved choice taps its radio button while the row is made,
  // before this call registers the view. The view must already be owned by a shared_ptr for
  // shared_from_this.
  KQWRadioButton::addObserverForGroupId_observer(
      groupId, std::dynamic_pointer_cast<KQWRadioButtonDelegate>(
                   std::static_pointer_cast<KQWMarkQSingleView>(shared_from_this())));
  return true;
}

std::shared_ptr<ui::View> KQWMarkQSingleView::initChoiceViewWithChoice_andGroupId_withSelectedStatus(
    const Value& choice, const std::string& groupId, bool selected) {
  const int id = static_cast<int>(choice["id"].integerValue());
  // The row is 280 points wide whatever the question's width.
  auto row = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 0));
  row->setBackgroundColor(ui::Color::whiteColor());
  auto radio = KQWRadioButton::initWithGroupId_index(groupId, static_cast<uint64_t>(id));
  radio->setFrame(ui::Rect(10, 10, 30, 30));
  row->addSubview(radio);
  auto text = std::make_shared<ui::WebView>(ui::Rect(30, 0, 250, 100));
  text->delegate = this;
  text->setTag(id);
  text->loadHTMLString_baseURL(KQWMarkHTML(choice["content"].stringValue(), 250), "");
  text->setBackgroundColor(ui::Color::clear());
  row->addSubview(text);
  if (choice["type"].stringValue() == "singleplus") {
    auto field = std::make_shared<ui::TextView>(ui::Rect(30, 50, 240, 40));
    field->textViewDelegate = this;
    // Choice 102 gets web view tag 102 and field tag 1102, so ids within one question must not lie
    // exactly 1000 apart.
    field->setTag(id + 1000);
    field->setBackgroundColor(ui::Color::white(249 / 255.0, 0.8));
    field->layer().borderWidth = 1;
    field->layer().borderColor = ui::Color::white(225 / 255.0);
    field->setText(selected ? singlePlusText : "");
    row->addSubview(field);
  }
  if (selected) radio->handleButtonTap(radio->button());
  return row;
}

std::shared_ptr<ui::View> KQWMarkQSingleView::choiceView(const std::string& id) const {
  for (const auto& [key, row] : choiceViews)
    if (key == id) return row;
  return nullptr;
}

void KQWMarkQSingleView::radioButtonSelectedAtIndex_inGroup(uint64_t index, const std::string&) {
  auto q = liveQuestion();
  if (!q) return;
  const std::string id = std::to_string(index);
  if (q->choices[id]["type"].stringValue() == "singleplus") {
    // Text typed before the choice was selected exists only in the field, so it is fetched here;
    // the field of choice 102 is tag 1102.
    if (auto row = choiceView(id))
      if (auto* field = dynamic_cast<ui::TextView*>(row->viewWithTag(static_cast<int>(index) + 1000)))
        singlePlusText = field->text();
  } else {
    singlePlusText.clear();
  }
  selectedId = static_cast<int64_t>(index);
  // The answer is written before the state is reported, so a delegate reacting to state 2 already
  // finds the new content.
  updateChoiceAnswer();
  updateState(2);
}

void KQWMarkQSingleView::textViewDidChange(ui::TextView& field) {
  // Typing under an unselected choice stays in its field and does not touch the answer. No state
  // report is needed, since a selected choice has already set state 2.
  if (!liveQuestion() || field.tag() != selectedId + 1000) return;
  singlePlusText = field.text();
  updateChoiceAnswer();
}

void KQWMarkQSingleView::updateChoiceAnswer() {
  auto q = liveQuestion();
  if (!q) return;
  const Value answer = Value::dict({{"id", selectedId}, {"text", singlePlusText}});
  q->answer.set("content", QWJSONString::QWJSONString(answer).value_or(""));
}

void KQWMarkQSingleView::refreshLayout() {
  if (!titleView) return;
  double y = std::trunc(titleView->frame().height() + 10);
  for (const auto& [id, row] : choiceViews) {
    const int tag = choiceTag(id);
    auto* text = row->viewWithTag(tag);
    // A row whose web view is not found keeps its frame and takes no space in the stack.
    if (!text) continue;
    // With a title 46 high the first row starts at 56. A text 36 high gives a row of 41; a field
    // 40 high placed right below the text makes it 81, and the next row starts at 137.
    double h = text->frame().height() + 5;
    if (auto* field = row->viewWithTag(tag + 1000)) {
      const ui::Rect f = field->frame();
      field->setFrame(ui::Rect(f.origin.x, text->frame().height(), f.width(), f.height()));
      h += f.height();
    }
    const ui::Rect r = row->frame();
    row->setFrame(ui::Rect(r.origin.x, y, r.width(), h));
    y = std::trunc(y + h);
  }
  const ui::Rect f = frame();
  setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), y));
  reportLayout();
}

void KQWMarkQSingleView::releaseData() {
  // Dropping the question first makes late radio and text callbacks return early.
  KQWMarkQuestionView::releaseData();
  for (auto& [id, row] : choiceViews) {
    for (const auto& sub : row->subviews()) {
      if (auto* w = dynamic_cast<ui::WebView*>(sub.get())) w->delegate = nullptr;
      if (auto* t = dynamic_cast<ui::TextView*>(sub.get())) t->textViewDelegate = nullptr;
    }
    row->removeFromSuperview();
  }
  choiceViews.clear();
}
