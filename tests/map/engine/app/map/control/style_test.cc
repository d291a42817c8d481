// The resource pack (index checks, reads, refused ranges, the merge), the
// style files and their lookup, and the style engine: padded images,
// overlay lookups and an update through merge, loader, 65289/13 and swap.
#include "map/engine/dev/src/app/map/control/ResPack.h"
#include "map/engine/dev/src/app/map/control/StyleSet.h"
#include "map/engine/dev/src/app/map/control/VStyle.h"
#include "tests/map/engine/app/map/control/control_fixture.h"

namespace fqtest {
namespace {

class Pack : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& b) {
    WriteFile(dir_ / name, b);
    return dir_ / name;
  }
  TempFolder dir_;
};

TEST_F(Pack, OpenChecksTheTagAndTheIndex) {
  ResPackBuilder b;
  b.Add("a.png", Bytes{1, 2, 3});
  ResPackReader r;
  // Open tells a missing file (1) from one that is there but fails its checks (2); 0 is success.
  EXPECT_EQ(1, r.Open(CVString((dir_ / "none").c_str())));
  b.tag = "RX";
  EXPECT_EQ(2, r.Open(S(Write("tag.rs", b.Build()))));
  b.tag = "RS";
  // The index must hold "ua", and as a number: leaving it out or giving the string "0" refuses the
  // pack.
  EXPECT_EQ(2, r.Open(S(Write("noua.rs", b.BuildWithIndex(R"({"files":[]})")))));
  EXPECT_EQ(2, r.Open(S(Write("strua.rs", b.BuildWithIndex(R"({"ua":"0","files":[]})")))));
  EXPECT_EQ(2, r.Open(S(Write("json.rs", b.BuildWithIndex("{not json")))));
  // A pack without entries is valid; an unknown name then gets the length 0xFFFFFFFF, not 0.
  EXPECT_EQ(0, r.Open(S(Write("empty.rs", b.BuildWithIndex(R"({"ua":0,"files":[]})")))));
  EXPECT_EQ(0, r.GetEntryCount());
  EXPECT_EQ(0xFFFFFFFFu, r.GetEntryLength(CVString("a.png")));
  // An index length beyond the file.
  Bytes cut = b.Build();
  // Byte 10 is the lowest byte of the little-endian index length, so the index now claims at least
  // 255 bytes, more than this small file holds.
  cut[10] = 0xFF;
  EXPECT_EQ(2, r.Open(S(Write("long.rs", cut))));
}

TEST_F(Pack, ReadsEntriesAndRefusesRangesBeyondTheFile) {
  ResPackBuilder b;
  b.Add("one", Bytes{1, 2, 3, 4});
  b.Add("two", Bytes{5, 6});
  // Of five index entries two are kept. "far" would end at 4 + 999, beyond the 6 data bytes, one
  // name is a number and one position is a string; such entries are dropped without failing the
  // pack.
  std::string index = R"({"ua":0,"files":[{"n":"one","p":0,"l":4},{"n":"two","p":4,"l":2},)"
                      R"({"n":"far","p":4,"l":999},{"n":3,"p":0,"l":1},{"n":"bad","p":"0","l":1}]})";
  std::string path = Write("p.rs", b.BuildWithIndex(index));
  ResPackReader r;
  ASSERT_EQ(0, r.Open(S(path)));
  EXPECT_EQ(2, r.GetEntryCount());
  EXPECT_EQ(4u, r.GetEntryLength(CVString("one")));
  EXPECT_EQ(0xFFFFFFFFu, r.GetEntryLength(CVString("far")));
  unsigned char small[2] = {};
  // The length argument limits the read: 2 of the 4 bytes of "one" arrive and the call still
  // succeeds.
  EXPECT_EQ(1, r.ReadEntry(CVString("one"), small, 2));
  EXPECT_EQ(1, small[0]);
  EXPECT_EQ(2, small[1]);
  unsigned char two[2] = {};
  EXPECT_EQ(1, r.ReadEntry(CVString("two"), two, 2));
  EXPECT_EQ(6, two[1]);
  EXPECT_EQ(0, r.ReadEntry(CVString("none"), two, 2));
  // The file shrinks after the index was read: a short read fails.
  Bytes bytes = ReadFileBytes(path);
  // "two" covers data bytes 4 and 5; with the last byte gone only one can be read, so ReadEntry
  // has to check the count it gets and not rely on the range accepted by Open.
  bytes.resize(bytes.size() - 1);
  WriteFile(path, bytes);
  EXPECT_EQ(0, r.ReadEntry(CVString("two"), two, 2));
}

