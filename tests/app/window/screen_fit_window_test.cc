// The screens drawn at the sizes their layouts give, on the default phone
// of 320 x 568 points, in the program's window on an Xvfb of the test's own
// with real X input: the guide's pages and the start screen, the terms
// panel, a photo's detail overlay, the drafts' picture grid and a
// questionnaire picture's full-screen view. Each is checked in the window's
// pixels at its right edge: what fills the screen reaches its last column
// (x = 319), what stands in it keeps its margins, and nothing scrolls
// sideways. Each step writes a PNG of the window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_full_image_view.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "app/core/biz_facade.h"
#include "app/marking/kqw_mark_do_task_view_controller.h"
#include "app/marking/kqw_mark_q_image_view.h"
#include "app/screens/base/kqw_view_controller.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/shell/kqw_main_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/pickers/picker_chrome.h"
#include "tests/app/window/window_fixture.h"

namespace {

namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;
using ui::Rect;

constexpr uint32_t kWhite = 0xffffff;

class ScreenFitWindowTest : public fqtest::ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // The account kept from an earlier sign-in, which the sign-in host resumes.
    ASSERT_TRUE(apptest::keepSignedInAccount(peer_));
  }

  // The window's pixels once it shows what the screen holds, written as
  // "fit-<step>.png".
  std::vector<uint32_t> Shot(const std::string& step) {
    ExpectWindowShowsTheScreen(step);
    const int w = shown_->pixelWidth(), h = shown_->pixelHeight();
    std::vector<uint32_t> pixels = x_->windowPixels(xid_, w, h);
    EXPECT_EQ(pixels.size(), size_t(w) * h) << step;
    EXPECT_TRUE(fqtest::WriteWindowPNG(pixels, w, h, "fit-" + step + ".png")) << step;
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    const int w = shown_->pixelWidth();
    return x >= 0 && y >= 0 && size_t(y) * w + x < pixels.size() ? pixels[size_t(y) * w + x] & 0xffffff : 0;
  }
  // How many pixels of column x, rows y0 to y1 (not included), differ from
  // `colour`.
  int ColumnNot(const std::vector<uint32_t>& pixels, int x, int y0, int y1, uint32_t colour) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += At(pixels, x, y) != colour ? 1 : 0;
    return n;
  }
  // The view's frame in the window, in points.
  static Rect OnScreen(ui::View& v) { return v.convertRect_toView(v.bounds(), nullptr); }
  // The right edge of the screen in points, and its last column of pixels
  // (the window is at scale 1).
  static double Right() { return ui::Screen::bounds().width(); }
  static int LastColumn() { return int(Right()) - 1; }

  // A drag from right to left across `v` must leave its content where it
  // is: nothing to scroll sideways.
  void ExpectNoSidewaysScroll(ui::ScrollView& scroll, const std::string& what) {
    EXPECT_LE(scroll.contentSize().width, scroll.bounds().width()) << what;
    const Rect r = OnScreen(scroll);
    Drag(Point{r.minX() + r.width() * 0.75, r.midY()}, Point{r.minX() + r.width() * 0.25, r.midY()});
    Pump(300);
    EXPECT_EQ(scroll.contentOffset().x, 0) << what;
  }
  // Every open alert answered with its "确定".
  void AnswerAlerts() {
    while (Until([] { return uit::topAlert() != nullptr; }, 3000)) {
      ASSERT_TRUE(ClickText("确定")) << Texts();
      ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }, 5000)) << Texts();
    }
  }
  // The camera from an action sheet's "拍照": its shutter, then "使用照片".
  void TakePhotoFromSheet() {
    ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
    ASSERT_TRUE(ClickText("拍照")) << Texts();
    ASSERT_TRUE(Until([] { return uit::findFirst<ui::CAMShutterButton>() != nullptr; }, 8000)) << Texts();
    ClickView(*uit::findFirst<ui::CAMShutterButton>());
    ASSERT_TRUE(Until([] { return uit::findByText("使用照片") != nullptr; }, 8000)) << Texts();
    ASSERT_TRUE(ClickText("使用照片"));
  }
  void BackTo(ui::ViewController* screen) {
    while (Nav()->topViewController() != screen) {
      ui::ViewController* was = Nav()->topViewController();
      ClickView(*Nav()->navigationBar()->backButton());
      ASSERT_TRUE(Until([&] { return Nav()->topViewController() != was; }, 8000)) << Texts();
    }
  }

  void GuideAndStart();
  void Terms(KQWMainViewController*& main);
  void PhotoDetailAndDraft(KQWMainViewController& main);
  void DraftsGrid(KQWMainViewController& main);
  void FullImageOfAQuestionnairePicture(KQWMainViewController& main);
};

