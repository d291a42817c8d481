// Choice components on real step pages (heading sizes, branching, "other"
// texts, the answers a page collects) and the radio button groups.
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_radio_button.h"
#include "platform/foundation/json.h"
#include "task_test_support.h"
#include "tests/app/support/phone_width.h"
#include "tests/support/test_server.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
using pf::Value;

// The pixels don't matter here; the heading test needs just the 600 by 300 proportions.
std::string pngOf(int w, int h) {
  auto data = ui::Image::blank(w, h)->pngData();
  return std::string(data.begin(), data.end());
}

// Fills a 40 by 40 image with one colour, high byte first: 0x2060E0FF becomes the bytes 20, 60,
// E0, FF, repeated 1600 times. Tests can then recognise an image by a single pixel.
std::string coloured(uint32_t rgba) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 40 * 40; ++i)
    for (int s : {24, 16, 8, 0}) px.push_back(uint8_t(rgba >> s));
  auto data = ui::Image::fromRGBA(40, 40, px, false)->pngData();
  return std::string(data.begin(), data.end());
}

// Pages are described as JSON and opened through the real task factory, while icons come from a
// local server. The expected frames in the tests rely on the 320 point width set here.
class ChoiceTest : public ScreenTest {
 protected:
  void SetUp() override {
    // Set before the base class builds its window, so that everything is laid out at this width
    // from the start.
    ui::Screen::setBounds(ui::Rect(0, 0, 320, 568));
    ScreenTest::SetUp();
    server_.on("/wide.png", fqtest::Reply::bytes(pngOf(600, 300), "image/png"));
    server_.on("/blue.png", fqtest::Reply::bytes(coloured(0x2060E0FF), "image/png"));
    server_.on("/red.png", fqtest::Reply::bytes(coloured(0xE02020FF), "image/png"));
    server_.on("/gone.png", fqtest::Reply::code(404));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    // The bounds are global, so tests that run later would otherwise inherit 320 by 568.
    ui::Screen::useDeviceProfile();
  }
  // The first step page of a task of the given pages.
  KQWStepContinousViewController* open(const std::string& pagesJson) {
    auto info = std::make_shared<FQTaskInfo>();
    info->category = "IOS_STEP";
    info->serverId = 192;
    // Callers pass just the array of pages; the envelope that buildArrayWithDic reads is added
    // here.
    auto layout = pf::parseJson(R"({"app_version":1,"layout":{"pages":)" + pagesJson + "}}").value;
    // A layout that cannot be built leaves an empty list of pages rather than throwing.
    info->viewArray = FQView::buildArrayWithDic(layout).value_or(std::vector<std::shared_ptr<FQView>>{});
    infos_.push_back(info);
    auto screen = KQWTaskBaseStepViewController::buildView(info);
    if (!screen) return nullptr;
    nav_->pushViewController_animated(screen, false);
    uit::pump();
    // The task screen is a pager with a navigation controller of its own; the step pages live on
    // that inner stack, not on nav_.
    auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(screen.get());
    return pager ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
                 : nullptr;
  }
  std::string url(const std::string& path) { return server_.url(path); }
  // Gives null for a null page, an index past the end or a component of another type, so a failed
  // open() shows up at the caller's ASSERT_TRUE.
  template <typename T>
  T* com(KQWStepContinousViewController* p, size_t i) {
    return p && i < p->comArray.size() ? dynamic_cast<T*>(p->comArray[i].get()) : nullptr;
  }
  fqtest::TestServer server_;
  std::vector<std::shared_ptr<FQTaskInfo>> infos_;
};

// A fragment without outer braces, to be spliced into a component's object. Its three rows of 64
// points make the 192 in the heights below.
const char* kThree = R"("options":[{"title":"甲"},{"title":"乙"},{"title":"丙"}])";

