/*
 * Provides the shared behaviour of question views, the page that stacks them, and a sample screen
 * that hosts a page. A question view reports state, layout and problems to its page through a weak
 * delegate; the page combines them and passes its own reports to its delegate. Web content is
 * wrapped, loaded, measured when loading ends, and then the question and the page are laid out
 * again. Pages and views hold their data weakly, so whoever builds a page must keep the question
 * list alive.
 */
#include "app/marking/kqw_mark_question_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/util/kqw_button.h"
#include "app/marking/kqw_mark_q_audio_view.h"
#include "app/marking/kqw_mark_q_image_view.h"
#include "app/marking/kqw_mark_q_single_view.h"
#include "app/marking/kqw_mark_q_text_view.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/ui/application.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

std::string KQWMarkHTML(const std::string& content, int maxImageWidth) {
  // The element id must match the one KQWMarkFitWebView measures.
  return "<div id='view'>" + content + "<style>img{max-width: " + std::to_string(maxImageWidth) +
         "px;height: auto;}</style></div>";
}

// Call it only after the load has finished, since the height is read from the loaded document. A
// result of "84" gives 100; text without a leading number counts as 0 and gives 16.
double KQWMarkFitWebView(ui::WebView& w) {
  const std::string h = w.stringByEvaluatingJavaScriptFromString("document.getElementById('view').offsetHeight");
  const ui::Rect f = w.frame();
  const double height = std::atoi(h.c_str()) + 16;
  w.setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), height));
  w.setScrollEnabled(false);
  return height;
}

bool KQWMarkShouldLoad(const platform::network::URLRequest& r, ui::WebViewNavigationType type) {
  if (type != ui::WebViewNavigationType::linkClicked) return true;
  const std::string& url = r.URLString();
  // Without a colon find returns npos, so the whole URL is taken as the scheme, matches none of
  // the three, and the web view loads it.
  const std::string scheme = url.substr(0, url.find(':'));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return true;
  return !ui::Application::sharedApplication().openURL(url);
}

// ---- KQWMarkQuestionView ----

KQWMarkQuestionView::KQWMarkQuestionView(const ui::Rect& frame) : ui::View(frame) {}

KQWMarkQuestionView::~KQWMarkQuestionView() {
  // The title's web view is shared and points back here with a plain pointer, so the pointer is
  // cleared in case the web view lives on.
  if (titleView) titleView->delegate = nullptr;
}

bool KQWMarkQuestionView::build(const CMarkQuestionPtr& q) {
  layer().borderWidth = 1;
  layer().borderColor = ui::Color::whiteColor();
  // Kept as a weak pointer; liveQuestion returns null until this runs, so the derived builds call
  // this method first.
  question = q;
  return true;
}

int32_t KQWMarkQuestionView::updateState(int32_t newState) {
  const int32_t old = state;
  // Stored before the report, because the page answers the report by reading the state of its
  // views.
  state = newState;
  if (auto d = markQuestionViewDelegate.lock()) d->markQuestionView_StateChange(tag(), newState);
  return old;
}

void KQWMarkQuestionView::releaseData() {
  question.reset();
  // From here on updateState still stores a state, but nobody hears of it.
  markQuestionViewDelegate.reset();
  if (titleView) {
    titleView->delegate = nullptr;
    titleView->removeFromSuperview();
  }
}

void KQWMarkQuestionView::initTitleViewWithString(const std::string& content) {
  // The height of 10 is a placeholder until webViewDidFinishLoad fits the view to its content.
  titleView = std::make_shared<ui::WebView>(ui::Rect(0, 0, frame().width(), 10));
  titleView->delegate = this;
  titleView->loadHTMLString_baseURL(KQWMarkHTML(content, 300), "");
  titleView->setBackgroundColor(ui::Color::clear());
  addSubview(titleView);
}

// Serves the title and, in the single-choice view, the choice web views too. Loads may end in any
// order, so each one is fitted and then the whole question is laid out again by the override of
// refreshLayout.
void KQWMarkQuestionView::webViewDidFinishLoad(ui::WebView& w) {
  if (!liveQuestion()) return;
  KQWMarkFitWebView(w);
  refreshLayout();
}

bool KQWMarkQuestionView::webView_shouldStartLoadWithRequest_navigationType(ui::WebView&,
                                                                            const platform::network::URLRequest& r,
                                                                            ui::WebViewNavigationType type) {
  return KQWMarkShouldLoad(r, type);
}

