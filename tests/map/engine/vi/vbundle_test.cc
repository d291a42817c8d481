#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMapTempl.h"
#include "tests/map/engine/vi/vbundle_tree.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
using vtest::Str;
using vtest::U;

namespace {

std::u16string Json(const CVBundle& b) {
  CVString out;
  b.SerializeToString(out);
  return Str(out);
}

}  // namespace

TEST(CVBundle, NumbersAndMissingKeys) {
  CVBundle b;
  b.SetDouble("d", -2.7);
  EXPECT_EQ(b.GetInt("d"), -2);
  EXPECT_EQ(b.GetFloat("absent"), 0.0f);
  EXPECT_EQ(b.GetInt("absent"), 0);
  EXPECT_FALSE(b.GetBool("absent"));
  EXPECT_EQ(b.GetString("absent"), nullptr);
  EXPECT_EQ(b.GetType("absent"), 0);
  b.SetDouble("big", 1e20);
  EXPECT_EQ(b.GetInt("big"), 2147483647);
  b.SetDouble("small", -1e20);
  EXPECT_EQ(b.GetInt("small"), -2147483647 - 1);
  b.SetInt("i", 7);
  b.SetFloat("f", 0.5f);
  EXPECT_EQ(b.GetType("i"), 2);
  EXPECT_DOUBLE_EQ(b.GetDouble("f"), 0.5);
  // Getters of another kind read as absent.
  b.SetString("s", CVString("text"));
  EXPECT_EQ(b.GetInt("s"), 0);
  EXPECT_EQ(b.GetBundle("s"), nullptr);
  EXPECT_EQ(b.GetBundleArray("s"), nullptr);
  EXPECT_EQ(b.GetString("i"), nullptr);
  EXPECT_TRUE(b.ContainsKey("s"));
  b.Remove("s");
  b.Remove("never");
  EXPECT_FALSE(b.ContainsKey("s"));
}

TEST(CVBundle, Handles) {
  CVBundle b;
  int local = 0;
  b.SetHandle("h", reinterpret_cast<uint64_t>(&local));
  EXPECT_EQ(b.GetHandle("h"), reinterpret_cast<uint64_t>(&local));
  EXPECT_EQ(b.GetType("h"), 2);
  b.SetHandle("nan", 0x7FF8000000000001ull);
  EXPECT_EQ(b.GetHandle("nan"), 0x7FF8000000000001ull);
  EXPECT_EQ(b.GetInt("nan"), 0);
}

TEST(CVBundle, DeepCopy) {
  CVBundle inner;
  inner.SetInt("x", 1);
  CVBundle a;
  a.SetBundle("in", inner);
  CVArray<CVBundle, CVBundle&> list;
  list.SetAtGrow(0, inner);
  a.SetBundleArray("list", list);
  CVBundle b(a);
  b.GetBundle("in")->SetInt("x", 2);
  (*b.GetBundleArray("list"))[0].SetInt("x", 3);
  EXPECT_EQ(a.GetBundle("in")->GetInt("x"), 1);
  EXPECT_EQ((*a.GetBundleArray("list"))[0].GetInt("x"), 1);
  CVBundle c;
  c.SetInt("old", 1);
  c = a;
  EXPECT_FALSE(c.ContainsKey("old"));
  c = c;
  EXPECT_EQ(c.GetBundle("in")->GetInt("x"), 1);
  // Setting a bundle to a value of itself copies before replacing.
  c.SetBundle("in", *c.GetBundle("in"));
  EXPECT_EQ(c.GetBundle("in")->GetInt("x"), 1);
  // The copy iterates in the source's order.
  for (const char* k : {"a", "r", "ab", "zz", "q"}) a.SetInt(k, 1);
  CVBundle d(a);
  EXPECT_EQ(Json(d), Json(a));
}