// The guide's pages fill the screen; the start screen's picture reaches the
// right edge, its scroll view is as wide as the screen and its content, and
// "立即进入" stands inside it.
void ScreenFitWindowTest::GuideAndStart() {
  KQWStartPageViewController* guide = nullptr;
  ASSERT_TRUE(Until([&] { return (guide = dynamic_cast<KQWStartPageViewController*>(Root())) != nullptr; }));
  const long pages = guide->presentationCountForPageViewController();
  for (long page = 0; page < pages; ++page) {
    if (page > 0) {
      Drag(fqtest::NextPageSwipe().from, fqtest::NextPageSwipe().to);
      ASSERT_TRUE(Until([&] { return guide->presentationIndexForPageViewController() == page; })) << page;
    }
    const std::string step = "guide-page-" + std::to_string(page + 1);
    const auto pixels = Shot(step);
    auto* shown = guide->pageviews()[size_t(page)].get();
    ASSERT_TRUE(shown->mainImageView());
    EXPECT_EQ(OnScreen(*shown->mainImageView()), ui::Screen::bounds()) << step;
    // The picture, not the page's white, in the last column.
    EXPECT_GT(ColumnNot(pixels, LastColumn(), 80, 500, kWhite), 0) << step;
    EXPECT_LE(OnScreen(*shown->skipButtonView()).maxX(), Right()) << step;
  }
  ClickView(*guide->pageviews().back()->skipButtonView());
  KQWStartViewController* start = nullptr;
  ASSERT_TRUE(Until([&] {
    return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
  }));
  WaitForTransition();
  const auto pixels = Shot("start");
  ui::ScrollView& scroll = *start->myScrollView();
  EXPECT_EQ(OnScreen(scroll).maxX(), Right());
  EXPECT_EQ(scroll.contentSize().width, scroll.bounds().width());
  EXPECT_GT(ColumnNot(pixels, LastColumn(), 80, 400, kWhite), 0);
  const Rect enter = OnScreen(*start->enterButton());
  EXPECT_GE(enter.minX(), 0);
  EXPECT_LE(enter.maxX(), Right());
  // The button's title is whole.
  ui::Label& title = *start->enterButton()->titleLabel();
  EXPECT_LE(title.sizeThatFits({0, 0}).width, start->enterButton()->bounds().width());
  ExpectNoSidewaysScroll(scroll, "start");
  ASSERT_NO_FATAL_FAILURE(Shot("start-dragged"));
  ClickView(*start->enterButton());
}