TEST_F(ChoiceTest, HeadingHeightsAndTheIconPlace) {
  // A name adds a 64 point strip above the rows. The wide icon scaled to the 290 point width is
  // 145 high, plus 10 makes 155; less 15 above and below, the view is 125 high. With a name it
  // starts at 64 + 15 = 79. An icon that fails to load still takes a 64 point strip, which leaves
  // 64 - 30 = 34 for the view.
  struct Case {
    std::string title;
    double height, iconY, iconHeight;  // iconHeight < 0: no icon view
  } cases[] = {
      {"", 192, 0, -1},
      {R"({"name":"你常去哪里？"})", 64 + 192, 0, -1},
      {R"({"icon":")" + url("/wide.png") + R"("})", 155 + 192, 15, 125},  // 290/600 × 300 + 10
      {R"({"name":"看图","icon":")" + url("/wide.png") + R"("})", 155 + 64 + 192, 79, 125},
      {R"({"icon":")" + url("/gone.png") + R"("})", 64 + 192, 15, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The comma belongs to the fragment, so the case without a title leaves the key out and the
    // JSON stays valid.
    std::string title = c.title.empty() ? "" : R"(,"title":)" + c.title;
    auto* p = open(R"([{"views":[{"type":"input","category":"Choice","sub_type":"vertical",)" + std::string(kThree) +
                   title + "}]}]");
    auto* v = com<KQWVerticalChoice>(p, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->frame().height(), c.height);
    EXPECT_EQ(v->frame().width(), 290);
    // The last row ends exactly at the bottom edge, so the heading's height has pushed the rows
    // down and not merely enlarged the view.
    EXPECT_EQ(v->chocieArray.back()->frame().origin.y, c.height - 64);
    auto* icon = uit::findFirst<EMAsyncImageView>(v);
    if (c.iconHeight < 0) {
      EXPECT_FALSE(icon);
    } else {
      ASSERT_TRUE(icon);
      EXPECT_EQ(icon->frame(), ui::Rect(15, c.iconY, 260, c.iconHeight));
    }
    // Each case opens its own task, so the previous one is taken off the stack first.
    nav_->popToRootViewControllerAnimated(false);
  }
}

// The "other" text field runs to the same margin before the row's right
// edge on every phone width.
TEST_F(ChoiceTest, TheOtherFieldKeepsItsRightMarginOnEveryWidth) {
  // Negative means not measured yet. The first width in the list sets the gap that the others are
  // compared with.
  double gapOn320 = -1;
  for (double width : apptest::kPhoneWidths) {
    SCOPED_TRACE(width);
    // Has to exist before open(), so that the page is laid out at this width; it lasts for one
    // pass of the loop.
    apptest::PhoneWidth phone(width, *window_);
    auto* p = open(R"([{"views":[{"type":"input","category":"Choice","sub_type":"vertical",)"
                   R"("options":[{"title":"完好"},{"title":"其他","more":1}]}]}])");
    auto* v = com<KQWVerticalChoice>(p, 0);
    ASSERT_TRUE(v);
    KQWChoiceRow& other = *v->chocieArray[1];
    EXPECT_DOUBLE_EQ(other.frame().width(), v->frame().width());
    const double gap = apptest::rightGap(*other.tfInput, other);
    if (gapOn320 < 0) gapOn320 = gap;
    EXPECT_DOUBLE_EQ(gap, gapOn320);
    // Equal gaps alone would also hold for a field that sticks out of the row by a constant
    // amount.
    EXPECT_GT(gap, 0);
    EXPECT_GT(other.tfInput->frame().origin.x, other.lbText->frame().origin.x);
    nav_->popToRootViewControllerAnimated(false);
  }
}

TEST_F(ChoiceTest, AVerticalChoiceBranchesAndAnswersWithItsOtherText) {
  const std::string pages =
      R"([{"views":[{"type":"input","category":"Choice","sub_type":"vertical","necessary":1,"title":{"name":"去哪一页？"},
          "options":[{"title":"去第四页","step":3},{"title":"其他","more":1},{"title":"下一页","step":0}]}]},
          {"views":[]},{"views":[]},{"views":[]}])";
  auto* p = open(pages);
  auto* v = com<KQWVerticalChoice>(p, 0);
  ASSERT_TRUE(v);
  // "necessary" keeps the next button disabled until a row is chosen.
  EXPECT_FALSE(p->nextStepButton->isEnabled());
  EXPECT_EQ(p->makeTask()->userinputList[0]->detail, "");  // nothing chosen yet
  auto& other = *v->chocieArray[1];
  EXPECT_FALSE(other.tfInput->isHidden());
  EXPECT_TRUE(v->chocieArray[0]->tfInput->isHidden());
  EXPECT_GT(other.tfInput->frame().origin.x, other.lbText->frame().origin.x);

  uit::tap(*v->chocieArray[0]->btnChoice);
  // stepAdd is relative to the current page: from page 0 a step of 3 leads to index 3, the fourth
  // page.
  EXPECT_EQ(p->stepAdd, 3);
  EXPECT_TRUE(p->nextStepButton->isEnabled());
  EXPECT_FALSE(other.tfInput->isEnabled());
  uit::tap(*other.lbText);  // the row's label chooses it too
  EXPECT_TRUE(other.btnChoice->isSelected());
  EXPECT_FALSE(v->chocieArray[0]->btnChoice->isSelected());
  // This row has no "step", so the branch of the earlier choice is replaced by the default of one
  // page.
  EXPECT_EQ(p->stepAdd, 1);
  EXPECT_TRUE(other.tfInput->isEnabled());
  uit::tap(*other.tfInput);
  uit::typeText(*other.tfInput, "公园");
  // activePostionY is compared as a float, so the double from the frame is narrowed to match.
  EXPECT_EQ(v->activePostionY, float(other.frame().origin.y));
  EXPECT_TRUE(v->isActive);
  other.tfInput->resignFirstResponder();  // the keyboard moved the page up
  uit::pump();
  shot("choice-vertical-other.png");
  auto input = p->makeTask()->userinputList[0];
  EXPECT_EQ(input->uiType(), FQInputKindChoice);
  // The row's title and the typed text are joined by %$%.
  EXPECT_EQ(input->detail, "其他%$%公园");
  // Not the chosen row, which is 1 at this point.
  EXPECT_EQ(pf::parseJson(input->extraDesc).value["index"].integerValue(), 0);

  uit::tap(*v->chocieArray[0]->btnChoice);
  // The typed text stays in its field but is left out of the answer, because its row is no longer
  // chosen.
  EXPECT_EQ(p->makeTask()->userinputList[0]->detail, "去第四页");
  EXPECT_EQ(other.tfInput->text(), "公园");  // kept for when the row comes back
  p->clickToNext();
  uit::pump();
  auto* inner = dynamic_cast<ui::NavigationController*>(p->parentViewController());
  ASSERT_TRUE(inner);
  // The jump pushes the fourth page directly on the first; the two pages between never enter the
  // stack, so one pop returns to the choice.
  ASSERT_EQ(inner->viewControllers().size(), 2u);
  EXPECT_EQ(dynamic_cast<KQWStepBaseViewController*>(inner->topViewController())->stepIndex, 3);
  inner->popViewControllerAnimated(false);
  uit::pump();
  uit::tap(*v->chocieArray[2]->btnChoice);  // "step" 0: the following page
  p->clickToNext();
  uit::pump();
  EXPECT_EQ(dynamic_cast<KQWStepBaseViewController*>(inner->topViewController())->stepIndex, 1);
}

