// The page view and the question views on a window: tags, stacking, state
// reports, titles and links, choices, text, pictures and clips, with PNG
// snapshots of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/marking/kqw_mark_q_audio_view.h"
#include "app/marking/kqw_mark_q_image_view.h"
#include "app/marking/kqw_mark_q_single_view.h"
#include "app/marking/kqw_mark_q_text_view.h"
#include "app/marking/kqw_mark_question_view.h"
#include "app/marking/mark_answer_view_model.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"
#include "mark_view_support.h"
#include "tests/support/silent_wav.h"

namespace {

using marktest::artifact;
using marktest::SetHeightPage;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace pf = platform::foundation;
using pf::Value;

// Takes both delegate roles, so one object can be given to a page and to single question views.
// States are kept apart by source, while refusals from either end up in the one messages list. The
// tests compare that list whole to prove that a message came exactly once, or look at its last
// entry.
struct Heard : MarkQuestionViewDelegate, MarkPageViewDelegate {
  std::vector<std::pair<int32_t, int32_t>> states, pageStates;
  std::vector<std::string> messages;
  int layouts = 0;
  void markQuestionView_StateChange(int32_t tag, int32_t state) override { states.emplace_back(tag, state); }
  void markQuestionViewLayoutRefreshed(int32_t) override { ++layouts; }
  void markQuestionView_SometingNotGood(int32_t, const std::string& m) override { messages.push_back(m); }
  void markPageView_StateChange(int32_t tag, int32_t state) override { pageStates.emplace_back(tag, state); }
  void markPageView_SomethingNotGood(int32_t, const std::string& m) override { messages.push_back(m); }
};

// The caller has to hold on to the returned question for as long as its view should work: the
// views do not keep it alive, which the add button test shows by dropping it.
CMarkQuestionPtr questionFrom(const std::string& json) {
  return CMarkQuestion::buildWithDic(pf::parseJson(json).value);
}

// Gives each test its own window, manual clock and recorder of reports. Page provider, current
// clock and device profile are global to the process, so what a test changes there outlives it
// unless it is put back.
class MarkViewsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each web page reports a height of 40 instead of measuring its text. A title is therefore 40
    // + 16 = 56 points high on any machine, and the frames expected below can be exact.
    ui::WebView::setPageProvider([](const std::string&) { return std::make_shared<SetHeightPage>(40); });
    root_ = std::make_shared<ui::ViewController>();
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    root_->view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
    // The half second matters: stored pictures are named after this time in milliseconds, so
    // 1766800000.5 gives "1766800000500". The clock stands still until a test advances it.
    clock_ = std::make_shared<pf::ManualClock>(1766800000.5);
    pf::setCurrentClock(clock_);
    heard_ = std::make_shared<Heard>();
    uit::pump();
  }
  void TearDown() override {
    // Sheets are listed globally, so one left open would still be on top for the next test. Index
    // 0 is the cancel button and starts no camera or album.
    for (const auto& s : ui::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex_animated(0, false);
    ui::WebView::setPageProvider(nullptr);
    // The controller is detached while the window still exists; the pump at the end then runs what
    // the teardown has queued.
    window_->setRootViewController(nullptr);
    window_.reset();
    pf::setCurrentClock(nullptr);
    uit::pump();
  }
  // Puts one question view on the window the way a page would, but without a page around it. Views
  // shown earlier in the same test stay on the window, so a second one is usually given a larger
  // y.
  template <class V>
  std::shared_ptr<V> show(const CMarkQuestionPtr& q, double y = 20) {
    auto v = std::make_shared<V>(ui::Rect(20, y, 280, 200));
    // The grid views take their tile size from these two values, which are set before build. In a
    // width of 280, four tiles and five margins of 10 leave (280 - 50) / 4 = 57.5 points a tile.
    if constexpr (std::is_same_v<V, KQWMarkQImageView> || std::is_same_v<V, KQWMarkQAudioView>) {
      v->rowItemCount = 4;
      v->itemColumnMargin = 10;
    }
    v->setTag(10001);
    // Set before build, so that whatever the view reports while it is being built is heard too.
    v->markQuestionViewDelegate = heard_;
    v->build(q);
    root_->view()->addSubview(v);
    uit::pump();
    return v;
  }
  // Pumps first, so that layout and page loads still waiting are in the picture.
  void shot(const std::string& name) {
    uit::pump();
    EXPECT_TRUE(uit::screenshot(artifact(name)));
  }
  // Changes the process-wide device profile, so it is called before the record button is tapped
  // and stays in force afterwards.
  static void allowMicrophone() {
    platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) {
      p.microphoneAvailable = true;
      p.recordPermission = platform::device::RecordPermissionState::granted;
    });
  }
  // Writes a test picture whose red channel rises from left to right and returns its path. The
  // pixel index modulo the width is the column: in a picture 4000 wide, column 2000 gets 2000 *
  // 255 / 4000 = 127.
  std::string picture(const std::string& name, int w, int h) {
    const std::string path = pf::Sandbox::tmpDir() + name;
    // Widening w first makes the whole product size_t, so large pictures do not overflow int.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = uint8_t(i / 4 % size_t(w) * 255 / size_t(w));
      px[i + 1] = 120;
      px[i + 2] = 200;
      px[i + 3] = 255;
    }
    EXPECT_TRUE(ui::Image::fromRGBA(w, h, std::move(px), false)->writeToFile(path, 0.9));
    return path;
  }

  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<pf::ManualClock> clock_;
  std::shared_ptr<Heard> heard_;
};

