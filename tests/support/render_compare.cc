/*
 * Compares a rendered picture with a stored PNG, pixel by pixel, and reports the outcome as a
 * gtest assertion result. MatchesReference first settles the cases that need no pixel loop: a
 * rewrite of the reference, a missing reference, a size mismatch. ReadPNG reports failure through
 * an empty image, which is how a missing reference is noticed.
 */
#include "tests/support/render_compare.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fqtest {

platform::gl::RGBAImage ReadPNG(const std::string& path) {
  platform::gl::RGBAImage img;
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return img;
  // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it, and
  // before the finishing call, which converts to it.
  p.format = PNG_FORMAT_RGBA;
  img.pixels.resize(PNG_IMAGE_SIZE(p));
  if (!png_image_finish_read(&p, nullptr, img.pixels.data(), 0, nullptr)) {
    png_image_free(&p);
    return platform::gl::RGBAImage();
  }
  img.width = static_cast<int>(p.width);
  img.height = static_cast<int>(p.height);
  return img;
}

::testing::AssertionResult MatchesReference(const platform::gl::RGBAImage& image, const std::string& reference,
                                            int tolerance, double maxShare) {
  std::string path = std::string(FQ_SOURCE_ROOT) + "/" + reference;
  const char* update = std::getenv("FQ_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    if (!platform::gl::writePNG(image, path, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess() << "reference rewritten";
  }
  const char* outEnv = std::getenv("FQ_RENDER_OUT");
  std::filesystem::path out = outEnv ? outEnv : std::filesystem::temp_directory_path();
  std::string stem = std::filesystem::path(reference).stem().string();
  auto writeActual = [&] {
    std::filesystem::create_directories(out);
    platform::gl::writePNG(image, (out / (stem + "-actual.png")).string());
    return (out / (stem + "-actual.png")).string();
  };
  platform::gl::RGBAImage want = ReadPNG(path);
  if (want.empty())
    return ::testing::AssertionFailure() << "no reference " << path << "; actual in " << writeActual();
  // The loop below uses one index for both pixel arrays, so the sizes have to agree first.
  if (want.width != image.width || want.height != image.height)
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height << ", reference "
                                         << want.width << "x" << want.height << "; actual in " << writeActual();
  platform::gl::RGBAImage diff = image;
  size_t differing = 0, n = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < n; ++i) {
    int worst = 0;
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(static_cast<int>(image.pixels[i * 4 + c]) - want.pixels[i * 4 + c]));
    // With tolerance 8, a channel off by 8 passes and one off by 9 marks the pixel red in the
    // difference picture; other pixels show grey at four times their worst error, so 5 becomes 20.
    bool off = worst > tolerance;
    differing += off ? 1 : 0;
    uint8_t v = static_cast<uint8_t>(std::min(255, worst * 4));
    diff.pixels[i * 4] = off ? 255 : v;
    diff.pixels[i * 4 + 1] = off ? 0 : v;
    diff.pixels[i * 4 + 2] = off ? 0 : v;
    diff.pixels[i * 4 + 3] = 255;
  }
  double share = n ? static_cast<double>(differing) / n : 0;
  // The limit itself passes: at 0.005, 50 differing pixels of 10000 are accepted and 51 are not.
  if (share <= maxShare) return ::testing::AssertionSuccess();
  // Comes before the difference picture because writeActual creates the folder both go to.
  std::string actual = writeActual();
  platform::gl::writePNG(diff, (out / (stem + "-diff.png")).string());
  return ::testing::AssertionFailure() << differing << " of " << n << " pixels differ by more than " << tolerance
                                       << " from " << reference << "; actual in " << actual;
}

}  // namespace fqtest