// Rows toggle independently here. The test follows the answer from empty, through picks made out
// of order, back to empty.
TEST_F(ChoiceTest, AMultipleChoiceAnswersItsRowsInOrderAndCanBecomeUnansweredAgain) {
  auto* p = open(R"([{"views":[{"type":"input","category":"MultiChoice","necessary":1,"title":{"name":"几时？"},
      "options":[{"title":"早"},{"title":"午","step":2},{"title":"晚","more":1}]}]},{"views":[]},{"views":[]}])");
  auto* m = com<KQWMultiChoice>(p, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->frame().height(), 64 + 192);
  // Unanswered is an empty JSON array here, while a single choice gives an empty string.
  EXPECT_EQ(p->makeTask()->userinputList[0]->detail, "[]");
  // The last row is picked before the first, so the order of the answer below can't come from the
  // order of the taps.
  uit::tap(*m->chocieArray[2]->btnChoice);
  EXPECT_TRUE(m->chocieArray[2]->tfInput->isEnabled());
  m->chocieArray[2]->tfInput->setText("x");
  uit::tap(*m->chocieArray[0]->btnChoice);
  EXPECT_FALSE(m->chocieArray[2]->tfInput->isEnabled());  // only the row just chosen edits
  EXPECT_TRUE(p->nextStepButton->isEnabled());
  auto input = p->makeTask()->userinputList[0];
  EXPECT_EQ(input->uiType(), FQInputKindMultiChoice);
  // Parsed before comparing, so the layout of the JSON text does not matter. The third row's text
  // counts although its field is disabled by now.
  EXPECT_EQ(pf::parseJson(input->detail).value, Value::array({"早", "晚%$%x"}));
  // This row carries "step" 2, which a single choice would have followed.
  uit::tap(*m->chocieArray[1]->btnChoice);
  EXPECT_EQ(p->stepAdd, 1);  // never branches
  // All three rows are chosen at this point, so one tap on each clears them all and the required
  // question is open again.
  for (int i : {0, 1, 2}) uit::tap(*m->chocieArray[size_t(i)]->btnChoice);
  EXPECT_FALSE(m->finishedInput);
  EXPECT_FALSE(p->nextStepButton->isEnabled());
  EXPECT_FALSE(p->btnSave->isEnabled());
}