// ---- page view ----

TEST_F(MarkViewsTest, PageViewTagsStackingAndState) {
  auto list = std::make_shared<CMarkQuestionList>();
  list->push_back(questionFrom(R"({"id": 1, "type": "single", "required": true, "content": "<p>一</p>",
      "choices": {"11": {"id": 11, "type": "single", "content": "甲"}}})"));
  list->push_back(questionFrom(R"({"id": 2, "type": "text"})"));
  // The type is overwritten after parsing with a value the page builds no view for. The question
  // stays in the list but must leave neither a view nor a gap.
  list->back()->questionType = static_cast<CMarkQuestionType>(2);
  list->push_back(questionFrom(R"({"id": 3, "type": "text", "required": false, "content": "<p>三</p>"})"));
  auto page = std::make_shared<KQWMarkPageView>(ui::Rect(20, 20, 280, 400));
  page->markPageViewDelegate = heard_;
  page->setTag(101);
  // The page's delegate and tag are already set here because build itself reports the first page
  // state, with that tag.
  ASSERT_TRUE(page->build(list));
  root_->view()->addSubview(page);
  ASSERT_EQ(page->qViewList.size(), 2u);
  // Tags count the views that were built, not the questions: the skipped second question uses up
  // no number, so the third one gets 10002.
  EXPECT_EQ(page->qViewList[0]->tag(), 10001);
  EXPECT_EQ(page->qViewList[1]->tag(), 10002);
  EXPECT_NE(dynamic_cast<KQWMarkQSingleView*>(page->qViewList[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<KQWMarkQTextView*>(page->qViewList[1].get()), nullptr);
  // The required choice is unanswered: 1.
  ASSERT_FALSE(heard_->pageStates.empty());
  EXPECT_EQ(heard_->pageStates.back(), (std::pair<int32_t, int32_t>{101, 1}));
  uit::pump();
  // The first view starts 40 points down the page and the next follows 20 points below its end.
  // The page ends with its last view, here a text question of 56 + 10 + 190 + 5 = 261 points, and
  // its height is cut to a whole number.
  EXPECT_EQ(page->qViewList[0]->frame().origin.y, 40);
  const ui::Rect last = page->qViewList[1]->frame();
  EXPECT_EQ(last.origin.y, 40 + page->qViewList[0]->frame().height() + 20);
  EXPECT_EQ(page->frame().height(), std::trunc(last.origin.y + last.height()));

  // Unchanged states are reported again, and so is the page state.
  const size_t before = heard_->pageStates.size();
  // The optional text question is complete already, so neither call changes anything. Both must
  // still reach the page's delegate, and the page stays at 1 because of the unanswered choice.
  page->qViewList[1]->updateState(2);
  page->qViewList[1]->updateState(2);
  EXPECT_EQ(heard_->pageStates.size(), before + 2);
  // The last incomplete question becomes complete, which turns the page state from 1 to 2.
  page->qViewList[0]->updateState(2);
  EXPECT_EQ(heard_->pageStates.back().second, 2);
  // The page hands back the very list it was given, not a copy, so answers written through the
  // views are found in the caller's questions.
  EXPECT_EQ(page->getData(), list);
  page->releaseData();
  EXPECT_TRUE(page->qViewList.empty());
}

TEST_F(MarkViewsTest, PageWithoutKnownTypesIsCompleteAtOnce) {
  auto list = std::make_shared<CMarkQuestionList>();
  list->push_back(questionFrom(R"({"id": 1, "type": "single"})"));
  // Another type without a view. Its question has no answer either, yet it cannot hold the page
  // back.
  list->back()->questionType = static_cast<CMarkQuestionType>(4);
  auto page = std::make_shared<KQWMarkPageView>(ui::Rect(20, 20, 280, 400));
  page->markPageViewDelegate = heard_;
  page->build(list);
  EXPECT_TRUE(page->qViewList.empty());
  // A page is incomplete only through one of its views; with none of them the state is 2. The
  // single report must come from build, as no question view exists that could trigger one later.
  EXPECT_EQ(page->state, 2);
  ASSERT_EQ(heard_->pageStates.size(), 1u);
}

// ---- titles and links ----

TEST_F(MarkViewsTest, TitleHeightIsTheTextHeightPlusSixteen) {
  ui::WebView::setPageProvider(nullptr);  // the default page measures the text
  auto empty = show<KQWMarkQTextView>(questionFrom(R"({"id": 1, "type": "text", "content": ""})"));
  // No text measures 0, so only the added 16 points remain.
  EXPECT_EQ(empty->titleView->frame().height(), 16);
  auto two = show<KQWMarkQTextView>(
      questionFrom(R"({"id": 2, "type": "text", "content": "<p>第一行</p><p>第二行</p>"})"), 250);
  const double h = two->titleView->frame().height();
  // Two paragraphs must be taller than 20 points of text, which shows that the page was really
  // measured. The exact height depends on the fonts, so the checks below are relative to h.
  EXPECT_GT(h, 16 + 20);
  EXPECT_EQ(two->textCom->frame().origin.y, h + 10);
  // From top to bottom: the title, a gap of 10, the text field of 190 and a margin of 5.
  EXPECT_EQ(two->frame().height(), h + 10 + 190 + 5);
}

TEST_F(MarkViewsTest, TappedLinksOfWebSchemesOpenOutside) {
  auto v = show<KQWMarkQTextView>(questionFrom(R"({"id": 1, "type": "text", "content": "<a href='x'>指南</a>"})"));
  auto& app = ui::Application::sharedApplication();
  // The application object is shared and its list of opened addresses keeps growing, so the test
  // counts from here instead of expecting an empty list.
  const size_t opened = app.openedURLs().size();
  const std::string html = v->titleView->html();
  v->titleView->clickLink("https://example.com/guide");
  uit::pump();
  ASSERT_EQ(app.openedURLs().size(), opened + 1);
  EXPECT_EQ(app.openedURLs().back(), "https://example.com/guide");
  // The tapped address went outside and must not have replaced the question's text in the web
  // view.
  EXPECT_EQ(v->titleView->html(), html);
  // Another scheme loads inside the web view (and fails there, having no page).
  EXPECT_TRUE(KQWMarkShouldLoad(platform::network::URLRequest("fqtest://inside"),
                                ui::WebViewNavigationType::linkClicked));
  // A mail link goes to the system first; this device has no mail
  // application, so the web view loads it itself.
  EXPECT_TRUE(KQWMarkShouldLoad(platform::network::URLRequest("mailto:help@example.com"),
                                ui::WebViewNavigationType::linkClicked));
  // Only tapped links leave the view. The same web scheme with another navigation type, such as
  // the page's own load, stays inside.
  EXPECT_TRUE(KQWMarkShouldLoad(platform::network::URLRequest("https://example.com/"),
                                ui::WebViewNavigationType::other));
  // The two additions are the tapped guide link and the mail link: an address offered to the
  // system is listed even when no application takes it. The fqtest address was never offered.
  EXPECT_EQ(app.openedURLs().size(), opened + 2);
}

// ---- choices ----

constexpr const char* kChoice = R"({"id": 77, "type": "single", "required": true, "content": "<p>门店状态</p>",
  "choices": {"1": {"id": 1, "type": "single", "content": "<p>营业</p>"},
              "2": {"id": 2, "type": "singleplus", "content": "<p>其他</p>"}}})";