ui::ViewController* KQWMarkQuestionView::viewController() const {
  // The search starts at the superview, so a view that is not in a hierarchy gets null.
  for (ui::View* v = superview(); v; v = v->superview())
    if (auto* c = dynamic_cast<ui::ViewController*>(v->nextResponder())) return c;
  return nullptr;
}

void KQWMarkQuestionView::reportLayout() {
  if (auto d = markQuestionViewDelegate.lock()) d->markQuestionViewLayoutRefreshed(tag());
}

void KQWMarkQuestionView::reportProblem(const std::string& message) {
  if (auto d = markQuestionViewDelegate.lock()) d->markQuestionView_SometingNotGood(tag(), message);
}

// ---- KQWMarkPageView ----

KQWMarkPageView::KQWMarkPageView(const ui::Rect& frame) : ui::View(frame) {}

namespace {
std::shared_ptr<KQWMarkQuestionView> gridded(std::shared_ptr<KQWMarkFileQuestionView> v) {
  v->rowItemCount = 4;
  v->itemColumnMargin = 10;
  return v;
}

// A type without a case gives null, and the page then leaves the question out without using up a
// tag or a position.
std::shared_ptr<KQWMarkQuestionView> viewForType(CMarkQuestionType type, const ui::Rect& frame) {
  switch (static_cast<int32_t>(type)) {
    case CMarkQuestionTypeSingle: return std::make_shared<KQWMarkQSingleView>(frame);
    case CMarkQuestionTypeText: return std::make_shared<KQWMarkQTextView>(frame);
    case CMarkQuestionTypeAudio: return gridded(std::make_shared<KQWMarkQAudioView>(frame));
    case CMarkQuestionTypePicture: return gridded(std::make_shared<KQWMarkQImageView>(frame));
    default: return nullptr;
  }
}
}  // namespace

bool KQWMarkPageView::build(const std::shared_ptr<CMarkQuestionList>& list) {
  questionVerticleMargin = 20;
  qList = list;
  qViewList.clear();
  // Needs a page already owned by a shared_ptr. The views keep this delegate weakly, so page and
  // views do not keep each other alive.
  auto self = std::dynamic_pointer_cast<MarkQuestionViewDelegate>(
      std::static_pointer_cast<KQWMarkPageView>(shared_from_this()));
  if (list)
    for (const auto& q : *list) {
      if (!q) continue;
      // Provisional positions from a fixed height of 200: 20, 240, 460. They hold until the first
      // layout report restacks the views.
      const double y = 20 + double(qViewList.size()) * (20 + 200);
      auto view = viewForType(q->questionType, ui::Rect(0, y, 280, 200));
      if (!view) continue;
      // Must precede both the tag, which uses the new size (the first view gets 10001), and build,
      // whose state report makes the page count the views in this list.
      qViewList.push_back(view);
      view->setTag(10000 + int(qViewList.size()));
      view->markQuestionViewDelegate = self;
      view->build(q);
      addSubview(view);
    }
  // Gives a page without views a state too: zero of zero are done, so it reports 2.
  markQuestionView_StateChange(0, 0);
  return true;
}

int32_t KQWMarkPageView::updateState(int32_t newState) {
  const int32_t old = state;
  state = newState;
  if (auto d = markPageViewDelegate.lock()) d->markPageView_StateChange(tag(), newState);
  return old;
}

void KQWMarkPageView::releaseData() {
  // The views are also subviews of the page and can outlive this list, so each is released before
  // the list lets go of it.
  for (auto& v : qViewList)
    if (v) v->releaseData();
  qViewList.clear();
}

// The arguments are only logged; the page state is recounted from the views. With two of three
// views at state 2 the page is at 1. While build is still adding views the delegate can hear 2
// early, until a later question that needs an answer brings it back to 1.
void KQWMarkPageView::markQuestionView_StateChange(int32_t tag, int32_t reported) {
  size_t views = 0, done = 0;
  for (const auto& v : qViewList)
    if (v) {
      ++views;
      if (v->state == 2) ++done;
    }
  updateState(views == done ? 2 : 1);
  pf::Console::log("MarkPageView " + std::to_string(tag) + " state " + std::to_string(reported));
}

