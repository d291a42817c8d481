// Ground images: padding and texture coordinates of a 100 x 60 image, both
// drawing modes against a reference, a repeated image index, an update in
// place, removal deleting the texture at the next frame (an older copy then
// skips the overlay), a key retired twice before a frame, and changes on the
// caller's thread while the data thread publishes and frames draw.
#include "map/engine/dev/src/app/map/layers/overlay/GroundLayer.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

// A premultiplied w x h image of one colour with a black first row.
uint64_t Image(int w, int h, const unsigned char rgba[4]) {
  auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(w * h * 4, __FILE__, __LINE__));
  for (int i = 0; i < w * h; ++i) {
    std::memcpy(px + i * 4, rgba, 4);
    if (i < w) px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 0;
  }
  return reinterpret_cast<uintptr_t>(px);
}

CVBundle Overlay(int id, int w, int h, const unsigned char rgba[4], double x, double y, double dx, double dy,
                 bool center, int level) {
  CVBundle b;
  b.SetInt(CVString("id"), id);
  b.SetInt(CVString("imgindex"), id);
  b.SetHandle(CVString("imgdata"), Image(w, h, rgba));
  b.SetInt(CVString("w"), w);
  b.SetInt(CVString("h"), h);
  b.SetInt(CVString("level"), level);
  b.SetDouble(CVString("x"), x);
  b.SetDouble(CVString("y"), y);
  b.SetDouble(CVString("distancex"), dx);
  b.SetDouble(CVString("distancey"), dy);
  b.SetBool(CVString("center"), center);
  return b;
}

const unsigned char kRed[4] = {128, 0, 0, 128};  // straight (255, 0, 0, 128)
const unsigned char kBlue[4] = {0, 0, 255, 255};

class Ground : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    control_ = VNEW(MessageRecorder);
    layer_ = VNEW(CGroundLayer);
    layer_->SetMapControl(control_);
  }
  void TearDown() override {
    VDELETE(layer_);
    VDELETE(control_);
    MapGLTest::TearDown();
  }
  int Prepare(CMapStatus& s) {
    layer_->MarkForUpdate();
    return layer_->PrepareData(s);
  }
  void Counts(int* textures, int* retired) { layer_->GetRecordCounts(textures, retired, nullptr); }
  CMapStatus status_ = StatusOver(18, 0, 0, 256, 128);
  MessageRecorder* control_ = nullptr;
  CGroundLayer* layer_ = nullptr;
};