// An answer is JSON text inside the question's "content" entry and needs a parse of its own. A
// choice holds "id" and "text", a text question holds "content". While nothing has been answered
// the entry is an empty string.
Value answerOf(const CMarkQuestion& q) { return pf::parseJson(q.answer["content"].stringValue()).value; }

TEST_F(MarkViewsTest, ChoiceAnswersFollowTheSelection) {
  auto q = questionFrom(kChoice);
  auto v = show<KQWMarkQSingleView>(q);
  // A required choice with nothing selected is incomplete, and building the view writes no answer.
  EXPECT_EQ(v->state, 1);
  EXPECT_EQ(q->answer["content"].stringValue(), "");
  ASSERT_EQ(v->choiceViews.size(), 2u);
  EXPECT_EQ(v->choiceViews[0].first, "1");
  auto* field = dynamic_cast<ui::TextView*>(v->choiceView("2")->viewWithTag(1002));
  ASSERT_NE(field, nullptr);
  // Typed into the unselected "singleplus" field: not part of the answer.
  field->setText("装修中");
  // The test sets the text in code, so it makes the call that typing would cause. The view updates
  // the answer there.
  v->textViewDidChange(*field);
  EXPECT_EQ(q->answer["content"].stringValue(), "");
  // Selecting it takes the text; typing then follows.
  auto* radio2 = dynamic_cast<KQWRadioButton*>(v->choiceView("2")->subviews()[0].get());
  ASSERT_NE(radio2, nullptr);
  // Selecting the row reads its field at that moment, so text typed beforehand is picked up
  // although it was left out until now.
  ASSERT_TRUE(uit::tap(radio2->button()));
  EXPECT_EQ(v->state, 2);
  EXPECT_EQ(answerOf(*q)["id"].intValue(), 2);
  // The choices are keyed by strings, but the answer has to carry the id as a number.
  EXPECT_TRUE(answerOf(*q)["id"].isInteger());
  EXPECT_EQ(answerOf(*q)["text"].stringValue(), "装修中");
  field->setText("装修中，下周开业");
  v->textViewDidChange(*field);
  EXPECT_EQ(answerOf(*q)["text"].stringValue(), "装修中，下周开业");
  shot("mark_choice.png");
  // A plain choice clears the text.
  auto* radio1 = dynamic_cast<KQWRadioButton*>(v->choiceView("1")->subviews()[0].get());
  // Choosing one radio must also release the other radio of its group, checked at the end. The
  // text goes with the old choice because a plain row has no field to supply one.
  radio1->handleButtonTap(radio1->button());
  EXPECT_EQ(answerOf(*q)["id"].intValue(), 1);
  EXPECT_EQ(answerOf(*q)["text"].stringValue(), "");
  EXPECT_FALSE(radio2->isChosen());
}