// Taking a bundle, a list of bundles or a text stores what the copying
// setters store and leaves the source empty; a text taken from the bundle's
// own value under the same key survives the replacement.
TEST(CVBundle, TakingStoresWhatCopyingStores) {
  auto filled = [] {
    CVBundle inner;
    inner.SetInt("x", 1);
    inner.SetString("name", U(u"\u4E2D"));
    return inner;
  };
  CVBundle copied, taken;
  CVBundle source = filled();
  CVArray<CVBundle, CVBundle&> list, listSource;
  list.SetAtGrow(0, source);
  list.SetAtGrow(1, source);
  listSource = list;
  copied.SetBundle("in", source);
  copied.SetBundleArray("list", list);
  copied.SetString("t", U(u"text"));
  taken.TakeBundle("in", source);
  taken.TakeBundleArray("list", listSource);
  CVString text = U(u"text");
  taken.SetString("t", std::move(text));
  EXPECT_EQ(Json(taken), Json(copied));
  EXPECT_EQ(Json(source), u"{}");
  EXPECT_EQ(listSource.GetSize(), 0);
  CVBundle other = filled();
  other.Swap(source);
  EXPECT_EQ(Json(other), u"{}");
  EXPECT_EQ(source.GetInt("x"), 1);
  taken.SetString("t", std::move(*taken.GetString("t")));
  EXPECT_EQ(Str(*taken.GetString("t")), u"text");
}

TEST(CVBundle, InitWithStringSkipsWhatGivesNoValue) {
  CVBundle b;
  EXPECT_EQ(b.InitWithString(CVString("{\"a\":[1,\"x\"],\"b\":null,\"\":5,\"c\":[]}")), 1);
  CVArray<CVString, CVString&> keys;
  b.GetKeys(keys);
  EXPECT_EQ(keys.GetSize(), 0);

  EXPECT_EQ(b.InitWithString(CVString("{\"a\":1,\"a\":2}")), 1);
  EXPECT_EQ(b.GetInt("a"), 2);
  EXPECT_EQ(b.InitWithString(CVString("[1]")), 0);
  EXPECT_EQ(b.InitWithString(CVString("{\"a\":")), 0);
  EXPECT_EQ(b.GetInt("a"), 2);  // a failed parse leaves the bundle
  EXPECT_EQ(b.InitWithString(CVString()), 0);
}