TEST_F(Ground, StretchedAndPixelSizedImagesDrawnWithPaddedTextureCoordinates) {
  MakeSurface(256, 128);
  // 100 x 60 pixels over 100 x 50 world units left of the centre; at level 18
  // one unit is one pixel.
  CVBundle a = Overlay(7, 100, 60, kRed, -110, -25, 100, 50, false, 0);
  EXPECT_EQ(1, layer_->AddGroundData(a));
  uint32_t sizes[4] = {};
  ASSERT_EQ(1, layer_->GetImageSizes(7, sizes));
  EXPECT_EQ((std::vector<uint32_t>{100, 60, 128, 64}), std::vector<uint32_t>(sizes, sizes + 4));
  // A 20 x 10 image at its size on level 17, shown at 18: twice as large.
  CVBundle b = Overlay(8, 20, 10, kBlue, 20, -10, 0, 0, true, 17);
  EXPECT_EQ(1, layer_->AddGroundData(b));
  ASSERT_EQ(1, Prepare(status_));
  EXPECT_EQ(1, control_->Count(39, 1000));
  BeginPixelFrame(256, 128);
  layer_->Draw(status_, 0);
  platform::gl::RGBAImage img = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/overlay/reference/ground-modes.png"));
  // The stretched image fills its rectangle to the right edge (x -110..-10 is
  // columns 18..117; rows 39..88), straight red at half alpha over white.
  EXPECT_EQ(0xFF7F7Fu, img.pixel(115, 60) >> 8) << std::hex << img.pixel(115, 60);
  EXPECT_EQ(0xFFFFFFu, img.pixel(120, 60) >> 8);
  EXPECT_EQ(0xFFFFFFu, img.pixel(60, 36) >> 8);
  // The pixel-sized image: 40 x 20 pixels from (148, 74) upwards.
  EXPECT_EQ(0x0000FFu, img.pixel(185, 60) >> 8) << std::hex << img.pixel(185, 60);
  EXPECT_EQ(0xFFFFFFu, img.pixel(190, 60) >> 8);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(Ground, RepeatedIndexKeepsTheFirstImageAndUpdateReplacesInPlace) {
  MakeSurface(64, 64);
  CVBundle a = Overlay(3, 4, 4, kRed, 1, 2, 10, 10, false, 0);
  CVBundle b = Overlay(4, 4, 4, kRed, 0, 0, 10, 10, false, 0);
  CVBundle again = Overlay(3, 8, 2, kBlue, 0, 0, 10, 10, false, 0);
  layer_->AddGroundData(a);
  layer_->AddGroundData(b);
  EXPECT_EQ(1, layer_->AddGroundData(again));  // kept without image
  EXPECT_EQ(3, layer_->ParamCount());
  uint32_t sizes[4] = {};
  ASSERT_EQ(1, layer_->GetImageSizes(3, sizes));
  EXPECT_EQ(4u, sizes[0]);
  // An update finds the first overlay of id 3 and takes every value.
  CVBundle u = Overlay(3, 16, 8, kBlue, 5.9, -5.9, 30, 40, true, 12);
  EXPECT_EQ(1, layer_->UpdateGroundData(u));
  EXPECT_EQ(3, layer_->ParamCount());
  ASSERT_EQ(1, layer_->GetImageSizes(3, sizes));
  EXPECT_EQ(16u, sizes[0]);
  CVBundle missing = Overlay(99, 4, 4, kRed, 0, 0, 1, 1, false, 0);  // its buffer is freed
  EXPECT_EQ(0, layer_->UpdateGroundData(missing));
  EXPECT_EQ(0, layer_->RemoveGroundData(missing));
  // No image index, no buffer, no size: the overlay stays without image.
  CVBundle none = Overlay(0, 4, 4, kRed, 0, 0, 1, 1, false, 0);  // its buffer is freed
  EXPECT_EQ(1, layer_->AddGroundData(none));
  CVBundle flat = Overlay(20, 4, 0, kRed, 0, 0, 1, 1, false, 0);
  EXPECT_EQ(1, layer_->AddGroundData(flat));
  EXPECT_EQ(0, layer_->GetImageSizes(20, sizes));
  EXPECT_EQ(5, layer_->ParamCount());
}

TEST_F(Ground, UpdatedPositionIsTruncatedAndKeptInItsPlace) {
  MakeSurface(64, 64);
  CVBundle a = Overlay(1, 2, 2, kRed, 0, 0, 1, 1, false, 0);
  CVBundle b = Overlay(2, 2, 2, kRed, 0, 0, 1, 1, false, 0);
  layer_->AddGroundData(a);
  layer_->AddGroundData(b);
  CVBundle u = Overlay(1, 2, 2, kBlue, 5.9, -5.9, 30, 40, true, 12);
  layer_->UpdateGroundData(u);
  // Drawn data shows the order and values.
  ASSERT_EQ(1, Prepare(status_));
  BeginPixelFrame(64, 64);
  layer_->Draw(status_, 0);
  const CGroundData* draw = layer_->DrawnData();
  ASSERT_EQ(2, draw->m_params.GetSize());
  const tagGroundDrawParam& p = draw->m_params[0];
  EXPECT_EQ(1, p.m_nId);
  EXPECT_EQ(5.0, p.m_dX);
  EXPECT_EQ(-5.0, p.m_dY);
  EXPECT_EQ(30.0, p.m_dDistanceX);
  EXPECT_EQ(1u, p.m_nCenter);
  EXPECT_EQ(12.0f, p.m_fLevel);
  EXPECT_EQ(2, draw->m_params[1].m_nId);
}

TEST_F(Ground, RemovalDeletesTheTextureAtTheNextFrameAndTheOlderCopySkipsIt) {
  MakeSurface(64, 64);
  CVBundle a = Overlay(5, 8, 8, kBlue, -8, -8, 16, 16, false, 0);
  layer_->AddGroundData(a);
  ASSERT_EQ(1, Prepare(status_));
  BeginPixelFrame(64, 64);
  layer_->Draw(status_, 0);
  GLResourceRecord* rec = layer_->GetTexture(CVString("5"));
  ASSERT_TRUE(rec);
  GLuint name = rec->m_nGLName;
  ASSERT_TRUE(glIsTexture(name));
  CVBundle r;
  r.SetInt(CVString("id"), 5);
  EXPECT_EQ(1, layer_->RemoveGroundData(r));
  int textures = -1, retired = -1;
  Counts(&textures, &retired);
  EXPECT_EQ(0, textures);
  EXPECT_EQ(1, retired);
  // The frame still draws the older copy: nothing of it, the texture goes.
  BeginPixelFrame(64, 64);
  layer_->Draw(status_, 0);
  Counts(&textures, &retired);
  EXPECT_EQ(0, textures);
  EXPECT_EQ(0, retired);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(0xFFFFFFFFu, surface_->readPixels().pixel(32, 32));
  EXPECT_EQ(0, layer_->ParamCount());
}

// A ground layer whose data control's lock a test can hold.
class HeldGround : public CGroundLayer {
 public:
  _kestu_vi::CVMutex& DataLock() { return m_dataControl.Mutex(); }
};

// A frame whose try for the newer copy is refused draws the older copy and
// still deletes the textures retired before it.
TEST_F(Ground, AFrameWithARefusedTryStillDeletesRetiredTextures) {
  MakeSurface(64, 64);
  auto* layer = VNEW(HeldGround);
  layer->SetMapControl(control_);
  CVBundle a = Overlay(5, 8, 8, kBlue, -8, -8, 16, 16, false, 0);
  layer->AddGroundData(a);
  layer->MarkForUpdate();
  ASSERT_EQ(1, layer->PrepareData(status_));
  layer->Draw(status_, 0);
  GLuint name = layer->GetTexture(CVString("5"))->m_nGLName;
  ASSERT_TRUE(glIsTexture(name));
  layer->MarkForUpdate();
  ASSERT_EQ(1, layer->PrepareData(status_));  // a newer copy waits
  CVBundle r;
  r.SetInt(CVString("id"), 5);
  ASSERT_EQ(1, layer->RemoveGroundData(r));
  std::atomic<int> held{0}, release{0};
  std::thread holder([&] {
    layer->DataLock().Lock(0xFFFFFFFFu);
    held = 1;
    while (!release) std::this_thread::yield();
    layer->DataLock().Unlock();
  });
  while (!held) std::this_thread::yield();
  int before = control_->Count(39, 102);
  BeginPixelFrame(64, 64);
  EXPECT_EQ(1, layer->Draw(status_, 0));
  release = 1;
  holder.join();
  EXPECT_EQ(before + 1, control_->Count(39, 102));
  EXPECT_FALSE(glIsTexture(name));
  int textures = -1, retired = -1;
  layer->GetRecordCounts(&textures, &retired, nullptr);
  EXPECT_EQ(0, retired);
  VDELETE(layer);
}

TEST_F(Ground, KeyRetiredTwiceBeforeAFrameLosesNoTexture) {
  MakeSurface(64, 64);
  CVBundle a = Overlay(5, 8, 8, kBlue, -8, -8, 16, 16, false, 0);
  layer_->AddGroundData(a);
  Prepare(status_);
  layer_->Draw(status_, 0);
  GLuint first = layer_->GetTexture(CVString("5"))->m_nGLName;
  CVBundle u1 = Overlay(5, 8, 8, kRed, -8, -8, 16, 16, false, 0);
  layer_->UpdateGroundData(u1);
  Prepare(status_);  // a new record for the key, then retired again
  CVBundle u2 = Overlay(5, 8, 8, kBlue, -8, -8, 16, 16, false, 0);
  layer_->UpdateGroundData(u2);
  int textures = -1, retired = -1;
  Counts(&textures, &retired);
  EXPECT_EQ(2, retired);
  layer_->Draw(status_, 0);
  EXPECT_FALSE(glIsTexture(first));
  Counts(&textures, &retired);
  EXPECT_EQ(0, retired);
}

TEST_F(Ground, ChangesWhileTheDataThreadPublishesAndFramesDraw) {
  MakeSurface(64, 64);
  std::atomic<bool> stop{false};
  std::thread caller([&] {
    for (int i = 0; i < 150; ++i) {
      int id = 1 + i % 4;
      CVBundle b = Overlay(id, 4, 4, kBlue, -8, -8, 16, 16, i % 2 == 0, 18);
      if (i % 3 == 0) {
        layer_->AddGroundData(b);
      } else if (i % 3 == 1) {
        layer_->UpdateGroundData(b);  // also when not found, the buffer is the layer's
      } else {
        layer_->RemoveGroundData(b);
        _kestu_vi::CVMem::Deallocate(reinterpret_cast<void*>(b.GetHandle(CVString("imgdata"))));
      }
    }
    stop = true;
  });
  std::thread data([&] {
    while (!stop.load()) {
      CMapStatus s = status_;
      Prepare(s);
    }
  });
  while (!stop.load()) layer_->Draw(status_, 0);
  caller.join();
  data.join();
  layer_->Draw(status_, 0);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace fqtest