// Every row is 280 points wide in a wider question view, its text 250 (its
// pictures at most 250) and its field 240; a tap on the choice's text is
// the web view's (its links stay live) and chooses nothing, a tap on the
// radio chooses the row.
TEST_F(MarkViewsTest, ChoiceRowsKeepTheirWidthsAndTheRadioChooses) {
  auto q = questionFrom(kChoice);
  // Built by hand because show() makes views 280 wide, and there a row that wrongly stretched to
  // its parent would not be noticed.
  auto v = std::make_shared<KQWMarkQSingleView>(ui::Rect(0, 20, 320, 200));
  v->setTag(10001);
  v->markQuestionViewDelegate = heard_;
  v->build(q);
  root_->view()->addSubview(v);
  uit::pump();
  for (const char* id : {"1", "2"}) {
    SCOPED_TRACE(id);
    auto row = v->choiceView(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->frame().width(), 280);
    auto* text = dynamic_cast<ui::WebView*>(row->viewWithTag(std::atoi(id)));
    ASSERT_NE(text, nullptr);
    // The first 30 points of a row belong to the radio. Text of 250 points then fills the row to
    // 280, while the field of 240 stops 10 points short of it.
    EXPECT_EQ(text->frame().origin.x, 30);
    EXPECT_EQ(text->frame().width(), 250);
    EXPECT_NE(text->html().find("img{max-width: 250px;height: auto;}"), std::string::npos);
  }
  ui::View* field = v->choiceView("2")->viewWithTag(1002);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->frame().origin.x, 30);
  EXPECT_EQ(field->frame().width(), 240);
  auto row = v->choiceView("1");
  ui::View* text = row->viewWithTag(1);
  // Converting to a null view gives window coordinates, which the hit test and the tap need.
  const ui::Rect r = text->convertRect_toView(text->bounds(), nullptr);
  // 20 points in from the right edge of the text, far from the radio at the left of the row.
  const ui::Point at{r.origin.x + r.width() - 20, r.origin.y + 20};
  // Makes sure the touch really lands on the text. Otherwise the missing selection below would
  // prove nothing.
  EXPECT_TRUE(window_->hitTest_withEvent(at, nullptr)->isDescendantOfView(text));
  uit::tapAt(*window_, at);
  uit::pump();
  // A selectedId of 0 means that no row is chosen.
  EXPECT_EQ(v->selectedId, 0);
  EXPECT_EQ(v->state, 1);
  auto* radio = dynamic_cast<KQWRadioButton*>(row->subviews()[0].get());
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(uit::tap(radio->button()));
  EXPECT_EQ(v->selectedId, 1);
  EXPECT_EQ(v->state, 2);
}

TEST_F(MarkViewsTest, ChoiceRestoresASavedAnswerAndAGoneViewIgnoresItsGroup) {
  auto optional = questionFrom(R"({"id": 78, "type": "single", "required": false,
      "choices": {"1": {"id": 1, "type": "single", "content": "是"}}})");
  // An optional question is complete without an answer, and showing it must not invent one.
  EXPECT_EQ(show<KQWMarkQSingleView>(optional)->state, 2);
  EXPECT_EQ(optional->answer["content"].stringValue(), "");

  auto first = questionFrom(kChoice);
  auto old = show<KQWMarkQSingleView>(first);
  auto* radio = dynamic_cast<KQWRadioButton*>(old->choiceView("2")->subviews()[0].get());
  radio->handleButtonTap(radio->button());
  // The page goes; the same question comes back with its saved answer (the
  // group id is the question id, shared with the old view).
  old->releaseData();
  first->answer.set("content", R"({"id": 2, "text": "已搬迁"})");
  const std::string saved = first->answer["content"].stringValue();
  // A second question object with the same id 77, as when the page is built anew. Both views now
  // answer to the radio group "77".
  auto again = questionFrom(kChoice);
  again->answer.set("content", saved);
  auto v = show<KQWMarkQSingleView>(again, 250);
  // The state comes from the saved answer while the view is built, without a tap or a change of
  // text.
  EXPECT_EQ(v->state, 2);
  EXPECT_EQ(v->selectedId, 2);
  auto* field = dynamic_cast<ui::TextView*>(v->choiceView("2")->viewWithTag(1002));
  EXPECT_EQ(field->text(), "已搬迁");
  EXPECT_TRUE(dynamic_cast<KQWRadioButton*>(v->choiceView("2")->subviews()[0].get())->isChosen());
  // A call reaching the released view changes nothing.
  first.reset();
  // The old view still belongs to group "77" but its question is gone. It must ignore the call and
  // leave the new question's answer as it was.
  old->radioButtonSelectedAtIndex_inGroup(1, "77");
  EXPECT_EQ(again->answer["content"].stringValue(), saved);
}

// ---- text ----

TEST_F(MarkViewsTest, TextStateFollowsTheText) {
  auto q = questionFrom(R"({"id": 5, "type": "text", "required": true, "content": "<p>店员人数</p>"})");
  auto v = show<KQWMarkQTextView>(q);
  EXPECT_EQ(v->state, 1);
  // One point in from each side of the 280 wide view, and 66 points down: a title of 56 and a gap
  // of 10.
  EXPECT_EQ(v->textCom->frame(), ui::Rect(1, 40 + 16 + 10, 278, 190));
  struct Row {
    const char* text;
    int32_t state;
  } rows[] = {{"   ", 2}, {"三人", 2}, {"", 1}};
  // The text is not trimmed, so three blanks count as an answer. Clearing the field makes the
  // required question incomplete again, yet the answer is still written, with an empty "content".
  for (const Row& r : rows) {
    v->textCom->setText(r.text);
    v->textViewDidChange(*v->textCom);
    EXPECT_EQ(v->state, r.state) << r.text;
    EXPECT_EQ(answerOf(*q)["content"].stringValue(), r.text);
  }
  // A saved answer, even an empty one, counts.
  auto saved = questionFrom(R"({"id": 6, "type": "text", "required": true})");
  // Here the state depends on an answer being there at all, unlike after an edit, where an empty
  // text gives 1.
  saved->answer.set("content", R"({"content": ""})");
  EXPECT_EQ(show<KQWMarkQTextView>(saved, 300)->state, 2);
  auto broken = questionFrom(R"({"id": 7, "type": "text", "required": true})");
  // An answer that cannot be parsed is treated like a missing one: the field stays empty and the
  // required question incomplete.
  broken->answer.set("content", "{oops");
  auto b = show<KQWMarkQTextView>(broken, 300);
  EXPECT_EQ(b->state, 1);
  EXPECT_EQ(b->textCom->text(), "");
  shot("mark_text.png");
}