// A Choice without a "sub_type" is shown as a grid.
TEST_F(ChoiceTest, TheGridShowsIconsAndAnswersTheChosenTitle) {
  auto* p = open(R"([{"views":[{"type":"input","category":"Choice","options":[
      {"title":"蓝","icon":")" + url("/blue.png") + R"(","icon_select":")" + url("/red.png") + R"("},
      {"title":"坏","icon":")" + url("/gone.png") + R"("},{"title":"其他"},{"title":"随便"}]}]}])");
  auto* g = com<KQWChoiceCom>(p, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(p->makeTask()->userinputList[0]->detail, "");
  // Looks the cell up afresh on each call instead of holding a pointer across the selection.
  auto cell = [&](long row) {
    return dynamic_cast<KQWChoiceCollectionViewCell*>(g->myCollectionView->cellForItemAtIndexPath({0, row}));
  };
  ASSERT_TRUE(cell(3));
  // The middle of the 40 by 40 image, enough to tell the blue icon from the red one.
  EXPECT_EQ(cell(0)->iconImageView->image()->pixelAt(20, 20), 0x2060E0FFu);
  EXPECT_EQ(cell(0)->iconImageView->highlightedImage()->pixelAt(20, 20), 0xE02020FFu);
  // The server answers 404 for this icon, and the cell stays without an image.
  EXPECT_FALSE(cell(1)->iconImageView->image());
  EXPECT_EQ(cell(2)->iconImageView->image()->size(), ui::Size(50, 50));  // the bundle's image for "其他"
  // Compared by content, because both titles could have fallen back to one common image.
  EXPECT_NE(cell(2)->iconImageView->image()->pngData(), cell(3)->iconImageView->image()->pngData());
  g->myCollectionView->userSelectItem({0, 0});
  EXPECT_TRUE(cell(0)->iconImageView->isHighlighted());
  EXPECT_TRUE(g->finishedInput);
  shot("choice-grid-chosen.png");
  auto input = p->makeTask()->userinputList[0];
  EXPECT_EQ(input->uiType(), FQInputKindChoice);
  EXPECT_EQ(input->detail, "蓝");
}

