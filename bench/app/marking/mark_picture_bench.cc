// Storing an album picture in a picture question (4000 × 3000 reduced to
// the largest pixel count, JPEG at quality 1.0 written to Documents, the
// grid item and answer item added) against the platform's JPEG encoding of
// a picture of the reduced size. Counter "ratio": the store time over the
// encoding time.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/marking/kqw_mark_q_image_view.h"
#include "bench/alternate.h"
#include "bench/temp_folder.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;

namespace {

ui::ImagePtr picture(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    const size_t p = i / 4;
    px[i] = uint8_t(p % size_t(w) * 255 / size_t(w));
    px[i + 1] = uint8_t(p / size_t(w) * 255 / size_t(h));
    px[i + 2] = uint8_t((p * 7) & 0xff);
    px[i + 3] = 255;
  }
  return ui::Image::fromRGBA(w, h, std::move(px), false);
}

void BM_StoreAlbumPicture(benchmark::State& state) {
  pf::RunLoop::main().bindToCurrentThread();
  const fqbench::TempFolder home("fq-mark-bench");
  pf::Sandbox::setHome(home.path());
  auto q = CMarkQuestion::buildWithDic(
      pf::parseJson(R"({"id": 1, "type": "app_picture", "extra": {"max": 1000000, "quality": 0}})").value);
  auto view = std::make_shared<KQWMarkQImageView>(ui::Rect(0, 0, 280, 200));
  view->rowItemCount = 4;
  view->itemColumnMargin = 10;
  view->build(q);
  const ui::ImagePtr album = picture(4000, 3000);
  const ui::ImagePtr reduced = view->reducedImage(album);
  size_t bytes = 0;
  fqbench::Alternate(
      state, "ratio",
      [&] {
        if (view->appendImageItem(album) != KQWMarkQImageView::kStored) state.SkipWithError("not stored");
        // Keep the question's room: the stored picture goes again.
        const std::string path = view->imageItemList.back()->filePath;
        view->fullImageView_removeImage(*std::make_shared<KQWFullImageView>(), std::any(view->imageItemList.back()));
        std::filesystem::remove(path);
      },
      [&] { bytes += reduced->jpegData(1.0).size(); });
  benchmark::DoNotOptimize(bytes);
  state.counters["reduced_width"] = reduced->pixelWidth();
}
BENCHMARK(BM_StoreAlbumPicture)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