// The cases share one folder and build on each other, so a result file is removed before the next
// case checks whether one was written.
TEST_F(Pack, MergeCases) {
  auto pack = [](uint32_t version, uint32_t compat, int ua, std::vector<std::pair<std::string, Bytes>> entries) {
    ResPackBuilder b;
    b.version = version;
    b.compat = compat;
    b.ua = ua;
    for (auto& e : entries) b.Add(e.first, e.second);
    return b.Build();
  };
  std::string c = dir_ / "ResPack.rs", s = dir_ / "ResPack.rs_svc", n = dir_ / "ResPack.rs_new";
  // No current pack: the download moves.
  Write("ResPack.rs_svc", pack(2, 7, 1, {{"a", {1}}}));
  EXPECT_EQ(1, ResPackMerge(S(c), S(s), S(n)));
  EXPECT_FALSE(std::filesystem::exists(s));
  EXPECT_TRUE(std::filesystem::exists(n));
  std::filesystem::remove(n);
  // Same version: deleted, nothing written.
  Write("ResPack.rs", pack(2, 7, 0, {{"a", {1}}, {"b", {2, 2}}, {"c", {3, 3, 3}}}));
  Write("ResPack.rs_svc", pack(2, 7, 1, {{"a", {9}}}));
  EXPECT_EQ(0, ResPackMerge(S(c), S(s), S(n)));
  EXPECT_FALSE(std::filesystem::exists(s));
  EXPECT_FALSE(std::filesystem::exists(n));
  // Another compatibility word: deleted.
  Write("ResPack.rs_svc", pack(3, 8, 1, {{"a", {9}}}));
  EXPECT_EQ(0, ResPackMerge(S(c), S(s), S(n)));
  EXPECT_FALSE(std::filesystem::exists(s));
  // A complete pack replaces whatever its version.
  Write("ResPack.rs_svc", pack(1, 7, 0, {{"z", {4}}}));
  EXPECT_EQ(1, ResPackMerge(S(c), S(s), S(n)));
  EXPECT_EQ(ReadFileBytes(n), pack(1, 7, 0, {{"z", {4}}}));
  std::filesystem::remove(n);
  // A changed-entries pack: its entries first, the others carried after.
  Write("ResPack.rs_svc", pack(3, 7, 1, {{"b", {8, 8, 8, 8}}}));
  ASSERT_EQ(1, ResPackMerge(S(c), S(s), S(n)));
  EXPECT_FALSE(std::filesystem::exists(s));
  EXPECT_FALSE(std::filesystem::exists(n + ".part"));
  ResPackReader m;
  ASSERT_EQ(0, m.Open(S(n)));
  EXPECT_EQ(3u, m.m_nVersion);
  // Positions follow the new order: the 4 bytes of "b" at 0, the 1 byte of "a" at 4, the 3 bytes
  // of "c" at 5.
  EXPECT_EQ(0u, m.m_names.at("b").p);
  EXPECT_EQ(4u, m.m_names.at("a").p);
  EXPECT_EQ(5u, m.m_names.at("c").p);
  unsigned char buf[4];
  ASSERT_EQ(1, m.ReadEntry(CVString("c"), buf, 3));
  EXPECT_EQ(3, buf[2]);
  ASSERT_EQ(1, m.ReadEntry(CVString("b"), buf, 4));
  EXPECT_EQ(8, buf[3]);
  // A download with no entries: deleted, success, nothing written.
  std::filesystem::remove(n);
  Write("ResPack.rs_svc", pack(4, 7, 1, {}));
  // Here 1 comes without a result file, so a caller cannot take 1 as proof that there is one.
  EXPECT_EQ(1, ResPackMerge(S(c), S(s), S(n)));
  EXPECT_FALSE(std::filesystem::exists(n));
  EXPECT_EQ(0, ResPackMerge(CVString(), S(s), S(n)));
}