// A finger that lands on a choice and drags scrolls the page and leaves the
// answers as they were; a tap on the same place chooses.
TEST_F(ChoiceTest, ADragStartingOnAChoiceScrollsThePageAndChoosesNothing) {
  // Ten more rows of 64 points are 640 high, more than the 568 point screen, so the page has room
  // to scroll by the 120 points dragged below.
  std::string many;
  for (int i = 0; i < 10; ++i) many += std::string(i ? "," : "") + R"({"title":"选项)" + std::to_string(i) + R"("})";
  // Here "more" is the string "1", where the other tests use the number; the last case expects the
  // separator, so this form opens a text field too.
  auto* p = open(R"([{"views":[
      {"type":"input","category":"Choice","sub_type":"horizontal","title":{"name":"营业？"},
       "options":[{"title":"是"},{"title":"否","more":"1"}]},
      {"type":"input","category":"MultiChoice","title":{"name":"服务"},"options":[{"title":"外卖"},{"title":"堂食"}]},
      {"type":"input","category":"Choice","sub_type":"vertical","title":{"name":"招牌"},
       "options":[{"title":"完好"},{"title":"其他","more":"1"}]},
      {"type":"input","category":"Choice","sub_type":"vertical","options":[)" + many + "]}]}]");
  auto* grid = com<KQWChoiceCom>(p, 0);
  auto* multi = com<KQWMultiChoice>(p, 1);
  auto* vertical = com<KQWVerticalChoice>(p, 2);
  ASSERT_TRUE(grid && multi && vertical);
  auto& page = *p->scrollView;
  // A snapshot of all three questions in a fixed order; Case::answer is an index into it.
  auto answers = [&] {
    std::string several;  // the multiple choice's JSON array without its layout
    const auto chosen = multi->inputData();
    for (char ch : chosen->detail)
      if (ch != '\n' && ch != ' ') several += ch;
    return std::vector<std::string>{grid->inputData()->detail, several, vertical->inputData()->detail};
  };
  const auto unanswered = answers();
  // The cases build on each other: the second multiple choice pick expects both titles because the
  // first is still chosen. The last one ends in %$% with nothing after it, as no text was typed.
  struct Case {
    const char* name;
    ui::View* target;
    size_t answer;
    std::string chosen;
  } cases[] = {
      {"grid cell", grid->myCollectionView->cellForItemAtIndexPath({0, 0}), 0, "是"},
      {"multi label", multi->chocieArray[0]->lbText.get(), 1, R"(["外卖"])"},
      {"multi button", multi->chocieArray[1]->btnChoice.get(), 1, R"(["外卖","堂食"])"},
      {"vertical label", vertical->chocieArray[0]->lbText.get(), 2, "完好"},
      {"vertical button", vertical->chocieArray[1]->btnChoice.get(), 2, "其他%$%"},
  };
  // With a null view the point comes out in window coordinates, which the drag and the tap need.
  auto centre = [](ui::View* v, const ui::View* in) {
    return v->convertPoint_toView({v->bounds().width() / 2, v->bounds().height() / 2}, in);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.target);
    // Brings the target to about 250 points below the top, leaving space for the upward drag. A
    // centre at 600 gives offset 350; one at 100 would give -150 and is held at 0.
    page.setContentOffset({0, std::max(0.0, centre(c.target, &page).y - 250)});
    uit::pump();
    const auto before = answers();
    const double offset = page.contentOffset().y;
    const ui::Point at = centre(c.target, nullptr);
    uit::drag(*window_, at, {at.x, at.y - 120});
    // The finger moves up 120 points, so the content offset grows by the same amount.
    EXPECT_NEAR(offset + 120, page.contentOffset().y, 0.5);
    EXPECT_EQ(before, answers());

    // Undoes the scroll, so that the same window point lies over the target again and the tap
    // differs from the drag in movement alone.
    page.setContentOffset({0, offset});
    uit::pump();
    uit::tapAt(*window_, at);
    auto after = answers();
    EXPECT_EQ(c.chosen, after[c.answer]);
    // Puts the old value back in the one answer that should change; comparing the whole list then
    // shows that the tap left the other questions alone.
    after[c.answer] = before[c.answer];
    EXPECT_EQ(before, after);
  }
  EXPECT_NE(unanswered, answers());
}

// makeTask() on a later page also gathers the answers of the pages before it. This checks that it
// follows the route taken, and that a changed choice replaces the earlier route.
TEST_F(ChoiceTest, ABranchCollectsOnlyThePagesOnItsWay) {
  // Puts one remark on each page, so every page visited leaves at least one answer behind.
  auto remark = [](int page) {
    return R"({"type":"input","category":"Remark","hint":"p)" + std::to_string(page) + R"("})";
  };
  const std::string pages = R"([{"views":[{"type":"input","category":"Choice","sub_type":"vertical",
      "options":[{"title":"跳","step":3},{"title":"顺"}]},)" + remark(0) + "]}," +
                            R"({"views":[)" + remark(1) + "]},{\"views\":[" + remark(2) + "]},{\"views\":[" +
                            remark(3) + "]}]";
  auto* p = open(pages);
  auto* v = com<KQWVerticalChoice>(p, 0);
  ASSERT_TRUE(v);
  auto* inner = dynamic_cast<ui::NavigationController*>(p->parentViewController());
  ASSERT_TRUE(inner);
  // Lists the page recorded in each answer's extraDesc, in the order of the answers.
  auto pagesOf = [](const std::shared_ptr<FQTask>& task) {
    std::vector<int64_t> seen;
    for (const auto& in : task->userinputList)
      seen.push_back(pf::parseJson(in->extraDesc).value["page"].integerValue());
    return seen;
  };
  v->doChoiceAction(0);
  p->clickToNext();
  uit::pump();
  auto* fourth = dynamic_cast<KQWStepContinousViewController*>(inner->topViewController());
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->stepIndex, 3);
  auto task = fourth->makeTask();
  EXPECT_EQ(task->userinputList[0]->detail, "跳");
  const auto jumped = pagesOf(task);  // pages 1 and 4 only: two answers of one page, one of another
  ASSERT_EQ(jumped.size(), 3u);
  EXPECT_EQ(jumped[0], jumped[1]);
  // The pages are compared by distance, so the test does not depend on whether numbering starts at
  // 0 or 1.
  EXPECT_EQ(jumped[2] - jumped[0], 3);
  inner->popViewControllerAnimated(false);
  uit::pump();
  // The second row has no "step", so stepAdd goes back from 3 to 1.
  v->doChoiceAction(1);  // the following page again
  p->clickToNext();
  uit::pump();
  auto* second = dynamic_cast<KQWStepContinousViewController*>(inner->topViewController());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->stepIndex, 1);
  // The first page's answer is read anew, not kept from the task made after the jump.
  EXPECT_EQ(second->makeTask()->userinputList[0]->detail, "顺");
}