// ---- pictures ----

constexpr const char* kPicture = R"({"id": 9, "type": "app_picture", "required": true, "content": "<p>门头照片</p>",
  "extra": {"min": 2, "max": 4, "quality": 0, "camera": 1, "file": 1}})";

TEST_F(MarkViewsTest, PicturesAreReducedStoredAndLaidOut) {
  auto q = questionFrom(kPicture);
  auto v = show<KQWMarkQImageView>(q);
  EXPECT_EQ(v->state, 1);
  // The pixel count a stored picture is reduced to. For 4000 x 3000, 12,000,000 pixels, the factor
  // is the square root of 1766707 / 12000000, about 0.3837, which gives 1535 x 1151. The square
  // picture has 1,000,000 pixels and keeps its size.
  EXPECT_EQ(v->maxPixel, 1766707);
  auto big = ui::Image::fromFile(picture("big.jpg", 4000, 3000));
  ASSERT_EQ(v->appendImageItem(big), KQWMarkQImageView::kStored);
  EXPECT_EQ(v->state, 1);  // one of at least two
  // Stored in the same millisecond: a name of its own.
  ASSERT_EQ(v->appendImageItem(ui::Image::fromFile(picture("square.jpg", 1000, 1000))), KQWMarkQImageView::kStored);
  EXPECT_EQ(v->state, 2);
  const Value items = MarkAnswerFileItems(*q);
  ASSERT_EQ(items.count(), 2u);
  // The name is the clock's time in milliseconds. The clock has not moved between the two
  // pictures, so the second needs the suffix "-1" or it would overwrite the first file.
  EXPECT_EQ(items[0]["fileName"].stringValue(), "1766800000500");
  EXPECT_EQ(items[1]["fileName"].stringValue(), "1766800000500-1");
  EXPECT_EQ(items[0]["filePath"].stringValue(), pf::Sandbox::documentsPath() + "/1766800000500");
  auto stored = ui::Image::fromFile(items[0]["filePath"].stringValue());
  ASSERT_TRUE(stored);
  // One pixel of tolerance covers the rounding of the scaled size.
  EXPECT_NEAR(stored->pixelWidth(), 1535, 1);
  EXPECT_NEAR(stored->pixelHeight(), 1151, 1);
  auto square = ui::Image::fromFile(items[1]["filePath"].stringValue());
  EXPECT_EQ(square->pixelWidth(), 1000);
  EXPECT_EQ(square->pixelHeight(), 1000);

  // Four pictures: the add button wraps to the second row.
  const double H = v->titleView->frame().height();
  v->appendImageItem(ui::Image::fromFile(picture("p3.jpg", 300, 200)));
  v->appendImageItem(ui::Image::fromFile(picture("p4.jpg", 200, 300)));
  EXPECT_EQ(v->imageItemList.size(), 4u);
  // With a title of 56, two rows of 57.5 and a margin of 10 below each make 135, so the view is 10
  // + 56 + 135 = 201 high. The add button is the fifth tile and opens the second row, 67.5 points
  // below the first.
  EXPECT_EQ(v->frame().height(), std::trunc(10 + H + 135));
  EXPECT_EQ(v->btnAppendImageItem->frame(), ui::Rect(10, H + 10 + 67.5, 57.5, 57.5));
  shot("mark_pictures_grid.png");
  // Full: the add button says so with the largest count.
  v->onAppendImageItem(*v->btnAppendImageItem);
  ASSERT_FALSE(heard_->messages.empty());
  EXPECT_EQ(heard_->messages.back(), "最多上传4个文件");
  // The limit is enforced when a picture is added too, not just by the button, because pictures
  // can also arrive without it.
  EXPECT_EQ(v->appendImageItem(big), KQWMarkQImageView::kFull);
}