// Parses built style files into one StyleSet; a later Parse replaces what an earlier one gave for
// the same file.
class Styles : public ::testing::Test {
 protected:
  StyleSet set_;
  int Parse(const StyleFileBuilder& b, int file = 0) {
    Bytes bytes = b.Build();
    return set_.ParseStyleBuffer(static_cast<uint32_t>(file), bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // One variant whose first level holds the given map from style id to record ids; further levels
  // are there but empty. FindStyle counts levels from 1, so levels[0] is its level 1.
  static StyleFileBuilder OneLevel(std::map<uint16_t, std::vector<uint16_t>> level, int levels = 1) {
    StyleFileBuilder b;
    StyleFileBuilder::Variant v;
    v.levels.resize(static_cast<size_t>(levels));
    v.levels[0] = std::move(level);
    b.variants.push_back(v);
    return b;
  }
};

TEST_F(Styles, VariantsLevelsAndKinds) {
  set_.PrepareLoad(CVString("/none/"), 163, 5, 1.0f);
  StyleFileBuilder b = OneLevel({{11, {1, 2, 3}}}, 3);
  // The two variants differ only in this byte, 255 against 0, so a colour of 1.0 shows that the
  // first was chosen.
  b.variants[0].rgba[0] = 255;
  StyleFileBuilder::Variant other = b.variants[0];
  other.rgba[0] = 0;
  b.variants.push_back(other);
  uint8_t bs[5] = {1, 4, 6, 0, 0};
  b.records.push_back(StyleFileBuilder::Line(1, 0xFF0000FF, 0xFF000000, bs, "road", 0, "casing", 1));
  b.records.push_back(StyleFileBuilder::Area(2, 0xFF00FF00));
  b.records.push_back(StyleFileBuilder::Text(3, 1, 2, 3, 12, 2));
  b.header = 0x1122334455667788ull;
  ASSERT_EQ(1, Parse(b));
  EXPECT_EQ(0x1122334455667788ull, set_.m_nHeader);
  EXPECT_EQ(1.0f, set_.m_files[0].m_fColor[0]);  // variant 5 >= N: variant 0
  // FindStyle takes id, level, kind and file. Id 11 lists three records, and the kind picks among
  // them: 1 the line, 2 the area, 4 the text.
  auto* line = static_cast<LineStyleEntry*>(set_.FindStyle(11, 1, 1, 0));
  ASSERT_TRUE(line);
  EXPECT_EQ(0xFF0000FFu, line->m_nColor);
  EXPECT_EQ(0xFF000000u, line->m_nColor2);
  // The number after each texture name picks the ending: 0 gives .png and 1 gives .gif, and the
  // folder MapRes/ is put in front.
  EXPECT_TRUE(line->m_strTexture == CVString("MapRes/road.png"));
  EXPECT_TRUE(line->m_strTexture2 == CVString("MapRes/casing.gif"));
  EXPECT_TRUE(set_.FindStyle(11, 1, 2, 0));  // the same id answers each kind
  EXPECT_TRUE(set_.FindStyle(11, 1, 4, 0));
  EXPECT_FALSE(set_.FindStyle(11, 1, 0, 0));
  EXPECT_FALSE(set_.FindStyle(11, 2, 1, 0));  // an empty level exists
  EXPECT_FALSE(set_.FindStyle(11, 4, 1, 0));  // no such level
  EXPECT_FALSE(set_.FindStyle(11, 0, 1, 0));
  EXPECT_FALSE(set_.FindStyle(11, 1, 1, 4));
  set_.ClearStyles();
  EXPECT_FALSE(set_.FindStyle(11, 1, 1, 0));
}

TEST_F(Styles, RecordSizesScaleAndDescriptors) {
  // The wanted font sizes agree with font * scale * 1.2 at 163 dpi and * 1.3 at 326, cut to a
  // whole number: 12 * 2 * 1.2 = 28.8 gives 28, 12 * 2 * 1.3 = 31.2 gives 31, and 10 * 1.2 gives
  // 12.
  struct Case {
    float scale;
    int dpi;
    uint8_t font;
    uint8_t want;
  } fonts[] = {{2.0f, 163, 12, 28}, {2.0f, 326, 12, 31}, {1.0f, 163, 10, 12}};
  for (const Case& c : fonts) {
    set_.PrepareLoad(CVString("/none/"), c.dpi, 0, c.scale);
    StyleFileBuilder b = OneLevel({{1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}});
    b.records.push_back(StyleFileBuilder::Text(1, 1, 2, 3, c.font, 2));
    // In the second byte a 1 stays 1 at each scale, and the 9 behind it stays too, while a 4 is
    // multiplied by the scale: 8 at 2.0.
    uint8_t thin[5] = {0, 1, 9, 0, 0}, wide[5] = {0, 4, 6, 0, 0};
    b.records.push_back(StyleFileBuilder::Line(2, 1, 2, thin, ""));
    b.records.push_back(StyleFileBuilder::Line(3, 1, 2, wide, ""));
    b.records.push_back(StyleFileBuilder::Image(4, "icon", 0, 1, 77, 28));
    b.kinds = 8;  // two kinds beyond the sixth: not read
    ASSERT_EQ(1, Parse(b)) << c.dpi;
    EXPECT_EQ(c.want, static_cast<TextStyleEntry*>(set_.FindStyle(1, 1, 4, 0))->m_cFontSize) << c.dpi;
    auto* t = static_cast<LineStyleEntry*>(set_.FindStyle(2, 1, 1, 0));
    EXPECT_EQ(1, t->m_b[1]);
    EXPECT_EQ(9, t->m_b[2]);
    auto* w = static_cast<LineStyleEntry*>(set_.FindStyle(3, 1, 1, 0));
    EXPECT_EQ(static_cast<uint8_t>(4 * c.scale), w->m_b[1]);
    auto* img = static_cast<tagImageRes*>(set_.FindStyle(4, 1, 0, 0));
    ASSERT_TRUE(img);
    EXPECT_EQ(1, img->m_cFlag);
    EXPECT_EQ(0u, img->m_nExtra);  // a 28-byte record holds no extra
  }
  StyleFileBuilder b = OneLevel({{4, {4}}});
  b.records.push_back(StyleFileBuilder::Image(4, "icon", 0, 1, 77, 32));
  b.records.push_back(StyleFileBuilder::ColoredImage(5, "arrow", 0xFF00FF00, 9));
  ASSERT_EQ(1, Parse(b));
  auto* img = static_cast<tagImageRes*>(set_.FindStyle(4, 1, 0, 0));
  EXPECT_EQ(77u, img->m_nExtra);
  EXPECT_TRUE(img->m_strName == CVString("MapRes/icon.png"));
}

TEST_F(Styles, DamagedFilesFailWithoutReadingOutside) {
  set_.PrepareLoad(CVString("/none/"), 163, 0, 1.0f);
  StyleFileBuilder b = OneLevel({{11, {1, 2}}});
  uint8_t bs[5] = {};
  b.records.push_back(StyleFileBuilder::Line(1, 1, 2, bs, "road"));
  Bytes full = b.Build();
  // The cuts end inside the header, just before the variant count at byte 72, shortly after it,
  // and one byte short of the end; even that last missing byte fails the parse.
  for (size_t cut : {size_t(10), size_t(72), size_t(80), full.size() - 1}) {
    Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
    EXPECT_EQ(0, set_.ParseStyleBuffer(0, part.data(), static_cast<uint32_t>(part.size()))) << cut;
  }
  Bytes none = full;
  none[72] = 0;  // no variants
  EXPECT_EQ(0, set_.ParseStyleBuffer(0, none.data(), static_cast<uint32_t>(none.size())));
  EXPECT_FALSE(set_.FindStyle(11, 1, 1, 0));  // no file in /none/: parse fails again
}

// Runs a style engine directly on the control fixture's style folder. Init opens the pack first,
// because the overlay styles are read from it.
class StyleEngine : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    void* p = nullptr;
    ASSERT_EQ(0u, CreateStyleEngineInstance(CVString(KESTU_MAP_STYLE_ENGINE), &p));
    // The void pointer holds an IVStyleInterface, so it goes back to that type before the
    // downcast; a direct cast to CVStyle would give a wrong address if the interface did not sit
    // at its start.
    style_engine_ = static_cast<CVStyle*>(static_cast<IVStyleInterface*>(p));
    style_engine_->SetOption(1);
    ASSERT_EQ(1, style_engine_->Init(style_.cv(), CVString("ResPack.rs")));
    ASSERT_EQ(1, style_engine_->LoadOverlayStyles());
    ASSERT_EQ(1, style_engine_->LoadStyle(style_.cv(), 163, 0, 1.0f));
  }
  void TearDown() override {
    style_engine_->Release();
    ControlTest::TearDown();
  }
  CVStyle* style_engine_ = nullptr;
};