// ---- radio buttons ----

// A touch up inside the button.
void press(KQWRadioButton& b) { b.button().sendActionsForControlEvents(ui::ControlEventTouchUpInside); }

// Keeps the calls in order, so a test can check repeated and missing notifications as well as
// their contents.
struct GroupObserver : KQWRadioButtonDelegate {
  std::vector<std::pair<uint64_t, std::string>> calls;
  void radioButtonSelectedAtIndex_inGroup(uint64_t index, const std::string& groupId) override {
    calls.emplace_back(index, groupId);
  }
};

TEST(RadioButton, GroupsDeselectTheirOwnButtonsAndTellTheirObserver) {
  auto a0 = KQWRadioButton::initWithGroupId_index("q1", 0), a1 = KQWRadioButton::initWithGroupId_index("q1", 1);
  auto b0 = KQWRadioButton::initWithGroupId_index("q2", 0), b1 = KQWRadioButton::initWithGroupId_index("q2", 1);
  // Belongs to no group, so presses in q1 and q2 must leave it chosen.
  auto loose = KQWRadioButton::init();
  auto obs = std::make_shared<GroupObserver>();
  KQWRadioButton::addObserverForGroupId_observer("q1", obs);
  KQWRadioButton::addObserverForGroupId_observer("", obs);  // ignored
  EXPECT_EQ(a0->frame(), ui::Rect(0, 0, 22, 22));
  press(*a0);
  press(*b1);  // q2 has no observer: still exclusive
  press(*loose);
  press(*a1);
  press(*a1);  // again: stays chosen, told again
  EXPECT_FALSE(a0->isChosen());
  EXPECT_TRUE(a1->isChosen());
  EXPECT_TRUE(b1->isChosen());
  EXPECT_TRUE(loose->isChosen());
  press(*b0);
  EXPECT_FALSE(b1->isChosen());
  EXPECT_TRUE(a1->isChosen());
  using Call = std::pair<uint64_t, std::string>;
  // Three presses in q1 give three calls, the repeated one included. Those in q2 and on the loose
  // button leave no trace.
  EXPECT_EQ(obs->calls, (std::vector<Call>{{0, "q1"}, {1, "q1"}, {1, "q1"}}));
}

TEST(RadioButton, ButtonsAndObserversOfAReleasedPageAreDroppedAndNeverCalled) {
  // Created outside the block below, so it outlives the page and is still in the group afterwards.
  auto later = KQWRadioButton::initWithGroupId_index("q9", 1);
  // The register is shared by all groups and tests, so counts are compared with this starting
  // value and not with fixed numbers.
  const size_t before = KQWRadioButton::registeredCount();
  {
    // The page holds the buttons and this block holds the observer. Leaving the block releases
    // them, which would not bring the count back if the register owned the buttons.
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 100));
    auto obs = std::make_shared<GroupObserver>();
    KQWRadioButton::addObserverForGroupId_observer("q9", obs);
    for (uint64_t i = 0; i < 3; ++i) page->addSubview(KQWRadioButton::initWithGroupId_index("q9", i));
    EXPECT_EQ(KQWRadioButton::registeredCount(), before + 3);
    press(*static_cast<KQWRadioButton*>(page->subviews()[2].get()));
    EXPECT_EQ(obs->calls.size(), 1u);
  }
  EXPECT_EQ(KQWRadioButton::registeredCount(), before);
  auto kept = KQWRadioButton::initWithGroupId_index("q9", 0);  // a page still shown
  press(*kept);
  // Goes through the whole group once more: an entry left from the released page would be touched
  // here.
  press(*later);  // no observer left to call, the living one is deselected
  EXPECT_FALSE(kept->isChosen());
  EXPECT_TRUE(later->isChosen());
}

}  // namespace