void KQWMarkPageView::markQuestionViewLayoutRefreshed(int32_t) {
  const int margin = questionVerticleMargin;
  // The margin is counted twice for the first view, which lands at 40. If it is 251 high, offset
  // becomes 291 and the second view starts at 311. A second view 200 high ends at 511, which is
  // also the final offset, so the page ends at the last view's bottom edge.
  int offset = margin;
  for (const auto& v : qViewList) {
    const ui::Rect f = v->frame();
    v->setFrame(ui::Rect(f.origin.x, margin + offset, f.width(), f.height()));
    offset = static_cast<int>(std::trunc(offset + f.height() + margin));
  }
  const ui::Rect f = frame();
  setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), offset));
  if (auto d = markPageViewDelegate.lock()) d->markPageViewLayoutRefreshed(*this);
}

void KQWMarkPageView::markQuestionView_SometingNotGood(int32_t, const std::string& message) {
  // Passes on the page's tag, not the question's, so the delegate cannot tell which question
  // complained.
  if (auto d = markPageViewDelegate.lock()) d->markPageView_SomethingNotGood(tag(), message);
  pf::Console::log(message);
}

// ---- KQWMarkDoPageViewController ----

namespace {
// Each question's choice id is the question id followed by 01, the same key MarkAnswerViewModel
// builds for text and file answers.
constexpr const char* kSample = R"({
  "1": {"id": 1, "content": "column1", "required": true, "type": "text",
        "choices": {"101": {"id": "101", "type": "text"}}, "validates": {"required": true}},
  "2": {"id": 2, "content": "audio", "required": true, "type": "audio", "extra": {"min": 1, "max": 5},
        "choices": {"201": {"id": "201", "type": "text"}}, "validates": {"required": true}},
  "3": {"id": 3, "content": "picture", "required": true, "type": "picture", "extra": {"min": 1, "max": 6},
        "choices": {"301": {"id": "301", "type": "text"}}, "validates": {"required": true}}
})";
}  // namespace

std::shared_ptr<CMarkQuestionList> KQWMarkDoPageViewController::sampleQuestions() {
  auto list = std::make_shared<CMarkQuestionList>();
  const Value sample = pf::parseJson(kSample).value;
  for (const char* id : {"1", "2", "3"}) {
    Value dic = sample[id];
    // The sample's short type words are the service's file question types.
    const std::string type = dic["type"].stringValue();
    if (type == "audio" || type == "picture") dic.set("type", "app_" + type);
    list->push_back(CMarkQuestion::buildWithDic(dic));
  }
  return list;
}

void KQWMarkDoPageViewController::viewDidLoad() {
  // This member is what keeps the questions alive: the page holds the list weakly and each view
  // holds its question weakly.
  sample_ = sampleQuestions();
  auto page = std::make_shared<KQWMarkPageView>(ui::Rect(20, 20, 280, 400));
  // The delegate and the tag are set before build, so that the state reports sent during build
  // arrive and carry 101.
  page->markPageViewDelegate =
      std::dynamic_pointer_cast<MarkPageViewDelegate>(std::static_pointer_cast<KQWMarkDoPageViewController>(shared_from_this()));
  page->setTag(101);
  page->build(sample_);
  view()->addSubview(page);
  ui::ViewController::viewDidLoad();
  auto button = KQWButton::buttonWithType(ui::ButtonType::system);
  button->setFrame(ui::Rect(0, 0, 320, 20));
  button->setTitle_forState("获取答案", ui::ControlStateNormal);
  button->setTitleColor_forState(ui::Color::orange(), ui::ControlStateNormal);
  button->setBackgroundColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  button->setTag(10);
  button->addTarget_action_forControlEvents(this, [this](ui::Control& c, unsigned) { btnPressed(c); },
                                            ui::ControlEventTouchUpInside);
  view()->addSubview(button);
}

void KQWMarkDoPageViewController::btnPressed(ui::Control& sender) {
  if (sender.tag() != 10) return;
  auto* page = view()->viewWithTagAs<KQWMarkPageView>(101);
  if (!page) return;
  Value answers = Value::array();
  // If the list is gone, an empty array is logged. Each record's "content" is itself JSON text, so
  // it appears escaped in the output.
  if (auto list = page->getData())
    for (const auto& q : *list) answers.append(q->answer);
  pf::Console::log(pf::toJson(answers));
}

void KQWMarkDoPageViewController::markPageView_StateChange(int32_t tag, int32_t state) {
  pf::Console::log("MarkPageView " + std::to_string(tag) + " state is " + std::to_string(state));
}

void KQWMarkDoPageViewController::markPageView_SomethingNotGood(int32_t, const std::string& message) {
  ui::ProgressDisplay::showErrorWithStatus(message);
}