TEST_F(StyleEngine, TextureSizesPaddedImagesAndOverlays) {
  uint32_t w, h;
  // Sizes go up to the next power of two: 300 becomes 512, 64 and 1 stay, and 0 stays 0.
  style_engine_->GetTextureSize(300, 64, &w, &h);
  EXPECT_EQ(512u, w);
  EXPECT_EQ(64u, h);
  style_engine_->GetTextureSize(0, 1, &w, &h);
  EXPECT_EQ(0u, w);
  EXPECT_EQ(1u, h);
  tagImageRes* icon = style_engine_->GetOverlayStyle(1);
  ASSERT_TRUE(icon);
  EXPECT_TRUE(icon->m_strName == CVString("icon.png"));
  EXPECT_EQ(nullptr, style_engine_->GetOverlayStyle(0));
  EXPECT_EQ(nullptr, style_engine_->GetOverlayStyle(2));
  ASSERT_EQ(1, style_engine_->GetImageRes(icon));
  EXPECT_EQ(3u, icon->m_nWidth);
  EXPECT_EQ(4u, icon->m_nTexWidth);
  EXPECT_EQ(8u, icon->m_nTexHeight);
  EXPECT_EQ(1, style_engine_->GetIconRes(icon));
  EXPECT_EQ(nullptr, style_engine_->GetStyleEntry32(59));
  tagLineStyle* line = style_engine_->GetStyleEntry32(60);
  ASSERT_TRUE(line);
  EXPECT_EQ(0x7F0000FFu, line->color);  // 255, 0, 0, 127 from the lowest byte
  tagLineStyle* next = style_engine_->GetStyleEntry32(61);
  ASSERT_TRUE(next);
  EXPECT_EQ(0x7F0009FFu, next->color);  // r and opacity carried from the object before
  EXPECT_EQ(3u, next->weight);
  EXPECT_EQ(nullptr, style_engine_->GetStyleEntry48(60));
  EXPECT_EQ(nullptr, style_engine_->GetStyleEntry28(30));
  EXPECT_TRUE(style_engine_->GetStyle(11, 15, 1, 0));
  float rgba[4];
  style_engine_->GetStyleColor(0, rgba);
  EXPECT_NEAR(240 / 255.0, rgba[0], 1e-6);
  // No style file answers for 7. The array still holds the colour read before, so the 0 shows that
  // the call overwrites it in this case too.
  style_engine_->GetStyleColor(7, rgba);
  EXPECT_EQ(0, rgba[0]);
  unsigned char* data = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(1, style_engine_->GetEmptyHeatMapImage(&data, &n));
  EXPECT_GT(n, 8u);
  // The image buffer belongs to the caller, who frees it with CVMem.
  _kestu_vi::CVMem::Deallocate(data);
  style_engine_->Unload();
  EXPECT_EQ(nullptr, style_engine_->GetStyle(11, 15, 1, 0));
}

