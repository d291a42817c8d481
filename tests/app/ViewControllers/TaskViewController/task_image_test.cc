// Picture downloads against a loopback server: the cache file, a view
// released or reused while its download runs, the size bound.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/testing/driver.h"
#include "tests/support/test_server.h"

namespace {

namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace pf = platform::foundation;

// Runs image views against a local test server and checks the picture they show, the events their
// delegate counts and the files left in the cache folder. Replies with a delay keep a download
// open long enough to clear or release the view in the middle of it. Since a late event can only
// be ruled out by waiting, those cases run the loop for longer than the delay and then check that
// the counts have not moved.
std::string png(int side) {
  auto data = ui::Image::blank(side, side)->pngData();
  return std::string(data.begin(), data.end());
}

struct Events : EMAsyncImageViewDelegate {
  int finished = 0, errors = 0;
  void asyncImageView_loadFinish(EMAsyncImageView&, const ui::ImagePtr&) override { ++finished; }
  void asyncImageView_error(EMAsyncImageView&, const platform::network::URLError&) override { ++errors; }
};

TEST(AsyncImageDownload, CachedOnceReusedCellsAndTheBound) {
  fqtest::TestServer server;
  server.on("/pic/abc.png", fqtest::Reply::bytes(png(8), "image/png"));
  server.on("/pic/slow.png", [] {
    auto r = fqtest::Reply::bytes(png(8), "image/png");
    r.delayMs = 300;
    return r;
  }());
  server.on("/pic/huge.png", fqtest::Reply::bytes(std::string(EMAsyncImageView::kMaxDownloadBytes + 1, 'x')));
  // A file left by an earlier run would be shown without a download, and the request count below
  // would prove nothing.
  std::filesystem::remove(pf::Sandbox::cachesDir() + "thumb_abc.png");
  Events events;
  auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
  auto v = std::make_shared<EMAsyncImageView>(ui::Rect(0, 0, 50, 50));
  parent->addSubview(v);
  v->setDelegate(&events);
  v->setImageUrl(server.url("/pic/abc.png"));
  ASSERT_TRUE(uit::pumpUntil([&] { return events.finished == 1; }));
  EXPECT_TRUE(v->image());
  EXPECT_TRUE(std::filesystem::exists(pf::Sandbox::cachesDir() + "thumb_abc.png"));
  EXPECT_FALSE(v->spinner()->isAnimating());
  const size_t requests = server.requestCount();
  // Clearing the view first makes the second load start from an empty view. Its finish is checked
  // without pumping, so a cached picture has to be reported before setImageUrl returns.
  v->setImageUrl(std::nullopt);
  v->setImageUrl(server.url("/pic/abc.png"));  // from the file, no download
  EXPECT_EQ(events.finished, 2);
  EXPECT_EQ(server.requestCount(), requests);
  // A cell reused mid-download shows the new picture only.
  v->setImageUrl(server.url("/pic/slow.png"));
  EXPECT_TRUE(v->isDownloading());
  v->setImageUrl(std::nullopt);
  EXPECT_FALSE(v->isDownloading());
  EXPECT_FALSE(v->image());
  // The predicate never holds, so this runs the loop for the full 500 ms, past the reply's delay
  // of 300 ms.
  uit::pumpUntil([] { return false; }, 500);
  EXPECT_EQ(events.finished, 2);
  EXPECT_FALSE(v->image());
  // Over 16 MiB: an error, nothing kept.
  v->setImageUrl(server.url("/pic/huge.png"));
  ASSERT_TRUE(uit::pumpUntil([&] { return events.errors == 1; }, 8000));
  EXPECT_FALSE(v->image());
  EXPECT_FALSE(std::filesystem::exists(pf::Sandbox::cachesDir() + "thumb_huge.png"));
}

TEST(AsyncImageDownload, AViewReleasedDuringItsDownloadHearsNothing) {
  fqtest::TestServer server;
  auto slow = fqtest::Reply::bytes(png(8), "image/png");
  slow.delayMs = 100;
  server.on("/pic/slow.png", slow);
  Events events;
  for (int i = 0; i < 5; ++i) {
    auto v = std::make_shared<EMAsyncImageView>(ui::Rect(0, 0, 50, 50));
    v->setDelegate(&events);
    // The query gives each of the five views a URL of its own.
    v->setImageUrl(server.url("/pic/slow.png?imageId=s" + std::to_string(i)));
    EXPECT_TRUE(v->isDownloading());
    v.reset();  // released mid-download
  }
  // 400 ms outlasts the 100 ms delay, so replies to the released views have had time to arrive.
  uit::pumpUntil([] { return false; }, 400);
  EXPECT_EQ(events.finished + events.errors, 0);
}

}  // namespace