TEST_F(MarkViewsTest, PictureLimitsQualityAndRemoval) {
  // An empty "extra" means a largest count of 0: the question is complete as it stands and refuses
  // the first picture.
  auto none = questionFrom(R"({"id": 10, "type": "app_picture", "required": false, "extra": {}})");
  auto nv = show<KQWMarkQImageView>(none);
  EXPECT_EQ(nv->state, 2);
  nv->onAppendImageItem(*nv->btnAppendImageItem);
  EXPECT_EQ(heard_->messages, std::vector<std::string>{"最多上传0个文件"});
  // Both views report to the same recorder, so the list is emptied for the exact comparison
  // further down.
  heard_->messages.clear();

  auto q = questionFrom(R"({"id": 11, "type": "app_picture", "extra": {"min": 1, "max": 2, "quality": 1, "file": 1}})");
  auto v = show<KQWMarkQImageView>(q, 250);
  // The album gives three: two fit, the rest is refused once.
  std::vector<ui::LibraryAssetPtr> assets;
  for (const char* n : {"a1.jpg", "a2.jpg", "a3.jpg"}) {
    platform::media::Asset a;
    a.path = picture(n, 640, 480);
    a.filename = n;
    assets.push_back(std::make_shared<ui::LibraryAsset>(a));
  }
  ui::AssetsPickerController picker;
  v->assetsPickerController_didFinishPickingAssets(picker, assets);
  // The pictures that fit are kept even though the selection as a whole is too large, and the
  // message names the limit of 2.
  EXPECT_EQ(v->imageItemList.size(), 2u);
  EXPECT_EQ(heard_->messages, std::vector<std::string>{"个数已经超过了2"});
  Value items = MarkAnswerFileItems(*q);
  for (const Value& item : items) {
    auto img = ui::Image::fromFile(item["filePath"].stringValue());
    EXPECT_EQ(img->pixelWidth(), 320);
    EXPECT_EQ(img->pixelHeight(), 426);
  }
  // After the upload added URLs, the view writes its own list back.
  Value withUrls = items;
  withUrls.mutableArray()->at(0).set("url", "http://peer/files/x");
  q->answer.set("content", pf::toJson(withUrls));
  // Removing the first: its file goes, the rest is renumbered.
  const std::string gone = items[0]["filePath"].stringValue();
  // The viewer hands the item back inside a std::any, which has to hold exactly the shared pointer
  // type the grid stores for the view to get it out again.
  EXPECT_TRUE(v->fullImageView_removeImage(*std::make_shared<KQWFullImageView>(), std::any(v->imageItemList[0])));
  EXPECT_FALSE(std::filesystem::exists(gone));
  ASSERT_EQ(v->imageItemList.size(), 1u);
  // An item's order and its tile's tag are its position in the grid. Both must move up after a
  // removal, since a later removal finds its answer entry by that position.
  EXPECT_EQ(v->imageItemList[0]->order, "0");
  EXPECT_EQ(v->imageItemList[0]->imageView->tag(), 0);
  EXPECT_FALSE(MarkAnswerFileItems(*q)[0].contains("url"));
  // A stale item (wrong index for its path) is refused with the viewer left open.
  auto stale = std::make_shared<KQWMarkQImageView::GridItem>(KQWMarkQImageView::GridItem{"0", "/nowhere", nullptr});
  EXPECT_FALSE(v->fullImageView_removeImage(*std::make_shared<KQWFullImageView>(), std::any(stale)));
  EXPECT_EQ(heard_->messages.back(), "移除答案失败");
}

TEST_F(MarkViewsTest, AddButtonOffersWhatExtraAllows) {
  // The question allows the camera, but the device has none. Both are needed for the camera entry,
  // so only the album is offered besides cancel.
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.cameraAvailable = false; });
  auto q = questionFrom(kPicture);
  auto v = show<KQWMarkQImageView>(q);
  v->onAppendImageItem(*v->btnAppendImageItem);
  auto sheet = uit::topSheet();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->numberOfButtons(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "取消");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "从相册选择");
  sheet->dismissWithClickedButtonIndex_animated(0, false);
  // Brings the camera back, for the second half of this test and for the tests that run after it.
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.cameraAvailable = true; });
  v->onAppendImageItem(*v->btnAppendImageItem);
  sheet = uit::topSheet();
  ASSERT_EQ(sheet->numberOfButtons(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "拍照");
  // Once the question is gone the view ignores its button.
  sheet->dismissWithClickedButtonIndex_animated(0, false);
  // This was the last owner of the question.
  q.reset();
  v->onAppendImageItem(*v->btnAppendImageItem);
  EXPECT_FALSE(uit::topSheet());
}

// ---- clips ----

TEST_F(MarkViewsTest, ClipTimesAndLimits) {
  struct Row {
    double seconds;
    const char* text;
  } rows[] = {{75.6, "01:15"}, {3599.9, "59:59"}, {3600, "00:00"}, {0, "00:00"}, {-3, "00:00"}};
  // Fractions are cut off, not rounded: 75.6 seconds are 1 minute and 15 seconds. Only lengths
  // from 0 up to just under an hour are shown; an hour or a negative length gives "00:00".
  for (const Row& r : rows) EXPECT_EQ(KQWMarkClipText(r.seconds), r.text) << r.seconds;

  auto none = questionFrom(R"({"id": 12, "type": "app_audio", "required": false})");
  auto nv = show<KQWMarkQAudioView>(none);
  EXPECT_EQ(nv->state, 2);
  // Without "extra" the largest count is 0, so the recorder is refused before it opens.
  nv->openRecordView();
  EXPECT_EQ(heard_->messages, std::vector<std::string>{"个数已经超过了0"});
}

std::string writeWav(const std::string& name, double seconds) {
  const std::string path = pf::Sandbox::cachesPath() + "/" + name;
  std::filesystem::create_directories(pf::Sandbox::cachesPath());
  // The length is given in samples at 8000 a second: 75.6 seconds become 604800 samples.
  return fqtest::writeSilentWav(path, uint32_t(seconds * 8000));
}