// 100 by 30 pads to 128 by 32 at 4 bytes a pixel, so a row takes 512 bytes and the whole texture
// 16384. Offset 400 is the first byte right of the image, 30 * 512 the first below it and 31 * 512
// + 511 = 16383 the last of all.
TEST_F(StyleEngine, PaddedRowsOfA100By30Image) {
  ResPackBuilder b;
  b.Add("point.sty", Bytes{'[', ']'});
  b.Add("line.sty", Bytes{'[', ']'});
  b.Add("imgres.cfg", Bytes{'[', ']'});
  // Red holds x and green holds y, so a pixel's bytes tell which position it was read from.
  b.Add("wide.png", PngBytes(100, 30, [](int x, int y) -> uint32_t {
          return static_cast<uint32_t>(x) << 24 | static_cast<uint32_t>(y) << 16 | 0xFF;
        }));
  WriteFile(style_ / "ResPack.rs", b.Build());
  ASSERT_EQ(1, style_engine_->Init(style_.cv(), CVString("ResPack.rs")));
  tagImageRes img;
  img.m_strName = "wide.png";
  ASSERT_EQ(1, style_engine_->GetImageRes(&img));
  EXPECT_EQ(128u, img.m_nTexWidth);
  EXPECT_EQ(32u, img.m_nTexHeight);
  EXPECT_EQ(32u, img.m_nBitsPerPixel);
  const unsigned char* p = img.m_pPixels;
  EXPECT_EQ(99, p[29 * 512 + 99 * 4]);      // row 29, pixel 99: red = x
  EXPECT_EQ(29, p[29 * 512 + 99 * 4 + 1]);  // green = y
  EXPECT_EQ(0, p[29 * 512 + 400]);          // right of the image
  EXPECT_EQ(0, p[30 * 512]);                // below it
  EXPECT_EQ(0, p[31 * 512 + 511]);
}