// The terms panel stands 15 points from either edge: grey, white from x 15
// to x 304, grey again from x 305.
void ScreenFitWindowTest::Terms(KQWMainViewController*& main) {
  ASSERT_TRUE(Until([&] {
    main = apptest::mainScreenIn(Nav());
    return main && main->lawView();
  })) << Texts();
  const auto pixels = Shot("terms");
  ASSERT_FALSE(main->lawView()->subviews().empty());
  const Rect panel = OnScreen(*main->lawView()->subviews().front());
  EXPECT_EQ(panel.minX(), 15);
  EXPECT_EQ(Right() - panel.maxX(), 15);
  const int y = int(panel.minY()) + 5;
  EXPECT_EQ(At(pixels, 14, y), 0x7f7f7fu);
  EXPECT_EQ(At(pixels, 15, y), kWhite);
  EXPECT_EQ(At(pixels, 304, y), kWhite);
  EXPECT_EQ(At(pixels, 305, y), 0x7f7f7fu);
  EXPECT_EQ(At(pixels, LastColumn(), y), 0x7f7f7fu);
  // Its text and button inside it.
  for (ui::View* v : {static_cast<ui::View*>(uit::findFirst<ui::TextView>(main->lawView().get())),
                      static_cast<ui::View*>(main->btnAccetp().get())}) {
    ASSERT_TRUE(v);
    EXPECT_LE(OnScreen(*v).maxX(), panel.maxX());
  }
  ClickView(*main->btnAccetp());
  ASSERT_TRUE(Until([&] { return !main->lawView(); }));
  // The peer's user has no phone bound: the binding screen, then back.
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() != main; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(BackTo(main));
}

// A photo of 景点打卡 taken and opened: its detail overlay's bar spans the
// screen (its colour in the last column), the delete button 13 points from
// the right edge. Then a second photo, and the task saved as a draft.
void ScreenFitWindowTest::PhotoDetailAndDraft(KQWMainViewController& main) {
  auto* centre = dynamic_cast<KQWTaskCenterViewController*>(main.selectedViewController());
  ASSERT_TRUE(centre) << Texts();
  ASSERT_TRUE(Until([&] { return apptest::taskListShown(*centre); })) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("周边景点") != nullptr; })) << Texts();
  ASSERT_TRUE(ClickText("周边景点"));
  // The scene lists the places around the user, each a 景点打卡 of its own.
  ASSERT_TRUE(Until([&] { return Top<KQWBaseHelpViewController>() || Top<KQWBaseTaskListViewController>(); }))
      << Texts();
  if (Top<KQWBaseHelpViewController>()) ClickView(*Nav()->navigationBar()->backButton());
  KQWBaseTaskListViewController* places = nullptr;
  ASSERT_TRUE(Until([&] {
    return (places = Top<KQWBaseTaskListViewController>()) && !places->taskListTableView->visibleCells().empty();
  }, 10000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("places"));
  ClickView(*places->taskListTableView->visibleCells().front());
  KQWStepContinousViewController* page = nullptr;
  ASSERT_TRUE(Until([&] {
    auto* pager = Top<KQWTaskStepPageViewController>();
    page = pager && pager->innerPageViewController
               ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
               : nullptr;
    return page != nullptr;
  })) << Texts();
  ASSERT_NO_FATAL_FAILURE(AnswerAlerts());
  KQWPhotoList* photos = nullptr;
  for (const auto& c : page->comArray)
    if (auto* p = dynamic_cast<KQWPhotoList*>(c.get())) photos = p;
  ASSERT_TRUE(photos);
  for (size_t taken = 0; taken < 2; ++taken) {
    ui::CollectionViewCell* add = photos->myCollectionView->cellForItemAtIndexPath({0, long(taken)});
    ASSERT_TRUE(add) << taken;
    ClickView(*add);
    ASSERT_NO_FATAL_FAILURE(AnswerAlerts());
    ASSERT_NO_FATAL_FAILURE(TakePhotoFromSheet());
    ASSERT_TRUE(Until([&] { return !page->presentedViewController() && photos->capturedCount() == taken + 1; }, 8000))
        << Texts();
  }
  ASSERT_NO_FATAL_FAILURE(Shot("photos-taken"));

  ui::CollectionViewCell* first = photos->myCollectionView->cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  ClickView(*first);
  ASSERT_TRUE(Until([&] { return photos->detailView && photos->detailView->window(); }, 5000)) << Texts();
  const auto pixels = Shot("photo-detail");
  ui::View& overlay = *photos->detailView;
  EXPECT_EQ(OnScreen(overlay), ui::Screen::bounds());
  ui::View& bar = *overlay.subviews().front();
  EXPECT_EQ(OnScreen(bar), Rect(0, 0, Right(), 60));
  EXPECT_EQ(At(pixels, LastColumn(), 5), 0x303336u);  // the bar's 48, 51, 54
  EXPECT_EQ(At(pixels, 0, 5), 0x303336u);
  EXPECT_EQ(ColumnNot(pixels, LastColumn(), 1, 20, 0x303336u), 0);
  // The delete button at 280, 27 wide: 13 points short of the right edge.
  ui::View* del = nullptr;
  for (const auto& b : bar.subviews())
    if (b->frame().width() == 27 && b->frame().origin.x > 100) del = b.get();
  ASSERT_TRUE(del);
  EXPECT_EQ(OnScreen(*del).maxX(), Right() - 13);
  // The picture as wide as the screen, below the bar.
  ui::ImageView* picture = uit::findFirst<ui::ImageView>(&overlay);
  ASSERT_TRUE(picture);
  EXPECT_EQ(OnScreen(*picture).width(), Right());
  const Rect close = OnScreen(*bar.subviews().front());
  Click(Point{close.midX(), close.midY()});
  ASSERT_TRUE(Until([&] { return !photos->detailView; }, 5000)) << Texts();

  ASSERT_TRUE(page->btnSave && !page->btnSave->isHidden()) << Texts();
  auto tasks = BizFacade::sharedBizFacade()->taskManager();
  const size_t drafts = tasks->getDraftTaskList().size();
  ClickView(*page->btnSave);
  ASSERT_TRUE(Until([&] { return tasks->getDraftTaskList().size() == drafts + 1; }, 5000)) << Texts();
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
}