TEST_F(MarkViewsTest, ClipsFromTheRecorderListRemoveAndRenumber) {
  auto q = questionFrom(R"({"id": 13, "type": "app_audio", "required": true, "content": "<p>环境音</p>",
      "extra": {"min": 2, "max": 3, "max_time": 60}})");
  auto v = show<KQWMarkQAudioView>(q);
  EXPECT_EQ(v->state, 1);
  const std::string a = writeWav("1766800000001.wav", 75.6), b = writeWav("1766800000002.wav", 2);
  KQWAudioRecordView recorder;
  // The last argument tells how the recording ended. As used here, 2 keeps the clip, 3 keeps it
  // and reports that the longest time was reached, and 1 adds nothing even when a valid path comes
  // along. The recorder object itself only fills the parameter.
  v->audioRecordView_ret_withState(recorder, Value::dict({{"filePath", a}, {"fileName", "1766800000001.wav"}}), 2);
  EXPECT_EQ(v->state, 1);
  v->audioRecordView_ret_withState(recorder, Value::dict({{"filePath", b}, {"fileName", "1766800000002.wav"}}), 3);
  EXPECT_EQ(v->state, 2);
  EXPECT_EQ(heard_->messages, std::vector<std::string>{"达到录音时长，已自动保存"});
  v->audioRecordView_ret_withState(recorder, Value::dict({{"filePath", b}, {"fileName", "x"}}), 1);
  ASSERT_EQ(v->audioItemList.size(), 2u);
  // The result holds just a path and a name, so the view has to read the length from the file
  // itself.
  EXPECT_EQ(v->audioItemList[0]->time, "01:15");
  EXPECT_EQ(v->audioItemList[0]->labelLastTime->text(), "01:15");
  const ui::Rect tile = v->audioItemList[0]->imageView->frame(), label = v->audioItemList[0]->labelLastTime->frame();
  EXPECT_EQ(label.height(), 11);
  // The label starts 41.5 points down the tile and is 11 high, which leaves 5 points below it.
  EXPECT_EQ(label.origin.y - tile.origin.y, 57.5 - 16);
  EXPECT_EQ(MarkAnswerFileItems(*q).count(), 2u);
  shot("mark_clips.png");

  // A recorder that never recorded: a tile but no answer item.
  v->audioRecordView_ret_withState(recorder, Value::dict({{"filePath", ""}, {"fileName", ""}}), 2);
  EXPECT_EQ(heard_->messages.back(), "找不到文件");
  // From here on there are more tiles than answer items: three against two.
  EXPECT_EQ(v->audioItemList.size(), 3u);
  EXPECT_EQ(v->audioItemList[2]->time, "00:00");
  EXPECT_EQ(MarkAnswerFileItems(*q).count(), 2u);

  EXPECT_TRUE(v->fullAudioView_removeImage(*std::make_shared<KQWFullAudioView>(), std::any(v->audioItemList[0])));
  EXPECT_FALSE(std::filesystem::exists(a));
  ASSERT_EQ(v->audioItemList.size(), 2u);
  EXPECT_EQ(v->audioItemList[0]->order, "0");
  EXPECT_EQ(v->audioItemList[0]->imageView->tag(), 0);
  // Two tiles are left but only one answer item, below the minimum of 2. The state follows the
  // answer, not the tiles.
  EXPECT_EQ(v->state, 1);
  // The empty clip's tile cannot be removed: it has no answer item.
  EXPECT_FALSE(v->fullAudioView_removeImage(*std::make_shared<KQWFullAudioView>(), std::any(v->audioItemList[1])));
  EXPECT_EQ(heard_->messages.back(), "移除答案失败");
  v->releaseData();
  EXPECT_EQ(v->audioItemList.size(), 2u);  // the tiles stay
}

// A clip tile's time reads on the light tile: the label's rectangle holds
// dark text pixels.
TEST_F(MarkViewsTest, ClipTimeReadsOnItsTile) {
  auto q = questionFrom(R"({"id": 14, "type": "app_audio", "required": false, "content": "<p>环境音</p>",
      "extra": {"min": 0, "max": 2, "max_time": 60}})");
  auto v = show<KQWMarkQAudioView>(q);
  const std::string a = writeWav("1766800000003.wav", 8);
  KQWAudioRecordView recorder;
  v->audioRecordView_ret_withState(recorder, Value::dict({{"filePath", a}, {"fileName", "1766800000003.wav"}}), 2);
  ASSERT_EQ(v->audioItemList.size(), 1u);
  uit::pump();
  // Drawn at two pixels a point, which is why the label's frame is doubled in the loops below.
  auto shotOf = ui::snapshotView(*v, 2);
  ASSERT_TRUE(shotOf);
  const ui::Rect label = v->audioItemList[0]->labelLastTime->frame();
  int dark = 0;
  for (int y = int(label.origin.y * 2); y < int((label.origin.y + label.height()) * 2); ++y)
    for (int x = int(label.origin.x * 2); x < int((label.origin.x + label.width()) * 2); ++x) {
      const uint32_t p = shotOf->pixelAt(x, y);
      // Red is in the top byte, then green and blue, with alpha in the lowest. The weights give
      // brightness as the eye sees it, from 0 for black to 255 for white.
      const double lum = 0.299 * double(p >> 24) + 0.587 * double((p >> 16) & 0xFF) + 0.114 * double((p >> 8) & 0xFF);
      if (lum < 120) ++dark;
    }
  // Asks for a good number of dark pixels, so that a stray one from an edge cannot pass for text.
  EXPECT_GT(dark, 20);
  shot("mark_clip_time.png");
  std::filesystem::remove(a);
}

