// Load-more taps while that page's answer is failing on the network threads,
// and a list released while its page is under way.
#include "lists_test_support.h"

#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "platform/ui/storyboard.h"

namespace {

using namespace liststest;

// The service's refusal, sent only after `ms` milliseconds.
fqpeer::Fault lateRefusal(int ms) {
  // The delay fault is captured by value below, because the lambda runs long after this function
  // has returned.
  fqpeer::Fault late = fqpeer::Fault::delay(ms);
  fqpeer::Fault f;
  // The reply that would have been sent is ignored; the refusal goes through the delay instead, so
  // it comes late and always fails.
  f.apply = [late](const fqpeer::Request& r, fqpeer::Reply) {
    return late.apply(r, fqpeer::Reply::json(R"({"result":{"result":"Fail","errMsg":"服务繁忙"}})"));
  };
  // One use only, so the tap after the failure gets a real page.
  f.times = 1;
  f.skipsModule = true;
  return f;
}

class ListsOverlapTest : public ListScreenTest {
 protected:
  std::shared_ptr<KQWTaskCenterViewController> openCentre() {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    auto centre = std::dynamic_pointer_cast<KQWTaskCenterViewController>(
        board->instantiateViewControllerWithIdentifier("TaskCenterViewController"));
    show(centre);
    EXPECT_TRUE(uit::pumpUntil([&] { return centre->sceneList.size() == 20; }));
    return centre;
  }
  size_t scenePages() { return listQueries("TaskScene").size(); }
};

TEST_F(ListsOverlapTest, TapsDuringAFailingPageAskNothingMoreAndTheNextTapGetsIt) {
  auto centre = openCentre();
  const size_t before = scenePages();
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/querylist", lateRefusal(300));
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  int taps = 0;
  // Each turn pumps for about 10 ms, so 40 turns outlast the 300 ms delay, yet a list stuck in
  // loading still ends the loop.
  while (centre->isLoadingMore() && taps < 40) {  // the failing answer is on its way
    ui::Button b;
    centre->loadMore(b);
    ++taps;
    uit::pumpUntil([] { return false; }, 10);
  }
  // Several taps must have landed while the page was under way; otherwise the single request
  // checked below would prove nothing.
  EXPECT_GT(taps, 3);
  EXPECT_FALSE(centre->isLoadingMore());
  EXPECT_EQ(scenePages(), before + 1);
  EXPECT_EQ(centre->sceneList.size(), 20u);
  EXPECT_TRUE(centre->isLoadFailed);
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  // 20 rows kept from the first page plus 19 from the page at offset 20.
  ASSERT_TRUE(uit::pumpUntil([&] { return centre->sceneList.size() == 39; }));
  EXPECT_EQ(listQueries("TaskScene").back()["offset"], "20");
}

TEST_F(ListsOverlapTest, AListReleasedWhileItsPageFailsHearsNothing) {
  // A weak pointer, so that the test itself does not keep the list alive once the inner scope
  // ends.
  std::weak_ptr<KQWTaskCenterViewController> gone;
  {
    auto centre = openCentre();
    gone = centre;
    peer().fault("FERNQUILL_HOST", "/app/appTaskV2/querylist", lateRefusal(200));
    ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
    nav_->popViewControllerAnimated(false);
    uit::pump();
  }
  const size_t before = scenePages();
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appTaskV2/querylist", before));
  // The predicate is never true, so this pumps for the full 400 ms, past the 200 ms delay: the
  // refusal arrives when the list has already been popped.
  uit::pumpUntil([] { return false; }, 400);
  EXPECT_TRUE(gone.expired());
}

}  // namespace
