/*
 * Exercises the cache and log folder paths, the saving, reading and deleting of photos and videos,
 * the redrawing of turned images, and the builders that turn FQMediaItem lists into a JSON answer.
 * The tests work on real files in the sandbox: IOUtilTest takes the fresh store from DataTest and
 * then removes the photo and video folders, so file counts start from zero. testImage supplies
 * pictures whose colours reveal how they were turned or scaled, near compares colours after lossy
 * steps, and item fills in the entries for the list builders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/io_util.h"
#include "data_fixture.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "tests/platform/media/make_video.h"

using platform::foundation::FileManager;
using platform::foundation::Value;
using platform::ui::Image;
using platform::ui::ImageOrientation;

namespace {

// w x h, left half red, right half blue, the top-left pixel green.
std::shared_ptr<Image> testImage(int w, int h, ImageOrientation o = ImageOrientation::up) {
  // Four bytes per pixel, row after row from the top. The cast comes first so that the product is
  // computed in size_t rather than int.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Whole-number division: a width of 40 gives red for x from 0 to 19 and blue from 20 on.
      bool left = x < w / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = 255;
      // Must follow the assignments above, which it overrides. The one green pixel tells a turn
      // from a mirroring, which two plain halves could not always do.
      if (x == 0 && y == 0) p[0] = 0, p[1] = 255, p[2] = 0;
    }
  return Image::fromRGBA(w, h, std::move(px), false, 1, o);
}

// Pixels are packed with red in the top byte and alpha in the lowest. The shifts 8, 16 and 24
// reach blue, green and red, so alpha is not compared. With the default tolerance a channel of 216
// passes for 255 (39 apart) and 214 does not (41 apart).
bool near(uint32_t pixel, uint32_t want, int tolerance = 40) {
  for (int shift = 8; shift < 32; shift += 8) {
    int a = (pixel >> shift) & 0xff, b = (want >> shift) & 0xff;
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// The defaults let a test name just the part it is about: item(nullptr) has no photo, no position
// and an empty path, which the builders are expected to refuse.
FQMediaItem item(std::shared_ptr<const Image> photo, std::shared_ptr<FQGPS> gps = nullptr, std::string path = "",
                 std::string tag = "") {
  FQMediaItem i;
  i.photo = std::move(photo);
  i.gps = std::move(gps);
  i.path = std::move(path);
  i.tag = std::move(tag);
  return i;
}

class IOUtilTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The photo path getter creates its folder as a side effect, so the folder is back, and empty,
    // as soon as a test asks for the path again.
    FileManager::removeItem(AppFolderHelper::getPhotoCachePath());
    FileManager::removeItem(AppFolderHelper::getVideoCachePath());
  }
  void TearDown() override {
    // Drops the fixed clock that the photo naming test installs. Teardown also runs after a failed
    // ASSERT, so stopped time cannot leak into the next test.
    platform::foundation::setCurrentClock(nullptr);
    DataTest::TearDown();
  }
  static size_t photoCount() { return FileManager::contentsOfDirectory(AppFolderHelper::getPhotoCachePath()).size(); }
};

TEST_F(IOUtilTest, FoldersAndBundlePaths) {
  std::string caches = platform::foundation::Sandbox::cachesPath();
  EXPECT_EQ(AppFolderHelper::getPhotoCachePath(), caches + "/photo");
  // SetUp removed this folder, so finding it here shows that the getter call above made it again.
  EXPECT_TRUE(FileManager::isDirectory(caches + "/photo"));
  EXPECT_EQ(AppFolderHelper::getAudioCachePath(), caches + "/audio");
  EXPECT_TRUE(FileManager::isDirectory(caches + "/audio"));
  ASSERT_TRUE(AppFolderHelper::getLogFolder());
  EXPECT_TRUE(FileManager::isDirectory(*AppFolderHelper::getLogFolder()));
  EXPECT_EQ(AppFolderHelper::getLogZipPath(), platform::foundation::Sandbox::tmpPath() + "/test.zip");
  auto info = AppFolderHelper::getBundlePath("Info.plist");
  ASSERT_TRUE(info);
  EXPECT_TRUE(FileManager::fileExists(*info));
  // The lookup wants the full file name: without its extension even a bundled file is not found.
  EXPECT_FALSE(AppFolderHelper::getBundlePath("Info"));
  EXPECT_FALSE(AppFolderHelper::getBundlePath("missing.plist"));
}

// Media paths: inside the photo, video or audio folder once "..", "." and
// links are resolved; nothing else.
TEST_F(IOUtilTest, MediaPathsLieInsideTheMediaFolders) {
  const std::string caches = platform::foundation::Sandbox::cachesPath();
  const std::string photo = AppFolderHelper::getPhotoCachePath();
  AppFolderHelper::getVideoCachePath();
  AppFolderHelper::getAudioCachePath();
  const std::string outside = platform::foundation::Sandbox::home() + "/../media-outside";
  FileManager::createDirectory(outside, true);
  // A link inside the photo folder that leads out of it. The "/away/h.png" case looks like a media
  // path as text and fails only once the link is followed.
  std::filesystem::create_symlink(outside, photo + "/away");
  // The folders themselves do not count as media, just paths below them. "/photos/i.png" shares
  // the leading text "/photo" without lying in that folder, so a bare prefix comparison would
  // wrongly accept it. The last path is built with an explicit length of 8 because the plain
  // constructor would stop at the zero byte and yield the valid "/m.png".
  struct Case {
    std::string path;
    bool media;
  } cases[] = {{photo + "/a.png", true},
               {caches + "/video/b.mov", true},
               {caches + "/audio/c.wav", true},
               {photo + "/./d.png", true},
               {photo + "/sub/e.png", true},
               {caches + "/video/../audio/f.wav", true},
               {photo, false},
               {photo + "/", false},
               {photo + "/..", false},
               {photo + "/../x.png", false},
               {photo + "/../../../../media-outside/g.png", false},
               {photo + "/away/h.png", false},
               {caches + "/photos/i.png", false},
               {caches + "/files/j.pdf", false},
               {outside + "/k.png", false},
               {"relative/photo/l.png", false},
               {"", false},
               {photo + std::string("/m.png\0x", 8), false}};
  for (const auto& c : cases) EXPECT_EQ(IOUtil::isMediaPath(c.path), c.media) << c.path;
  // Removes the link itself, not its target; the outside folder is then deleted separately, as it
  // lies beyond what SetUp clears.
  std::filesystem::remove(photo + "/away");
  std::filesystem::remove_all(outside);
}

TEST_F(IOUtilTest, LogFolderThatCannotBeMadeIsLoggedAndAbsent) {
  // A home whose Documents is a plain file.
  std::string home = platform::foundation::Sandbox::home();
  std::string other = platform::foundation::Sandbox::tmpPath() + "/home-with-file";
  FileManager::createDirectory(other, true);
  FileManager::writeAtomically(other + "/Documents", "not a folder");
  platform::foundation::Sandbox::setHome(other);  // false: its Documents cannot be made
  // The home has switched although setHome reported failure, so the log folder is now looked for
  // under the blocked Documents.
  ASSERT_EQ(platform::foundation::Sandbox::home(), other);
  platform::foundation::ConsoleCapture console;
  EXPECT_FALSE(AppFolderHelper::getLogFolder());
  EXPECT_TRUE(console.contains("Failed to create log directory: "));
  // The real home is restored before the substitute is deleted, so the sandbox does not point at a
  // missing folder.
  ASSERT_TRUE(platform::foundation::Sandbox::setHome(home));
  FileManager::removeItem(other);
}

TEST_F(IOUtilTest, PhotosAreJpegNamedByTimeAndNeverOverwritten) {
  // 2014-03-15 09:08:07.065 in UTC+8.
  auto clock = std::make_shared<platform::foundation::ManualClock>(1394845687.065);
  platform::foundation::setCurrentClock(clock);
  auto image = testImage(40, 30);
  // The manual clock stands still, so both saves get the same time stamp, 065 being the
  // milliseconds. The second one must find the name taken and add "-1" instead of replacing the
  // first.
  std::string first = IOUtil::saveImage(image);
  EXPECT_EQ(first, AppFolderHelper::getPhotoCachePath() + "/2014-03-15-09-08-07-065.png");
  std::string second = IOUtil::saveImage(image);  // same millisecond
  EXPECT_EQ(second, AppFolderHelper::getPhotoCachePath() + "/2014-03-15-09-08-07-065-1.png");
  auto bytes = FileManager::contentsAtPath(first);
  ASSERT_TRUE(bytes && bytes->size() > 3);
  // 0xFF 0xD8 opens a JPEG stream, so the content is JPEG in spite of the .png name. The casts
  // matter where char is signed: 0xFF would otherwise compare as -1.
  EXPECT_EQ(static_cast<uint8_t>((*bytes)[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>((*bytes)[1]), 0xD8);
  auto back = IOUtil::getImageWithAbsPath(second);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 40);
  // JPEG is lossy, hence near. Both points lie 15 pixels from the colour edge at x = 20 and away
  // from the green corner, where compression blends colours.
  EXPECT_TRUE(near(back->pixelAt(5, 15), 0xFF0000FF));
  EXPECT_TRUE(near(back->pixelAt(35, 15), 0x0000FFFF));
  // A null image must leave no file behind, not even an empty one.
  IOUtil::saveImage_andAbsPath(nullptr, AppFolderHelper::getPhotoCachePath() + "/none.png");
  EXPECT_FALSE(FileManager::fileExists(AppFolderHelper::getPhotoCachePath() + "/none.png"));
}

TEST_F(IOUtilTest, PortraitIsPngAndRoundTrips) {
  IOUtil::savePortrait(testImage(8, 6));
  std::string path = AppFolderHelper::getPhotoCachePath() + "/portrait.png";
  auto bytes = FileManager::contentsAtPath(path);
  ASSERT_TRUE(bytes);
  // A PNG file starts with one non-text byte followed by these three letters, so the check begins
  // at index 1.
  EXPECT_EQ(bytes->substr(1, 3), "PNG");
  auto back = IOUtil::getImageWithAbsPath(path);
  ASSERT_TRUE(back);
  // PNG is lossless, so exact values are expected here, unlike for the JPEG photos.
  EXPECT_EQ(back->pixelAt(0, 0), 0x00FF00FFu);
  EXPECT_EQ(back->pixelAt(7, 5), 0x0000FFFFu);
  // The portrait has one fixed name: a second save replaces the first, and the width read back
  // drops from 8 to 2.
  IOUtil::savePortrait(testImage(2, 2));
  EXPECT_EQ(IOUtil::getImageWithAbsPath(path)->pixelWidth(), 2);
}

TEST_F(IOUtilTest, OrientationFixAndRedraw) {
  // Stored 400 x 300, shown turned clockwise: 300 x 400.
  auto turned = testImage(400, 300, ImageOrientation::right);
  auto fixed = IOUtil::fixOrientation(turned);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->orientation(), ImageOrientation::up);
  EXPECT_EQ(fixed->pixelWidth(), 300);
  EXPECT_EQ(fixed->pixelHeight(), 400);
  // size() already takes the orientation into account, so redrawing the pixels upright must not
  // change it.
  EXPECT_EQ(fixed->size(), turned->size());
  // The stored top-left corner is shown at the top right.
  EXPECT_EQ(fixed->pixelAt(299, 0), 0x00FF00FFu);
  EXPECT_EQ(fixed->pixelAt(150, 10), 0xFF0000FFu);   // stored left half: top
  EXPECT_EQ(fixed->pixelAt(150, 390), 0x0000FFFFu);  // stored right half: bottom
  auto up = testImage(10, 10);
  // Compares pointers: an image that is already upright comes back as the same object, not as a
  // copy.
  EXPECT_EQ(IOUtil::fixOrientation(up), up);

  auto redrawn = fixed->scaledToSize(platform::ui::Size{320, 426}, 1);
  ASSERT_TRUE(redrawn);
  EXPECT_EQ(redrawn->pixelWidth(), 320);
  EXPECT_EQ(redrawn->pixelHeight(), 426);
  // Scaling may blend neighbouring pixels. The colour edge now lies near y = 213, half of 426, and
  // both samples are far from it.
  EXPECT_TRUE(near(redrawn->pixelAt(160, 20), 0xFF0000FF));
  EXPECT_TRUE(near(redrawn->pixelAt(160, 400), 0x0000FFFF));
}

TEST_F(IOUtilTest, EveryOrientationIsDrawnUpright) {
  // A 3 x 2 bitmap of distinct pixels; where each stored pixel is shown.
  const int w = 3, h = 2;
  std::vector<uint8_t> px(w * h * 4, 0);
  // Red runs 10, 20, 30 in the first row and 40, 50, 60 in the second, so each pixel is
  // recognisable by its red value alone.
  for (int i = 0; i < w * h; ++i) {
    px[4 * i] = static_cast<uint8_t>(10 * i + 10);
    px[4 * i + 3] = 255;
  }
  // The value pixelAt should give for a stored pixel: red in the top byte, green and blue zero,
  // alpha 255. For (0, 1) the index is 3 and red is 40.
  auto stored = [&](int x, int y) { return static_cast<uint32_t>(10 * (y * w + x) + 10) << 24 | 0xFF; };
  // The 2 and 1 in the mappings are the last column and row, w - 1 and h - 1. Example for right:
  // shown (0, 0) comes from stored (0, 1), red 40, and shown (1, 0) from stored (0, 0), red 10, so
  // the stored top-left lands at the top right. A change of w or h must be carried into these
  // lambdas.
  struct Case {
    ImageOrientation o;
    bool turned;  // shown h x w
    // The stored pixel shown at (x, y).
    std::pair<int, int> (*source)(int x, int y);
  } cases[] = {
      {ImageOrientation::up, false, [](int x, int y) { return std::pair{x, y}; }},
      {ImageOrientation::down, false, [](int x, int y) { return std::pair{2 - x, 1 - y}; }},
      {ImageOrientation::left, true, [](int x, int y) { return std::pair{2 - y, x}; }},
      {ImageOrientation::right, true, [](int x, int y) { return std::pair{y, 1 - x}; }},
      {ImageOrientation::upMirrored, false, [](int x, int y) { return std::pair{2 - x, y}; }},
      {ImageOrientation::downMirrored, false, [](int x, int y) { return std::pair{x, 1 - y}; }},
      {ImageOrientation::leftMirrored, true, [](int x, int y) { return std::pair{y, x}; }},
      {ImageOrientation::rightMirrored, true, [](int x, int y) { return std::pair{2 - y, 1 - x}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.o));
    auto image = Image::fromRGBA(w, h, px, false, 1, c.o);
    auto fixed = IOUtil::fixOrientation(image);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->orientation(), ImageOrientation::up);
    // A quarter turn swaps the sides, so the 3 x 2 bitmap is shown 2 wide and 3 high. These must
    // be asserted before the loop reads pixels by them.
    int fw = c.turned ? h : w, fh = c.turned ? w : h;
    ASSERT_EQ(fixed->pixelWidth(), fw);
    ASSERT_EQ(fixed->pixelHeight(), fh);
    EXPECT_EQ(fixed->size(), image->size());
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x) {
        auto [sx, sy] = c.source(x, y);
        EXPECT_EQ(fixed->pixelAt(x, y), stored(sx, sy)) << x << "," << y;
      }
  }
  EXPECT_FALSE(IOUtil::fixOrientation(nullptr));
}

TEST_F(IOUtilTest, VideosCopyThumbnailAndDeleteInsideTheirFolder) {
  std::string source = platform::foundation::Sandbox::tmpPath() + "/clip.mp4";
  FileManager::createDirectory(platform::foundation::Sandbox::tmpPath(), true);
  test_media::VideoSpec spec;
  spec.rotation = 90;
  ASSERT_TRUE(test_media::makeVideo(source, spec));
  std::string saved = IOUtil::saveVideo("file://" + source);
  EXPECT_EQ(saved.substr(saved.size() - 4), ".mov");
  EXPECT_TRUE(FileManager::contentsAtPath(saved) == FileManager::contentsAtPath(source));
  auto thumb = IOUtil::getThumbnailImage(saved);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->pixelWidth(), 48);  // shown turned by 90 degrees
  EXPECT_EQ(thumb->pixelHeight(), 64);
  EXPECT_FALSE(IOUtil::getThumbnailImage(source + ".missing"));
  // A source that cannot be read gives its planned path and no file.
  std::string none = IOUtil::saveVideo("file://" + source + ".missing");
  EXPECT_EQ(none.substr(0, AppFolderHelper::getVideoCachePath().size()), AppFolderHelper::getVideoCachePath());
  EXPECT_FALSE(FileManager::fileExists(none));

  // A name that climbs out of the folder deletes nothing.
  std::string outside = AppFolderHelper::getCacheFolder() + "/keep.txt";
  FileManager::writeAtomically(outside, "keep");
  IOUtil::delVideoWithName("../keep.txt");
  EXPECT_TRUE(FileManager::fileExists(outside));
  IOUtil::delImageWithName("no-such.png");
  // The delete takes a bare file name, so the part after the last slash is cut from the saved
  // path.
  IOUtil::delVideoWithName(saved.substr(saved.rfind('/') + 1));
  EXPECT_FALSE(FileManager::fileExists(saved));
  // A folder is not a file.
  IOUtil::delWithAbsPath(AppFolderHelper::getPhotoCachePath());
  EXPECT_TRUE(FileManager::isDirectory(AppFolderHelper::getPhotoCachePath()));
}

TEST_F(IOUtilTest, MediaListBuilders) {
  auto gps = FQGPS::buildQuickWithX_andY_andAccuray(1, 2, 3);
  auto image = testImage(4, 4);
  // The second item lacks its image: no answer, the first photo stays saved.
  platform::foundation::ConsoleCapture console;
  // Items are handled in order: the first photo is written, the second item stops the build, and
  // the third is never saved. Hence a count of 1 and no clean-up of what was written.
  EXPECT_FALSE(FQUserInput::buildGPSPhotoUrlListWithArray(
      {item(image, gps), item(nullptr, gps), item(image, gps)}));
  EXPECT_EQ(photoCount(), 1u);
  EXPECT_TRUE(console.contains("gps or photo can not nil"));

  auto list = FQUserInput::buildGPSPhotoUrlListWithArray({item(image, gps), item(image, gps)});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->uiType(), 0);
  Value detail = json(list->detail.c_str());
  ASSERT_EQ(detail.count(), 2u);
  // The same image given twice is stored as two files, so the entries do not share a path.
  EXPECT_NE(detail[0]["photo"].string(), detail[1]["photo"].string());
  EXPECT_TRUE(FileManager::fileExists(detail[1]["photo"].string()));
  EXPECT_FLOAT_EQ(detail[0]["gps"]["radius"].floatValue(), 3);
  // One photo left from the refused list plus two from the accepted one.
  EXPECT_EQ(photoCount(), 3u);

  auto photos = FQUserInput::buildPhotoUrlListWithArray({item(image)});
  ASSERT_TRUE(photos);
  EXPECT_EQ(photos->name(), "PhotoUrlList");
  EXPECT_FALSE(FQUserInput::buildShootUploadUrlListWithArray({item(nullptr)}));

  // Audio is answered by path, with no photo needed. The path is stored under the "photo" key and
  // is not checked for existence: "/a.wav" is accepted.
  auto audio = FQUserInput::buildAudioUrlListWithArray({item(nullptr, nullptr, "/a.wav")});
  ASSERT_TRUE(audio);
  EXPECT_EQ(json(audio->detail.c_str())[0]["description"].string(), "");
  EXPECT_EQ(json(audio->detail.c_str())[0]["photo"].string(), "/a.wav");
  EXPECT_FALSE(FQUserInput::buildVideoUrlListWithArray({item(nullptr)}));
  EXPECT_TRUE(console.contains("vide path can not nil"));
  EXPECT_FALSE(FQUserInput::buildAudioUrlListWithArray({item(nullptr)}));

  // An item with a path is passed on as type "1" with its tag; one with just an image is first
  // saved to disk and becomes type "0". Both types are written as text.
  auto files = FQUserInput::buildFileChooserListWithArray(
      {item(nullptr, nullptr, "/doc.pdf", "合同"), item(image)});
  ASSERT_TRUE(files);
  Value f = json(files->detail.c_str());
  EXPECT_EQ(f[0]["type"].string(), "1");
  EXPECT_EQ(f[0]["tag"].string(), "合同");
  EXPECT_EQ(f[1]["type"].string(), "0");
  EXPECT_EQ(f[1]["tag"].string(), "");
  EXPECT_TRUE(FileManager::fileExists(f[1]["photo"].string()));
}

}  // namespace
