// The town on the peer's map data, drawn by the display link into the
// view's surface with a kit overlay over it, compared with its reference;
// the link stops once the map is idle.
#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/gl/gl.h"
#include "platform/ui/testing/driver.h"
#include "tests/map/sdk/mapview/mapview_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

// A kit overlay drawing a red square near the top left corner, in the
// map's framebuffer after the map.
class SquareOverlay : public BaseOverlay {
 public:
  using BaseOverlay::BaseOverlay;
  void draw() override {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    const GLfloat v[] = {-0.9f, 0.7f, -0.7f, 0.7f, -0.9f, 0.9f, -0.7f, 0.9f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glColor4f(0.85f, 0.1f, 0.1f, 1);
    platform::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor4f(1, 1, 1, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
};

TEST_F(MapViewTest, TheMapOfThePeersDataIsDrawnAndFramesStopWhenIdle) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  auto& manager = KMMapViewManager::sharedInstance();
  CVMapControl* c = Control();
  auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(c->GetLayerByName(CVString("map"))));
  ASSERT_NE(grid, nullptr);
  const size_t requests = KitEnvironment::peer().requests("MAP_DATA_HOST").size();
  Place(8192, 4096, 14);
  auto square = std::make_shared<SquareOverlay>(view_->overlayHost());
  square->show(true);
  view_->addOverLay(square);
  // Display-link ticks (while it runs) and the tasks they and the data
  // thread post, until `done` or `ms` of real time.
  auto until = [&](const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (auto link = manager.displayLink()) link->step();
      if (RunLoop::main().runUntil(done, 10)) return true;
    }
    return false;
  };
  ASSERT_TRUE(until(
      [&] {
        CGridData* drawn = grid->DataAt(0);
        return drawn->m_arrUnits.GetSize() >= 4 && drawn->m_arrMissing.GetSize() == 0;
      },
      8000));
  EXPECT_GT(KitEnvironment::peer().requests("MAP_DATA_HOST").size(), requests);
  // The link stops by itself once nothing changes.
  EXPECT_TRUE(until([&] { return !manager.displayLink(); }, 5000));
  view_->setDrawFlag(true);  // one more frame drawn now that all is in
  Frame();
  auto pixels = view_->eaglmapview()->displayedPixels();
  ASSERT_TRUE(pixels && !pixels->empty());
  EXPECT_EQ(pixels->width, 640);
  EXPECT_EQ(pixels->height, 960);
  EXPECT_TRUE(MatchesReference(*pixels, "tests/map/sdk/mapview/reference/map-level14.png"));
  // A picture of the window for people.
  const char* out = std::getenv("FQ_RENDER_OUT");
  const std::string folder = out ? out : std::filesystem::temp_directory_path().string();
  EXPECT_TRUE(platform::ui::testing::screenshot(folder + "/mapview-window-level14.png"));
}

}  // namespace
}  // namespace fqtest