// The record button opens the recorder over the window; its time limit
// keeps the clip (microphone tone, manual clock).
TEST_F(MarkViewsTest, RecordButtonRecordsAClipUntilItsLongestTime) {
  allowMicrophone();
  auto q = questionFrom(R"({"id": 14, "type": "app_audio", "extra": {"min": 1, "max": 1, "max_time": 2}})");
  auto v = show<KQWMarkQAudioView>(q);
  ASSERT_TRUE(uit::tap(*v->btnOpenRecordView));
  ASSERT_TRUE(v->audioRecordView);
  // The recorder lies over the whole window and is not part of the question view, so the view has
  // to take it away itself.
  EXPECT_EQ(v->audioRecordView->superview(), window_.get());
  // Runs 3.5 seconds, well past the limit of 2, in steps of 100 ms. Handling the run loop after
  // each step lets the recorder's timer tick as it would in real time instead of once after a
  // single jump.
  for (int ms = 0; ms < 3500; ms += 100) {
    clock_->advanceMs(100);
    pf::RunLoop::main().runUntilIdle();
  }
  // Reaching the limit closes the recorder without any tap, and its clip meets the minimum of 1.
  EXPECT_FALSE(v->audioRecordView);
  ASSERT_EQ(v->audioItemList.size(), 1u);
  EXPECT_EQ(v->state, 2);
  EXPECT_EQ(heard_->messages, std::vector<std::string>{"达到录音时长，已自动保存"});
  const Value items = MarkAnswerFileItems(*q);
  ASSERT_EQ(items.count(), 1u);
  EXPECT_GT(std::filesystem::file_size(items[0]["filePath"].stringValue()), 16000u * 2 * 2);
  EXPECT_EQ(v->audioItemList[0]->time, "00:03");  // the first tick past 2 s
  // Full: the button refuses another clip.
  v->openRecordView();
  EXPECT_EQ(heard_->messages.back(), "个数已经超过了1");
}

// A page cleared while its recorder runs (the user left the task): the
// recording ends, its overlay goes and its unfinished clip is deleted.
TEST_F(MarkViewsTest, ReleasingTheQuestionEndsARunningRecording) {
  allowMicrophone();
  auto q = questionFrom(R"({"id": 15, "type": "app_audio", "extra": {"min": 1, "max": 2, "max_time": 60}})");
  auto v = show<KQWMarkQAudioView>(q);
  ASSERT_TRUE(uit::tap(*v->btnOpenRecordView));
  // A reference of the test's own: the view lets go of the recorder on release, and the recorder
  // is examined after that.
  auto recorder = v->audioRecordView;
  ASSERT_TRUE(recorder && recorder->recorder);
  // Long enough for the clip's file to exist and far below the limit of 60 seconds, so only the
  // release can end the recording.
  clock_->advanceMs(1000);
  pf::RunLoop::main().runUntilIdle();
  const std::string clip = recorder->retData["filePath"].stringValue();
  ASSERT_TRUE(std::filesystem::exists(clip));
  v->releaseData();
  EXPECT_FALSE(v->audioRecordView);
  EXPECT_FALSE(recorder->recording);
  EXPECT_EQ(recorder->superview(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(clip));
  // The interrupted clip must not have become an answer on its way out.
  EXPECT_EQ(MarkAnswerFileItems(*q).count(), 0u);
}

// ---- the sample page screen ----

TEST_F(MarkViewsTest, SamplePageScreenShowsThreeQuestions) {
  // On a phone wider than 320 points too.
  const platform::device::DeviceProfile profile = platform::device::DeviceProfile::current();
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.screenBounds = {0, 0, 375, 667}; });
  window_->setRootViewController(nullptr);
  // A new window is made because the one from SetUp was created with the earlier, narrower screen
  // bounds.
  window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  window_->makeKeyAndVisible();
  auto sample = std::make_shared<KQWMarkDoPageViewController>();
  window_->setRootViewController(sample);
  uit::pump();
  auto* page = sample->view()->viewWithTagAs<KQWMarkPageView>(101);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->qViewList.size(), 3u);
  EXPECT_NE(dynamic_cast<KQWMarkQTextView*>(page->qViewList[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<KQWMarkQAudioView*>(page->qViewList[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<KQWMarkQImageView*>(page->qViewList[2].get()), nullptr);
  // The sample questions start without the answers they require, so the page is incomplete.
  EXPECT_EQ(page->state, 1);
  EXPECT_TRUE(uit::tapText("获取答案"));
  shot("mark_sample_page.png");
  // The page at (20, 20) 280 wide, its questions 280, the button (0, 0, 320, 20).
  ASSERT_EQ(sample->view()->bounds().width(), 375);
  EXPECT_EQ(page->frame().origin.x, 20);
  EXPECT_EQ(page->frame().width(), 280);
  for (auto& q : page->qViewList) EXPECT_EQ(q->frame().width(), 280);
  EXPECT_EQ(sample->view()->subviews().back()->frame(), ui::Rect(0, 0, 320, 20));  // the button
  // The screen is taken off the window before the profile changes back, and the display then reads
  // its bounds from the restored profile for the tests that follow.
  window_->setRootViewController(nullptr);
  platform::device::DeviceProfile::setCurrent(profile);
  ui::Screen::useDeviceProfile();
}

}  // namespace
