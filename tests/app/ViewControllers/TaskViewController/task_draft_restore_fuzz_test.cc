// Saved answers read back from the store are taken again by the page's
// inputs: details and extras mutated from seeds, under the sanitizers. Every
// input keeps within its limits and still answers.
#include <filesystem>
#include <random>

#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "inputs_test_support.h"
#include "platform/foundation/console.h"
#include "platform/foundation/sandbox.h"
#include "tests/platform/media/make_video.h"
#include "tests/support/seeded_mutation.h"
#include "tests/support/silent_wav.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
namespace fs = std::filesystem;

// The returned path goes into the audio seed, and the file is looked for again at the end of the
// test.
std::string writeWav(const std::string& path) { return fqtest::writeSilentWav(path, 8000); }

class DraftRestoreFuzz : public InputTest {};

// First each input takes its own undamaged answer, then random inputs get damaged ones, and at the
// end the limits and the answers are checked once for all that was restored. State builds up over
// the runs, as the page is never reopened.
TEST_F(DraftRestoreFuzz, MutatedSavedAnswersAreTakenWithinTheInputsLimits) {
  // Held in scope for the whole test, so the console output of all the damaged answers is
  // captured.
  pf::ConsoleCapture quiet;
  const std::string dir = pf::Sandbox::tmpDir() + "restore-fuzz/";
  fs::create_directories(dir);
  // 40 by 30 pixels with 4 bytes each. The picture, sound and video are real files, so the
  // undamaged seeds name something that can be opened.
  std::vector<uint8_t> px(size_t(40) * 30 * 4, 120);
  const std::string png = dir + "p.png", wav = writeWav(dir + "a.wav"), mov = dir + "v.mov";
  ASSERT_TRUE(ui::Image::fromRGBA(40, 30, px, false)->writeToFile(png, 0.9));
  test_media::VideoSpec spec;
  spec.frames = 4;
  ASSERT_TRUE(test_media::makeVideo(mov, spec));
  ASSERT_TRUE(openCom<KQWBaseCom>(R"(
    {"type":"input","category":"Remark","hint":"备注"},
    {"type":"input","category":"Address","hint":"地址"},
    {"type":"input","category":"GPS"},
    {"type":"input","category":"Choice","options":[{"title":"超市"},{"title":"便利店"}]},
    {"type":"input","category":"Choice","sub_type":"vertical","options":[{"title":"营业"},{"title":"其他","more":1}]},
    {"type":"input","category":"MultiChoice","options":[{"title":"生鲜"},{"title":"其他","more":1}]},
    {"type":"input","category":"GPSPhotoUrlList","max":2},
    {"type":"input","category":"PhotoUrlList","max":2},
    {"type":"input","category":"VideoUrlList","max":1},
    {"type":"input","category":"ShootUploadUrlList","max":2},
    {"type":"input","category":"AttachmentUrlList","file_type":0,"max":2},
    {"type":"input","category":"AudioUrlList","max":2})"));
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto& coms = page_->comArray;
  // The seeds below are matched to the inputs by index, and coms[11] is taken as the audio list,
  // so the order and number of the inputs in the JSON must stay in step with both.
  ASSERT_EQ(coms.size(), 12u);
  const std::string gps = R"({"radius":5,"type":"IOS","direction":0,"x":116.4,"y":39.9})";
  // One seed for each input, in page order. In choice answers "%$%" parts the option's title from
  // the text typed with it, as in "其他%$%装修中", for options marked with "more".
  const std::vector<std::pair<int32_t, std::string>> seeds = {
      {FQInputKindRemark, "门店开着"},
      {FQInputKindAddress, "暂无位置信息二楼"},
      {FQInputKindGPS, gps},
      {FQInputKindChoice, "便利店"},
      {FQInputKindChoice, "其他%$%装修中"},
      {FQInputKindMultiChoice, R"(["生鲜","其他%$%收银"])"},
      {FQInputKindGPSPhotoUrlList, R"([{"gps":)" + gps + R"(,"photo":")" + png + R"("}])"},
      {FQInputKindPhotoUrlList, R"([{"photo":")" + png + R"("},{"photo":")" + png + R"("}])"},
      {FQInputKindVideoUrlList, R"([{"photo":")" + mov + R"("}])"},
      {FQInputKindShootUploadUrlList, R"([{"photo":")" + png + R"("}])"},
      {FQInputKindAttachmentUrlList,
       R"([{"photo":")" + png + R"(","tag":"门头","type":"0"},{"photo":")" + mov + R"(","tag":"","type":"1"}])"},
      {FQInputKindAudioUrlList, R"([{"photo":")" + wav + R"(","description":"说明"}])"},
  };
  // The seeds themselves are taken.
  for (size_t i = 0; i < coms.size(); ++i) {
    // Without this check the loop could pass with inputs that refuse everything.
    auto input = FQUserInput::buildUserInputWithType_andDetail(seeds[i].first, seeds[i].second);
    EXPECT_TRUE(coms[i]->restoreInput(*input)) << i;
  }
  std::mt19937 rng(20261228);
  // The strings hold JSON's punctuation and digits and the "%$%" separator, so the edits bring in
  // what the readers of these answers look for.
  constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                        fqtest::Mutation::kRepeat | fqtest::Mutation::kCut | fqtest::Mutation::kText |
                                        fqtest::Mutation::kReplaceAny,
                                    4, 12, "{}[]\":,0123456789-.eE%$tnul/\\", 24, "%$%");
  const std::string extra = R"({"page":0,"index":3,"name":"no-title"})";
  size_t runs = 0;
  fqtest::ForAWhile(2500, 8, [&] {
    const size_t i = rng() % coms.size();
    // In about one run of four the seed is drawn from the whole list, so an input is also given
    // answers shaped for another kind; otherwise it gets its own.
    const auto& seed = seeds[rng() % 4 == 0 ? rng() % seeds.size() : i];
    // One run in eight replaces the kind by a number from -1 to 12, whatever the detail says, so
    // kind and detail need not fit together.
    auto input = FQUserInput::buildUserInputWithType_andDetail(rng() % 8 == 0 ? int32_t(rng() % 14) - 1 : seed.first,
                                                               fqtest::Mutate(seed.second, rng, kEdits));
    input->extraDesc = fqtest::Mutate(extra, rng, kEdits);
    (void)coms[i]->isAnswerOf(*input);
    // The result is not checked, since a damaged answer may be taken or refused. What counts is
    // that the call returns and leaves the input within its limits.
    coms[i]->restoreInput(*input);
    ++runs;
  });
  // Guards against a loop that ended almost at once and so tested next to nothing.
  EXPECT_GT(runs, 50u);
  for (const auto& c : coms) {
    // Inputs that are not photo lists give a null here and are passed over. The count is made
    // signed to match max.
    if (auto* list = dynamic_cast<KQWPhotoList*>(c.get())) {
      EXPECT_LE(int64_t(list->capturedCount()), list->max);
    }
  }
  auto* audio = dynamic_cast<KQWAudioList*>(coms[11].get());
  ASSERT_TRUE(audio);
  EXPECT_LE(int64_t(audio->clips.size()), audio->max);
  // The seed restored before the loop gave the list a clip, and no damaged answer may leave it
  // empty.
  EXPECT_GE(audio->clips.size(), 1u);
  for (const auto& c : coms) c->inputData();  // every input still answers
  EXPECT_TRUE(fs::exists(wav));  // restored clips are the draft's: never deleted here
}

}  // namespace
