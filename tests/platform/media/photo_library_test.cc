/*
 * Points the device profile at a temporary folder, fills that folder with small files and checks
 * what the photo library and camera functions make of them. Most files hold plain text, since
 * listing goes by name; makeVideo supplies real clips where a movie has to be cut or decoded. The
 * profile is shared by the process and the functions consult it when called, so a test changes it
 * with DeviceProfile::update between calls. The last test leaves the profile alone and examines
 * the bundled clip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/photo_library.h"
#include "platform/media/video.h"
#include "tests/platform/media/make_video.h"

namespace {

using namespace platform::media;
using platform::device::DeviceProfile;

// The folder carries the running test's name, so files put there by one test don't turn up in
// another's listing. SetUp assigns the camera and library fields again because earlier tests leave
// them changed.
class PhotoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::foundation::Sandbox::tmpDir() + "library-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder_);
    DeviceProfile::update([&](DeviceProfile& p) {
      p.photoLibraryPath = folder_;
      p.cameraAvailable = true;
      p.cameraSource = "";
      p.cameraMovieSource = "";
    });
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // next library call.
  void put(const std::string& name, const std::string& bytes) { std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes; }
  std::string folder_;
};

// Keeps the order of the assets, so comparing the result checks sorting as well as selection.
std::vector<std::string> names(const std::vector<Asset>& assets) {
  std::vector<std::string> out;
  for (const Asset& a : assets) out.push_back(a.filename);
  return out;
}

TEST_F(PhotoLibraryTest, AssetsInNameOrderByFilter) {
  put("b.PNG", "png bytes");
  put("a.jpg", "jpeg bytes");
  put("c.mov", "movie bytes");
  put("d.mp4", "mp4");
  put("notes.txt", "not media");
  put(".hidden.jpg", "hidden");
  // A folder with a photo's extension must not be listed. The same goes for the hidden file and
  // the text file above.
  std::filesystem::create_directories(folder_ + "/sub.jpg");
  EXPECT_EQ(names(libraryAssets()), (std::vector<std::string>{"a.jpg", "b.PNG", "c.mov", "d.mp4"}));
  EXPECT_EQ(names(libraryAssets(AssetsFilter::AllPhotos)), (std::vector<std::string>{"a.jpg", "b.PNG"}));
  EXPECT_EQ(names(libraryAssets(AssetsFilter::AllVideos)), (std::vector<std::string>{"c.mov", "d.mp4"}));

  auto all = libraryAssets();
  EXPECT_EQ(all[1].type, AssetType::Photo);
  EXPECT_EQ(all[1].uti(), "public.png");
  EXPECT_EQ(all[2].type, AssetType::Video);
  EXPECT_EQ(all[2].uti(), "com.apple.quicktime-movie");
  EXPECT_EQ(all[2].size, 11);
  EXPECT_EQ(all[2].path, folder_ + "/c.mov");
  EXPECT_TRUE(all[0].url.starts_with("assets-library://asset/asset.JPG?id=")) << all[0].url;
  EXPECT_TRUE(all[0].url.ends_with("&ext=JPG"));
  // A set drops duplicates, so equal sizes mean that no two assets share a URL.
  std::set<std::string> urls;
  for (const Asset& a : all) urls.insert(a.url);
  EXPECT_EQ(urls.size(), all.size());
  EXPECT_EQ(libraryAssets()[0].url, all[0].url) << "stable";
  auto found = assetForURL(all[3].url);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename, "d.mp4");
  // An id that reads like a relative path must match no asset.
  EXPECT_FALSE(assetForURL("assets-library://asset/asset.JPG?id=../../etc/passwd&ext=JPG"));
}

TEST_F(PhotoLibraryTest, BytesByOffsetAndLength) {
  std::string content;
  // The byte pattern repeats every 256 bytes, and the chunk size below isn't a multiple of that. A
  // second chunk read from the wrong place, such as offset 0, would therefore differ.
  for (int i = 0; i < 70000; ++i) content.push_back(static_cast<char>(i * 7));
  put("big.mov", content);
  Asset a = libraryAssets()[0];
  // Read as the file chooser copies a video: 65636-byte chunks until none.
  std::vector<uint8_t> buffer(65636);
  std::string copy;
  int64_t offset = 0;
  for (;;) {
    // The 70000 bytes arrive as 65636, then 4364, then 0 at the end. Zero means the end and a
    // negative value means failure, so the loop needs both checks.
    int64_t n = a.getBytes(buffer.data(), offset, static_cast<int64_t>(buffer.size()));
    ASSERT_GE(n, 0);
    if (n == 0) break;
    copy.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
    offset += n;
  }
  EXPECT_EQ(copy, content);
  // A request reaching past the end is cut short: 10 bytes remain from 69990.
  EXPECT_EQ(a.getBytes(buffer.data(), 69990, 100), 10);
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(69990 * 7));
  EXPECT_EQ(a.getBytes(buffer.data(), -1, 10), -1);
  // The asset holds a path and not the content, so the file can vanish after listing. That must
  // give -1, because 0 would look like a normal end.
  std::filesystem::remove(a.path);
  std::string error;
  EXPECT_EQ(a.getBytes(buffer.data(), 0, 10, &error), -1);
  EXPECT_FALSE(error.empty());
  // On Linux a folder can be opened for reading and fails only at the read itself, so a successful
  // open isn't proof enough.
  std::filesystem::create_directories(a.path);  // a folder in its place
  error.clear();
  EXPECT_EQ(a.getBytes(buffer.data(), 0, 10, &error), -1);
  EXPECT_FALSE(error.empty());
}

TEST_F(PhotoLibraryTest, CameraSourceAndAvailability) {
  EXPECT_TRUE(cameraAvailable());
  // Availability and source are separate: a camera can be present with nothing to show.
  EXPECT_FALSE(cameraSource()) << "no file named";
  put("shot.jpg", "jpeg");
  DeviceProfile::update([&](DeviceProfile& p) { p.cameraSource = folder_ + "/shot.jpg"; });
  auto source = cameraSource();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->type, AssetType::Photo);
  DeviceProfile::update([&](DeviceProfile& p) {
    p.cameraAvailable = false;
  });
  EXPECT_FALSE(cameraAvailable());
  EXPECT_FALSE(frontCameraAvailable());
  // The source is still named in the profile, but an unavailable camera takes precedence over it.
  EXPECT_FALSE(cameraSource());
  DeviceProfile::update([&](DeviceProfile& p) { p.photoLibraryPath = ""; });
  EXPECT_TRUE(libraryAssets().empty());
}

TEST_F(PhotoLibraryTest, CameraTakesPhotosAndMoviesFromItsSource) {
  put("shot.png", "png");
  DeviceProfile::update([&](DeviceProfile& p) { p.cameraSource = folder_ + "/shot.png"; });
  EXPECT_FALSE(cameraCanRecordMovies());
  auto photo = captureFromCamera(false, 0);
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->type, AssetType::Photo);
  // A photo capture hands back the source file's own path. The content here isn't a real PNG, so
  // the capture doesn't depend on decoding it.
  EXPECT_EQ(photo->imageFile, folder_ + "/shot.png");
  std::string error;
  EXPECT_FALSE(captureFromCamera(true, 10, &error));
  EXPECT_FALSE(error.empty());

  test_media::VideoSpec spec;
  spec.frames = 40;  // 4 s
  ASSERT_TRUE(test_media::makeVideo(folder_ + "/clip.mov", spec));
  DeviceProfile::update([&](DeviceProfile& p) { p.cameraSource = folder_ + "/clip.mov"; });
  EXPECT_TRUE(cameraCanRecordMovies());
  // The second argument limits the movie's length in seconds. The 4 s clip is cut to 2 s and
  // written to a new file, leaving the source untouched.
  auto movie = captureFromCamera(true, 2, &error);
  ASSERT_TRUE(movie) << error;
  EXPECT_EQ(movie->type, AssetType::Video);
  EXPECT_NE(movie->movieFile, folder_ + "/clip.mov");
  // One frame lasts 0.1 s at the default 10 fps, so the tolerance lets the cut fall a frame to
  // either side.
  EXPECT_NEAR(videoDuration(movie->movieFile), 2.0, 0.11);
  // A limit of 0 means no limit, so the whole 4 s are kept. The result must also have its own file
  // and not replace the first movie.
  auto second = captureFromCamera(true, 0, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_NE(second->movieFile, movie->movieFile);
  EXPECT_NEAR(videoDuration(second->movieFile), 4.0, 0.11);
  // A still from a video source comes as a decoded frame instead of a file path, 64 pixels wide as
  // in VideoSpec.
  auto still = captureFromCamera(false, 0);
  ASSERT_TRUE(still && still->frame);
  EXPECT_EQ(still->frame->width, 64);

  DeviceProfile::update([&](DeviceProfile& p) { p.cameraAvailable = false; });
  EXPECT_FALSE(captureFromCamera(false, 0, &error));
}

}  // namespace

// Stills come from the camera source, movies from the movie source when it
// names a video, else from a video camera source.
TEST_F(PhotoLibraryTest, MoviesComeFromTheMovieSource) {
  put("shot.jpg", "jpeg");
  test_media::VideoSpec spec;
  spec.frames = 30;
  ASSERT_TRUE(test_media::makeVideo(folder_ + "/clip.mp4", spec));
  ASSERT_TRUE(test_media::makeVideo(folder_ + "/other.mov", spec));
  struct Case {
    std::string camera, movie;
    bool available;
    std::string expected;  // the movie source's file name, "" for none
  } cases[] = {
      {"shot.jpg", "clip.mp4", true, "clip.mp4"},
      {"shot.jpg", "", true, ""},
      {"other.mov", "clip.mp4", true, "clip.mp4"},
      {"other.mov", "", true, "other.mov"},
      {"shot.jpg", "shot.jpg", true, ""},  // not a video
      {"shot.jpg", "missing.mp4", true, ""},
      {"shot.jpg", "clip.mp4", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera + " / " + c.movie + (c.available ? "" : " / no camera"));
    DeviceProfile::update([&](DeviceProfile& p) {
      p.cameraAvailable = c.available;
      p.cameraSource = folder_ + "/" + c.camera;
      p.cameraMovieSource = c.movie.empty() ? "" : folder_ + "/" + c.movie;
    });
    auto source = cameraMovieSource();
    EXPECT_EQ(source ? source->filename : "", c.expected);
    // The source, the ability to record and the capture below must agree in each case, so that
    // recording is never offered and then refused.
    EXPECT_EQ(cameraCanRecordMovies(), !c.expected.empty());
    std::string error;
    auto movie = captureFromCamera(true, 1, &error);
    EXPECT_EQ(movie.has_value(), !c.expected.empty()) << error;
    if (movie) {
      // The clips run 3 s, so a length near 1 s shows that the limit was applied.
      EXPECT_NEAR(videoDuration(movie->movieFile), 1.0, 0.11);
    }
    // Limited to the photo source, because a video source would give a frame and leave no image
    // file to compare.
    if (c.available && c.camera == "shot.jpg") {
      auto still = captureFromCamera(false, 0, &error);
      ASSERT_TRUE(still) << error;
      EXPECT_EQ(still->imageFile, folder_ + "/shot.jpg");  // stills stay the camera source's
    }
  }
}

// The bundle's clip: three seconds of the street at 320 x 240 with sound;
// its first picture shows the sky, the shop's red sign and the road where
// the scene puts them.
TEST(CameraClip, TheBundlesClipIsAStreetWithSound) {
  const std::string clip = std::string(FQ_SOURCE_ROOT) + "/resources/camera-clip.mp4";
  auto info = videoInfo(clip);
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->duration, 3.0, 0.1);
  EXPECT_EQ(info->width, 320);
  EXPECT_EQ(info->height, 240);
  EXPECT_TRUE(info->hasAudio);
  auto frame = videoFirstFrame(clip);
  ASSERT_TRUE(frame);
  // Pixels lie row by row with four bytes each, so (160, 120) in a 320-wide frame starts at byte
  // (120 * 320 + 160) * 4 = 154240. The margin of 30 per channel allows for lossy compression. The
  // point must lie inside the frame, as the index isn't checked.
  auto near = [&](int x, int y, int r, int g, int b) {
    const uint8_t* p = &frame->pixels[size_t(y * frame->width + x) * 4];
    return std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30;
  };
  EXPECT_TRUE(near(5, 5, 124, 173, 230));     // sky
  EXPECT_TRUE(near(104, 70, 170, 30, 35));    // the sign
  EXPECT_TRUE(near(160, 120, 90, 60, 40));    // the door
  EXPECT_TRUE(near(300, 230, 70, 72, 75));    // the road
  EXPECT_TRUE(near(120, 115, 140, 180, 200));  // a shop window
}
