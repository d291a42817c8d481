/*
 * Restores the saved text into a bordered field and stores each edit in the question's answer
 * content as JSON. The field is first placed near the top and moves below the title once the
 * title's web view has loaded and its height is known.
 */
#include "app/marking/kqw_mark_q_text_view.h"

#include "app/core/util/strings.h"
#include "platform/foundation/json.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

KQWMarkQTextView::~KQWMarkQTextView() {
  if (textCom) textCom->textViewDelegate = nullptr;
}

bool KQWMarkQTextView::build(const CMarkQuestionPtr& q) {
  KQWMarkQuestionView::build(q);
  buildAnswer();
  title = q->content;
  initTitleViewWithString(title);
  std::optional<Value> saved;
  const std::string text = q->answer["content"].stringValue();
  if (!text.empty()) {
    auto parsed = pf::parseJson(text);
    if (parsed.ok() && parsed.value.isDictionary()) saved = parsed.value;
  }
  if (saved) {
    updateState(2);
    content = (*saved)["content"].stringValue();
  } else {
    updateState(q->required ? 1 : 2);
    content.clear();
  }
  textCom = std::make_shared<ui::TextView>(ui::Rect(1, 10, frame().width() - 2, frame().height() - 10));
  textCom->layer().borderWidth = 1;
  textCom->layer().borderColor = ui::Color::white(225 / 255.0);
  textCom->setText(content);
  // Set after the text, so filling in the saved answer here does not reach textViewDidChange.
  textCom->textViewDelegate = this;
  addSubview(textCom);
  return true;
}

void KQWMarkQTextView::textViewDidChange(ui::TextView& field) {
  auto q = liveQuestion();
  if (!q) return;
  content = field.text();
  q->answer.set("content", QWJSONString::QWJSONString(Value::dict({{"content", content}})).value_or(""));
  // Clearing the field of a required question takes it back to state 1; an optional question stays
  // at 2 with no text.
  updateState(!content.empty() || !q->required ? 2 : 1);
}

// Replaces the base's fit-then-refreshLayout path. A title 46 high puts the field at 56; with a
// field 190 high the view becomes 46 + 10 + 190 + 5 = 251.
void KQWMarkQTextView::webViewDidFinishLoad(ui::WebView& w) {
  if (!liveQuestion() || !textCom) return;
  const double h = KQWMarkFitWebView(w);
  const ui::Rect f = textCom->frame();
  textCom->setFrame(ui::Rect(f.origin.x, h + 10, f.width(), f.height()));
  const ui::Rect own = frame();
  setFrame(ui::Rect(own.origin.x, own.origin.y, own.width(), h + 10 + f.height() + 5));
  reportLayout();
}

void KQWMarkQTextView::releaseData() {
  KQWMarkQuestionView::releaseData();
  // The field itself stays in place; only its plain pointer back to this view is cleared.
  if (textCom) textCom->textViewDelegate = nullptr;
}