// The draft's detail: its grid of two pictures as wide as the screen, the
// second cell 13 points from the right edge, nothing to scroll sideways.
void ScreenFitWindowTest::DraftsGrid(KQWMainViewController& main) {
  ASSERT_NO_FATAL_FAILURE(BackTo(&main));
  ASSERT_TRUE(ClickText("自宅")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("待提交任务") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText("待提交任务"));
  KQWPendingTaskViewController* pending = nullptr;
  ASSERT_TRUE(Until([&] {
    return (pending = Top<KQWPendingTaskViewController>()) && pending->mainTableView->visibleCells().size() == 1;
  }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("drafts"));
  EXPECT_EQ(OnScreen(*pending->mainTableView).maxX(), Right());
  ClickView(*pending->mainTableView->visibleCells().front());
  KQWTaskRecordDetailViewController* detail = nullptr;
  ASSERT_TRUE(Until([&] {
    return (detail = Top<KQWTaskRecordDetailViewController>()) && detail->photoCollectionView &&
           detail->photoCollectionView->visibleCells().size() == 2;
  }, 8000)) << Texts();
  WaitForTransition();
  const auto pixels = Shot("draft-detail");
  ui::CollectionView& grid = *detail->photoCollectionView;
  EXPECT_EQ(OnScreen(grid).minX(), 0);
  EXPECT_EQ(OnScreen(grid).maxX(), Right());
  EXPECT_EQ(grid.contentSize().width, grid.bounds().width());
  double left = Right(), right = 0, top = 0;
  for (ui::CollectionViewCell* cell : grid.visibleCells()) {
    const Rect r = OnScreen(*cell);
    left = std::min(left, r.minX());
    right = std::max(right, r.maxX());
    top = r.minY();
  }
  EXPECT_EQ(left, 13);
  EXPECT_EQ(Right() - right, 13);
  // The second picture reaches x 306; the inset after it is the grid's white.
  const int y = int(top) + 60;
  EXPECT_NE(At(pixels, int(right) - 1, y), kWhite);
  EXPECT_EQ(At(pixels, int(right) + 1, y), kWhite);
  ExpectNoSidewaysScroll(grid, "draft detail");
  ASSERT_NO_FATAL_FAILURE(BackTo(&main));
}

// 门店巡检问卷's picture question: a photo taken, then tapped: the full-screen
// view's bar and body span the screen, the body 320 x 508, the picture as
// wide as the body.
void ScreenFitWindowTest::FullImageOfAQuestionnairePicture(KQWMainViewController& main) {
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("标注任务") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("标注任务"));
  ASSERT_TRUE(Until([&] { return uit::findByText("门店巡检问卷") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText("门店巡检问卷"));
  ASSERT_TRUE(Until([&] { return uit::findByText("开始答题") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText("开始答题"));
  KQWMarkQImageView* question = nullptr;
  ASSERT_TRUE(Until([&] { return Top<KQWMarkDoTaskViewController>() && (question = uit::findFirst<KQWMarkQImageView>()); },
                    8000))
      << Texts();
  auto* step = dynamic_cast<KQWMarkDoTaskStepViewController*>(
      Top<KQWMarkDoTaskViewController>()->innerPageViewController->topViewController());
  ASSERT_TRUE(step);
  // The question's add button scrolled into view with the wheel.
  ui::ScrollView& scroll = *step->scrollView;
  for (int i = 0; i < 60; ++i) {
    const Rect r = OnScreen(*question->btnAppendImageItem), s = OnScreen(scroll);
    if (r.minY() >= std::max(0.0, s.minY()) && r.maxY() <= std::min(ui::Screen::bounds().height(), s.maxY())) break;
    MoveTo(Point{s.midX(), s.midY()});
    x_->button(5, true);
    x_->button(5, false);
    Pump(40);
  }
  ClickView(*question->btnAppendImageItem);
  ASSERT_NO_FATAL_FAILURE(TakePhotoFromSheet());
  ASSERT_TRUE(Until([&] { return question->imageItemList.size() == 1 && !step->presentedViewController(); }, 8000))
      << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("questionnaire-picture"));
  ClickView(*question->imageItemList.front()->imageView);
  ASSERT_TRUE(Until([&] { return question->fullImageView && question->fullImageView->window(); }, 5000)) << Texts();
  Pump(1200);  // its opening animations
  const auto pixels = Shot("full-image");
  KQWFullImageView& full = *question->fullImageView;
  EXPECT_EQ(OnScreen(full), ui::Screen::bounds());
  EXPECT_EQ(OnScreen(*full.titleView), Rect(0, 0, Right(), 60));
  EXPECT_EQ(OnScreen(*full.bodyView), Rect(0, 60, 320, 508));
  EXPECT_EQ(OnScreen(*full.btnRemove).maxX(), Right() - 13);
  EXPECT_EQ(At(pixels, LastColumn(), 5), 0x303336u);
  const Rect picture = OnScreen(*full.imageView);
  EXPECT_NEAR(picture.width(), 320, 0.01);
  EXPECT_NEAR(picture.minX(), 0, 0.01);
  // The picture's pixels in the last column, the body's black beside none.
  const int y = int(picture.midY());
  EXPECT_NE(At(pixels, LastColumn(), y), At(pixels, LastColumn(), int(picture.minY()) - 4));
  ClickView(*full.btnReturn);
  ASSERT_TRUE(Until([&] { return !question->fullImageView || !question->fullImageView->window(); }, 5000));
}

TEST_F(ScreenFitWindowTest, TheGuideTermsViewersAndTheDraftsGridFillThe320PointScreen) {
  ASSERT_EQ(ui::Screen::bounds(), Rect(0, 0, 320, 568));
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_EQ(shown_->pixelWidth(), 320);
  EXPECT_EQ(shown_->pixelHeight(), 568);
  ASSERT_NO_FATAL_FAILURE(GuideAndStart());
  KQWMainViewController* main = nullptr;
  ASSERT_NO_FATAL_FAILURE(Terms(main));
  ASSERT_NO_FATAL_FAILURE(PhotoDetailAndDraft(*main));
  ASSERT_NO_FATAL_FAILURE(DraftsGrid(*main));
  ASSERT_NO_FATAL_FAILURE(FullImageOfAQuestionnairePicture(*main));
}

}  // namespace