// Random sets, replacements, removals, copies and clears against a model:
// the engine's string map (keys in its order, a replaced key newest) and
// the expected value of each key. Keys of every length around what an
// entry keeps in itself, and names that share a chain.
TEST(CVBundle, EntriesFollowTheMapModelThroughChanges) {
  const std::vector<std::u16string> keys = {
      u"a", u"r", u"ab", u"zz", u"q", u"name", u"\u4E2D", u"k10chars__", u"k11chars___", u"k12chars____",
      u"k13chars_____", u"k19chars___________", u"k20chars____________", u"k21chars_____________",
      u"a-key-of-forty-units-for-a-block-of-its-", u"another-key-of-more-than-thirty-two-units"};
  struct Expected {
    int kind;
    double number;
    std::u16string text;
  };
  std::mt19937 rng(1226);
  CVBundle b;
  CVMapStringToPtr model;
  std::map<std::u16string, Expected> values;
  auto check = [&](const CVBundle& x, int step) {
    CVArray<CVString, CVString&> got;
    x.GetKeys(got);
    std::vector<std::u16string> want;
    VPOSITION pos = model.GetStartPosition();
    while (pos) {
      CVString k;
      void* v = nullptr;
      model.GetNextAssoc(pos, k, v);
      want.push_back(Str(k));
    }
    ASSERT_EQ(static_cast<size_t>(got.GetSize()), want.size()) << step;
    for (int i = 0; i < got.GetSize(); ++i) ASSERT_EQ(Str(got[i]), want[static_cast<size_t>(i)]) << step;
    for (const auto& [k, e] : values) {
      CVString key = U(k.c_str());
      ASSERT_EQ(x.GetType(key), e.kind) << step;
      double number = e.kind == 1 ? x.GetBool(key) : e.kind == 2 ? x.GetDouble(key) : 0;
      if (e.kind == 4) number = x.GetBundle(key)->GetDouble("v");
      EXPECT_EQ(number, e.kind == 3 ? 0 : e.number) << step;
      EXPECT_EQ(e.kind == 3 ? Str(*x.GetString(key)) : e.text, e.text) << step;
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const std::u16string& k = keys[rng() % keys.size()];
    CVString key = U(k.c_str());
    unsigned op = rng() % 12;
    double d = static_cast<double>(rng() % 1000);
    if (op < 7) {
      Expected e{static_cast<int>(op % 4) + 1, d, std::u16string(rng() % 20, u'x')};
      if (e.kind == 1) {
        e.number = d > 500;
        b.SetBool(key, d > 500);
      } else if (e.kind == 2) {
        b.SetDouble(key, d);
      } else if (e.kind == 3) {
        b.SetString(key, U(e.text.c_str()));
      } else {
        CVBundle inner;
        inner.SetDouble("v", d);
        b.SetBundle(key, inner);
      }
      model.RemoveKey(key);
      model.SetAt(key, nullptr);
      values[k] = e;
    } else if (op < 10) {
      b.Remove(key);
      model.RemoveKey(key);
      values.erase(k);
    } else if (op == 10) {
      CVBundle copy(b);
      check(copy, step);
      b = copy;
      EXPECT_EQ(Json(b), Json(copy));
    } else if (rng() % 8 == 0) {
      b.Clear();
      model.RemoveAll();
      values.clear();
    }
    check(b, step);
  }
}

// Repeated names, names long enough for a block of their own and more
// members than a bundle already holds read as the tree gives them.
TEST(CVBundle, RepeatedAndLongNamesReadAsTheTreeGivesThem) {
  const std::string longName(40, 'n');
  const std::string texts[] = {
      "{\"a\":1,\"a\":\"x\",\"b\":true,\"a\":2}",
      "{\"o\":{\"p\":1},\"o\":null,\"o\":[]}",
      "{\"o\":{\"p\":1},\"o\":{\"q\":[1,2]},\"s\":\"t\",\"o\":5}",
      "{\"" + longName + "\":{\"x\":1},\"" + longName + "\":[{\"y\":2}],\"" + longName + "z\":\"v\"}",
      "{\"k12chars____\":1,\"k12chars____\":{\"k13chars_____\":[\"a\"]},\"k11chars___\":false}",
      "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":9,\"j\":10,\"k\":11,\"l\":12}",
  };
  for (const std::string& text : texts) {
    CVString json(text.c_str());
    CVBundle direct, tree;
    for (const char* k : {"before", "a", "o"}) {
      direct.SetInt(k, 1);
      tree.SetInt(k, 1);
    }
    ASSERT_EQ(direct.InitWithString(json), 1) << text;
    ASSERT_EQ(vtest::ReadThroughTree(tree, json), 1) << text;
    EXPECT_EQ(Str(vtest::TreeText(direct)), Str(vtest::TreeText(tree))) << text;
    EXPECT_EQ(Json(direct), Json(tree)) << text;
    CVBundle again, againTree;
    std::u16string written = Json(direct);
    ASSERT_EQ(again.InitWithString(U(written.c_str())), 1) << text;
    ASSERT_EQ(vtest::ReadThroughTree(againTree, U(written.c_str())), 1) << text;
    EXPECT_EQ(Json(again), Json(againTree)) << text;
  }
}

TEST(CVBundle, JsonValuesOfEveryKind) {
  CVBundle b;
  ASSERT_EQ(b.InitWithString(U(u"{\"t\":true,\"f\":false,\"n\":-1.5,\"s\":\"\u4E2D\\u6587\",\"o\":{\"k\":1},"
                               u"\"nums\":[1,2],\"strs\":[\"a\",\"b\"],\"objs\":[{\"x\":1},{\"x\":2}]}")),
            1);
  EXPECT_TRUE(b.GetBool("t"));
  EXPECT_EQ(b.GetType("f"), 1);
  EXPECT_DOUBLE_EQ(b.GetDouble("n"), -1.5);
  ASSERT_NE(b.GetString("s"), nullptr);
  EXPECT_EQ(Str(*b.GetString("s")), u"\u4E2D\u6587");
  EXPECT_EQ(b.GetBundle("o")->GetInt("k"), 1);
  EXPECT_EQ(b.GetDoubleArray("nums")->GetSize(), 2);
  EXPECT_EQ(b.GetDoubleArray("nums")->m_iGrowBy, 2);
  EXPECT_EQ(Str((*b.GetStringArray("strs"))[1]), u"b");
  EXPECT_EQ((*b.GetBundleArray("objs"))[1].GetInt("x"), 2);
  EXPECT_EQ(b.GetType("objs"), 7);
  EXPECT_EQ(b.GetType("strs"), 6);
  EXPECT_EQ(b.GetType("nums"), 5);
}

// Keys come out in the map's order: bucket of (hash mod 17) ascending,
// newest first within a bucket. 'a' → 12, 'n' (110) → 8, 's' (115) → 13.
TEST(CVBundle, SerializeOrderAndFormat) {
  CVBundle b;
  b.SetBool("a", true);
  b.SetInt("n", 3);
  CVArray<CVString, CVString&> none;
  b.SetStringArray("s", none);
  EXPECT_EQ(Json(b), u"{\"n\":3,\"a\":true}");

  CVBundle c;
  c.SetDouble("r", 0.5);   // 114 → bucket 12, same as 'a'
  c.SetBool("a", false);   // newer, so first in bucket 12
  c.SetString("ab", U(u"\u4F60\"\t"));  // 3299 → bucket 1
  CVBundle inner;
  c.SetBundle("z", inner);  // 122 → bucket 3
  CVArray<double, double&> nums;
  double one = 1, half = 1.5;
  nums.Add(one);
  nums.Add(half);
  c.SetDoubleArray("q", nums);  // 113 → bucket 11
  EXPECT_EQ(Json(c), u"{\"ab\":\"\u4F60\\\"\\t\",\"z\":{},\"q\":[1,1.500000],\"a\":false,\"r\":0.500000}");

  CVBundle back;
  CVString text;
  c.SerializeToString(text);
  ASSERT_EQ(back.InitWithString(text), 1);
  // Read back in text order, so keys sharing a bucket swap places.
  EXPECT_EQ(Json(back), u"{\"ab\":\"\u4F60\\\"\\t\",\"z\":{},\"q\":[1,1.500000],\"r\":0.500000,\"a\":false}");
}

TEST(CVBundle, SerializeLeavesOutWhatGivesNoItem) {
  CVBundle b;
  CVArray<CVBundle, CVBundle&> empty;
  b.SetBundleArray("e", empty);
  CVArray<double, double&> none;
  b.SetDoubleArray("d", none);
  EXPECT_EQ(Json(b), u"{}");
  CVString keep = CVString("unchanged");
  CVBundle().SerializeToString(keep);
  EXPECT_EQ(Str(keep), u"{}");
}

// The text written straight from a bundle equals the print of its tree.
TEST(CVBundle, TextEqualsThePrintOfTheTree) {
  CVBundle b;
  ASSERT_EQ(b.InitWithString(U(u"{\"t\":true,\"n\":-1.5,\"big\":1e13,\"s\":\"\u4E2D\\\"\\t\",\"o\":{\"k\":1,\"e\":{}},"
                               u"\"nums\":[1,2.25],\"strs\":[\"a\",\"\"],\"objs\":[{\"x\":1},{}]}")),
            1);
  b.SetHandle("h", 0x7FF0000000000000ull);  // infinity's bits
  CVArray<CVString, CVString&> none;
  b.SetStringArray("none", none);
  VJsonItem* tree = b.ToJsonObject();
  ASSERT_NE(tree, nullptr);
  char* text = VJsonPrint(tree);
  VJsonDelete(tree);
  ASSERT_NE(text, nullptr);
  CVString direct;
  b.SerializeToString(direct);
  EXPECT_EQ(Str(direct), Str(CVString(text)));
  CVMem::Deallocate(text);

  // Nesting beyond the writer's depth fails in both forms.
  CVBundle deep;
  for (int i = 0; i < 600; ++i) {
    CVBundle outer;
    outer.SetBundle("d", deep);
    deep = outer;
  }
  CVString keep("unchanged");
  deep.SerializeToString(keep);
  EXPECT_EQ(Str(keep), u"unchanged");
  VJsonItem* deepTree = deep.ToJsonObject();
  EXPECT_EQ(VJsonPrint(deepTree), nullptr);
  VJsonDelete(deepTree);
}

namespace {

std::u16string TreeText(const CVBundle& b) { return Str(vtest::TreeText(b)); }
using vtest::ReadThroughTree;

}  // namespace

TEST(CVBundle, ReadingAndWritingAgreeWithTheTreeOnMixedTexts) {
  // Pieces of JSON texts, well-formed or not, with units that code page 0
  // changes (best fit), lacks, or whose code's trail byte is an ASCII character.
  const std::u16string pieces[] = {
      u"{", u"}", u"[", u"]", u",", u":", u"\"", u"\"k\"", u"\"a\"", u"1", u"-2.5e3", u"0.000001", u"1e13",
      u"true", u"false", u"null", u" ", u"\t\n", u"\\", u"\\\"", u"\\n", u"\\u4e2d", u"\\u00e9", u"\\u0000",
      u"\\u12", u"\\x", u"\u4E2D", u"\u00E9", u"\u00B7", u"\u2014", u"\u3000", u"\uFEFF", u"\uE000",
      u"\u20AC", u"\uFFFF", u"1.", u"tr", u"\U0001F600", u"\u5E2D", u"\\u01", u"{\"o\":{\"p\":[1,2]}}", u"[{\"b\":1},{\"b\":2}]",
      u"[\"s\",\"t\"]", u"[1,\"x\"]", u"[[1]]", u"[true,false]", u"[]", u"{}", std::u16string(1, u'\0')};
  int read = 0, longWay = 0;
  auto check = [&](const std::u16string& text, int round) {
    CVString json(reinterpret_cast<const unsigned short*>(text.data()), static_cast<int>(text.size()));
    CVBundle direct, tree;
    direct.SetInt("before", 1);
    tree.SetInt("before", 1);
    int ok = direct.InitWithString(json);
    ASSERT_EQ(ok, ReadThroughTree(tree, json)) << round << " " << testing::PrintToString(text);
    ASSERT_EQ(TreeText(direct), TreeText(tree)) << round << " " << testing::PrintToString(text);
    EXPECT_EQ(Json(direct), TreeText(direct)) << round;
    read += ok;
    longWay += text.find_first_of(u"\u4E2D\u00E9\u3000") != std::u16string::npos;
  };
  // Units without a code join what is around them.
  for (const char16_t* text : {u"{\"a\":[{\"k\":1},]}", u"{\"a\":[1,]}", u"{\"n\":1.\uFFFF5}", u"{\"t\":tr\uFFFFue}", u"{\"a\":1\uFFFF2}",
                               u"{\"k\":\"\\u12\u20AC10\"}", u"{\"k\uFFFF\":1}", u"{\uFFFF\"k\":1}"})
    check(text, -1);
  std::mt19937 rng(20261226);
  for (int round = 0; round < 4000; ++round) {
    std::u16string text = u"{";
    int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    if (round % 2) text = u"{\"k\":\"" + text + u"\",\"n\":[1,2.5],\"o\":{\"s\":[\"a\"]}}";
    check(text, round);
  }
  EXPECT_GT(read, 500);
  EXPECT_GT(longWay, 100);
}

// Long runs of plain units with one unit of another kind at every place,
// in names and in values, up to the very end of the text, read and written
// back.
TEST(CVBundle, LongStringsReadAsTheTreeGivesThem) {
  const std::u16string specials[] = {u"\\\"", u"\\\\", u"\\n",  u"\\t",     u"\\b",
                                     u"\\u001f", u" ",    u"\\u4e2d", u"\\u0000", u"\u4E2D", u"\u00E9",
                                     u"\u0001", u"\uFFFF", u"\u007F", u"\u0080", std::u16string(1, u'\0'), u"\""};
  int read = 0;
  for (const std::u16string& special : specials) {
    for (int at = 0; at <= 40; ++at) {
      std::u16string run(40, u'a');
      for (int i = 0; i < 40; ++i) run[static_cast<size_t>(i)] = static_cast<char16_t>(u'a' + i % 26);
      const std::u16string s = run.substr(0, static_cast<size_t>(at)) + special + run.substr(static_cast<size_t>(at));
      for (const std::u16string& text : {u"{\"k\":\"" + s + u"\"}", u"{\"" + s + u"\":1,\"v\":[\"" + s + u"\"]}",
                                         u"{\"k\":\"" + s}) {
        CVString json(reinterpret_cast<const unsigned short*>(text.data()), static_cast<int>(text.size()));
        CVBundle direct, tree;
        const int ok = direct.InitWithString(json);
        ASSERT_EQ(ok, vtest::ReadThroughTree(tree, json)) << testing::PrintToString(text);
        ASSERT_EQ(TreeText(direct), TreeText(tree)) << testing::PrintToString(text);
        EXPECT_EQ(Json(direct), TreeText(direct)) << testing::PrintToString(text);
        read += ok;
      }
    }
  }
  EXPECT_GT(read, 600);
}

TEST(CVBundle, EveryUnitWritesAsThroughCodePage0) {
  // One string of every UTF-16 unit.
  std::u16string all;
  for (unsigned u = 1; u < 0x10000; ++u) all += static_cast<char16_t>(u);
  CVBundle b;
  b.SetString("all", CVString(reinterpret_cast<const unsigned short*>(all.data()), static_cast<int>(all.size())));
  b.SetString(CVString(reinterpret_cast<const unsigned short*>(all.data()) + 0x4E00, 64), "key of Chinese");
  EXPECT_EQ(Json(b), TreeText(b));
  CVBundle back, tree;
  CVString text;
  b.SerializeToString(text);
  ASSERT_EQ(back.InitWithString(text), 1);
  ASSERT_EQ(ReadThroughTree(tree, text), 1);
  EXPECT_EQ(TreeText(back), TreeText(tree));
}

TEST(CVBundle, NumbersWriteAsPrintfDoes) {
  std::mt19937_64 rng(7);
  const double fixed[] = {0, -0.0, 1, -1, 0.5, 1e-6, 1e-7, 1e12, 1e12 + 0.5, 2147483647.0, 2147483648.0,
                          -2147483648.0, -2147483649.5, 12958000.25, 1e300, -1e-300, 5e-324, 1.7976931348623157e308};
  std::vector<double> values(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    values.push_back(d);
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) / 1000.0);
  }
  for (double d : values) {
    char buf[64];
    double t = std::trunc(d);
    int i = !(d == d) ? 0 : d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(t);
    if (!std::isfinite(d))
      std::snprintf(buf, sizeof buf, "null");
    else if (std::fabs(static_cast<double>(i) - d) <= 2.220446049250313e-16)
      std::snprintf(buf, sizeof buf, "%d", i);
    else if (std::fabs(d) >= 1e-6 && std::fabs(d) <= 1e12)
      std::snprintf(buf, sizeof buf, "%f", d);
    else
      std::snprintf(buf, sizeof buf, "%e", d);
    CVBundle b;
    b.SetDouble("d", d);
    std::string expected = std::string("{\"d\":") + buf + "}";
    ASSERT_EQ(Json(b), std::u16string(expected.begin(), expected.end())) << d;
    ASSERT_EQ(TreeText(b), std::u16string(expected.begin(), expected.end())) << d;
  }
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Heap bytes in use (the sanitizer's count under ASan).
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace

// A value set from code-page-0 bytes (whose units the bundle may keep in
// its own blocks) reads, writes, copies and changes as one set from the
// CVString of the same bytes.
TEST(CVBundle, TextFromBytesActsAsTheStringOfTheBytes) {
  int n = 0;
  char* chinese = CVCMMap::Utf8ToCodePage0("北京市东城区\"\t", static_cast<int>(std::strlen("北京市东城区\"\t")), &n);
  std::string longText(5000, 'x');
  const std::vector<const char*> texts = {"4.5", "", nullptr, chinese, "\x81", longText.c_str(),
                                          "1|12958160.97,4825907.73;12958160.97,4825907.73|"};
  CVBundle bytes, strings;
  for (size_t i = 0; i < texts.size(); ++i) {
    CVString key;
    key.Format("k%d", static_cast<int>(i));
    bytes.SetString(key, texts[i]);
    strings.SetString(key, CVString(texts[i]));
    // Enough keys for the kept text to outgrow the first block.
    for (int j = 0; j < 40; ++j) {
      CVString more;
      more.Format("k%d_%d", static_cast<int>(i), j);
      bytes.SetString(more, texts[i]);
      strings.SetString(more, CVString(texts[i]));
    }
  }
  EXPECT_EQ(Json(bytes), Json(strings));
  EXPECT_EQ(TreeText(bytes), TreeText(strings));
  // Copies own their texts: the source may go first.
  auto* source = new CVBundle(bytes);
  CVBundle copy;
  copy.SetBundle("in", *source);
  CVBundle assigned;
  assigned = *source;
  delete source;
  EXPECT_EQ(Json(*copy.GetBundle("in")), Json(strings));
  EXPECT_EQ(Json(assigned), Json(strings));
  for (size_t i = 0; i < texts.size(); ++i) {
    CVString key;
    key.Format("k%d", static_cast<int>(i));
    ASSERT_NE(bytes.GetString(key), nullptr);
    EXPECT_EQ(Str(*bytes.GetString(key)), Str(*strings.GetString(key))) << i;
    EXPECT_EQ(bytes.GetType(key), CVBundleValue::kString);
  }
  // A string read out can be changed in place, and the change is written.
  *bytes.GetString("k0") += "!";
  *strings.GetString("k0") += "!";
  EXPECT_EQ(Str(*bytes.GetString("k0")), u"4.5!");
  EXPECT_EQ(Json(bytes), Json(strings));
  CVBundle swapped;
  swapped.Swap(bytes);
  EXPECT_EQ(Json(swapped), Json(strings));
  CVBundle taken;
  taken.TakeBundle("t", swapped);
  EXPECT_EQ(Json(*taken.GetBundle("t")), Json(strings));
  CVCMMap::FreeCodePage0(chinese);
}

// A string read out of a bundle and moved, swapped or assigned away takes
// its units with it: it stays whole after the bundle is gone, and the
// bundle reads what the move or swap left it.
TEST(CVBundle, TextsMovedOutOfABundleOutliveIt) {
  auto* b = new CVBundle;
  b->SetString("a", "text a");
  b->SetString("c", CVString("copied in"));
  b->SetString("s", "to swap");
  b->SetString("e", "emptied");
  b->SetString("u", "upper");
  CVString moved(static_cast<CVString&&>(*b->GetString("a")));
  CVString assigned("old");
  assigned = static_cast<CVString&&>(*b->GetString("c"));
  CVString swapped("mine");
  std::swap(swapped, *b->GetString("s"));
  b->GetString("e")->Empty();
  b->GetString("u")->MakeUpper();
  b->GetString("u")->SetAt(0, 'u');
  CVString copied(*b->GetString("u"));
  EXPECT_FALSE(moved.IsLent());
  EXPECT_FALSE(assigned.IsLent());
  EXPECT_FALSE(swapped.IsLent());
  EXPECT_EQ(Json(*b), Json([] {
              CVBundle expected;
              expected.SetString("a", CVString());
              expected.SetString("c", CVString());
              expected.SetString("s", CVString("mine"));
              expected.SetString("e", CVString());
              expected.SetString("u", CVString("uPPER"));
              return expected;
            }()));
  CVBundle copy(*b);
  delete b;
  EXPECT_EQ(Str(moved), u"text a");
  EXPECT_EQ(Str(assigned), u"copied in");
  EXPECT_EQ(Str(swapped), u"to swap");
  EXPECT_EQ(Str(copied), u"uPPER");
  EXPECT_EQ(Str(*copy.GetString("s")), u"mine");
  EXPECT_EQ(Str(*copy.GetString("u")), u"uPPER");
  // Grown, shrunk and moved again, each a string of its own.
  moved += " and more";
  moved.Delete(0, 5);
  CVString again(static_cast<CVString&&>(moved));
  EXPECT_EQ(Str(again), u"a and more");
}

// Keys of the first entries set again after the bundle grew keep their new
// texts in later blocks; clearing and destroying the bundle releases all of
// it (under AddressSanitizer: nothing read after its block is gone).
TEST(CVBundle, TextsSetAgainInEarlierEntriesGoWithTheBundle) {
  auto* b = new CVBundle;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      CVString key;
      key.Format("k%d", i);
      b->SetString(key, "first");
    }
    for (int i = 0; i < 40; ++i) {
      CVString key;
      key.Format("k%d", i);
      const std::string text = "again " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x');
      if (i % 2)
        b->SetString(key, text.c_str());
      else
        b->SetString(key, CVString(text.c_str()));
    }
    EXPECT_EQ(Str(*b->GetString("k0")), u"again 0");
    EXPECT_EQ(Str(*b->GetString("k3")), u"again 3xxx");
    if (round == 0) b->Clear();
  }
  delete b;
}

// Setting a key again and again keeps the bundle's memory bounded.
TEST(CVBundle, OverwrittenTextsDoNotPileUp) {
  CVBundle b;
  b.Reserve(4);
  b.SetString("other", "kept");
  const size_t before = HeapInUse();
  char text[40];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(text, sizeof text, "value number %d of many", i);
    b.SetString("k", text);
    if (i % 3 == 0) {
      b.Remove("r");
      b.SetString("r", text);
    }
  }
  EXPECT_LT(HeapInUse(), before + 16 * 1024);
  EXPECT_EQ(Str(*b.GetString("k")), u"value number 99999 of many");
  EXPECT_EQ(Str(*b.GetString("r")), u"value number 99999 of many");
  EXPECT_EQ(Str(*b.GetString("other")), u"kept");
}