TEST_F(StyleEngine, UpdateMergesLoadsPostsAndSwaps) {
  // Attached before the loader starts, or its message could go unseen.
  _kestu_vi::CVMsg::AttachMsgObserver(65289, log_.get());
  ResPackBuilder svc;
  svc.version = 2;
  svc.ua = 1;
  svc.Add("icon.png", Png(0x00FF00FF, 6, 6));
  WriteFile(style_ / "ResPack.rs_svc", svc.Build());
  EXPECT_EQ(0, style_engine_->StartLoader(nullptr, 65289, 11, 0));
  EXPECT_EQ(1, style_engine_->StartLoader(nullptr, 65289, 13, 0));
  // The pending set is made on the loader's thread, so the check below has to wait for that thread
  // to end.
  style_engine_->JoinLoader();
  EXPECT_TRUE(style_engine_->HasPendingSet());
  EXPECT_FALSE(std::filesystem::exists(style_ / "ResPack.rs_svc"));
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(65289, 13, 1));
  // Queries go on from the current set until the swap.
  EXPECT_EQ(3u, [&] {
    tagImageRes i;
    i.m_strName = "icon.png";
    style_engine_->GetImageRes(&i);
    return i.m_nWidth;
  }());
  style_engine_->ApplyPendingStyle();
  EXPECT_FALSE(style_engine_->HasPendingSet());
  tagImageRes i;
  i.m_strName = "icon.png";
  ASSERT_EQ(1, style_engine_->GetImageRes(&i));
  EXPECT_EQ(6u, i.m_nWidth);
  tagImageRes road;
  road.m_strName = "road.png";
  EXPECT_EQ(1, style_engine_->GetImageRes(&road));  // carried over by the merge
  // A second update merges but starts no thread.
  svc.version = 3;
  WriteFile(style_ / "ResPack.rs_svc", svc.Build());
  // Answer 1 speaks for the merge alone; no pending set follows, so there is nothing to join.
  EXPECT_EQ(1, style_engine_->StartLoader(nullptr, 65289, 13, 0));
  EXPECT_FALSE(style_engine_->HasPendingSet());
  // At the next start the merged pack replaces the current one.
  ASSERT_EQ(1, style_engine_->Init(style_.cv(), CVString("ResPack.rs")));
  EXPECT_FALSE(std::filesystem::exists(style_ / "ResPack.rs_new"));
  ResPackReader r;
  ASSERT_EQ(0, r.Open(S(style_ / "ResPack.rs")));
  // Version 3, not 2, shows that the second merge replaced the result of the first.
  EXPECT_EQ(3u, r.m_nVersion);
}

}  // namespace
}  // namespace fqtest

namespace fqtest {
namespace {

// The kit's own default style folder (written by tools/map_styles).
TEST_F(ControlTest, ProjectDefaultStylesLoad) {
  // Copied before Ready, so that the files are in place when the control is set up; without
  // overwrite_existing, copy_file would throw on a name already in the folder.
  for (const auto& e : std::filesystem::directory_iterator(std::string(FQ_SOURCE_ROOT) + "/resources/mapapi.bundle/files"))
    std::filesystem::copy_file(e.path(), style_ / e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  CVMapControl* c = Ready();
  IVStyleInterface* style = CVMapControl::SharedStyleEngine();
  ASSERT_TRUE(style);
  for (uint32_t file = 0; file < 4; ++file) EXPECT_TRUE(style->GetStyle(1, 15, 1, file)) << file;
  EXPECT_TRUE(style->GetStyle(8, 18, 3, 0));
  EXPECT_TRUE(style->GetStyle(9, 18, 4, 0));
  EXPECT_FALSE(style->GetStyle(1, 2, 1, 0));  // below the first level
  for (const char* name : {"background_grid.png", "road.png", "roadhalo.png", "roadhat.png", "roadhalohat.png"}) {
    tagImageRes image;
    image.m_strName = name;
    EXPECT_EQ(1, style->GetImageRes(&image)) << name;
    // Twice the width leaves room for the smaller levels: at width 64 they need 32 + 16 + 8 + 4 +
    // 2 + 1 = 63 rows under the 64 of level 0.
    EXPECT_EQ(image.m_nTexHeight, 2 * image.m_nTexWidth) << name;  // the mip chain below level 0
  }
  EXPECT_TRUE(style->GetOverlayStyle(1));
  EXPECT_TRUE(style->GetStyleEntry32(61));
  unsigned char* data = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(1, style->GetEmptySatelliteImage(&data, &n));
  // FF D8 are the two bytes that open a JPEG stream.
  EXPECT_EQ(0xFF, data[0]);
  EXPECT_EQ(0xD8, data[1]);
  _kestu_vi::CVMem::Deallocate(data);
  c->Draw();
}

}  // namespace
}  // namespace fqtest
