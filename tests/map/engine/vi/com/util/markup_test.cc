#include <gtest/gtest.h>

#include <random>
#include <string>

#include "map/engine/dev/src/vi/com/util/Markup.h"
#include "tests/map/engine/vi/vtest_util.h"

using _kestu_vi::CVString;
using _kestu_vi::MarkupFreeTree;
using _kestu_vi::MarkupIsNotElement;
using _kestu_vi::MarkupNode;
using _kestu_vi::MarkupParse;
using _kestu_vi::MarkupTokenizer;

namespace {

// The tree as text: element name(children), #text "t", @attr=value, !comment.
std::string Dump(const MarkupNode* n) {
  std::string s;
  for (; n; n = n->m_pNext) {
    std::u16string t = vtest::Str(n->m_strText);
    std::string text(t.begin(), t.end());
    switch (n->m_nKind) {
      case 0: s += text + "(" + Dump(n->m_pFirstChild) + ")"; break;
      case 1: s += "\"" + text + "\""; break;
      case 2: s += "@" + text + "=" + Dump(n->m_pFirstChild); break;
      default: s += "!" + text + "!"; break;
    }
    if (n->m_pNext) s += " ";
  }
  return s;
}

std::string Parse(const char16_t* text) {
  MarkupNode* root = MarkupParse(vtest::U(text));
  std::string s = Dump(root);
  MarkupFreeTree(root);
  return s;
}

}  // namespace

TEST(MarkupTest, Trees) {
  struct Case {
    const char16_t* text;
    const char* tree;
  } cases[] = {
      {u"<a href=\"x\">t</A>", "a(@href=\"x\" \"t\")"},
      {u"<br/>", "br()"},
      {u"<?xml version=\"1.0\"?><wml/>", "?xml(@version=\"1.0\") wml()"},
      {u"<!-- c --><p>x</p>", "! c ! p(\"x\")"},
      {u"<!DOCTYPE wml><p/>", "!DOCTYPE wml! p()"},
      {u"<a b=c>", "a(@b=\"c\")"},
      {u"<a b='q \"x\"'>  two  words </a>", "a(@b=\"q \"x\"\" \"two  words \")"},
      {u"<a><b>x</b><c/>&amp;</a>tail", "a(b(\"x\") c() \"&amp;\") \"tail\""},
      {u"<a>\n<b>\n</a>", "a(b())"},  // unclosed b: the mismatched close stops the parse
      {u"</a><b/>", ""},              // a close with nothing open
      {u"text<a b=\"open", "\"text\" a(@b=)"},
      {u"<a b>", "a(@b=)"},           // no "=": stops after the attribute
      {u"<>", ""},
      {u"<a =x>", "a()"},
      {u"<?b?><a?><c/>", "?b() a()"},   // "?>" closes only a "?" element
      {u"<!-- never closed", "! never closed!"},
      {u"   ", ""},
  };
  for (const auto& c : cases) {
    std::u16string t(c.text);
    EXPECT_EQ(Parse(c.text), c.tree) << std::string(t.begin(), t.end());
  }
  EXPECT_EQ(MarkupParse(CVString()), nullptr);
}

TEST(MarkupTest, TokensAndLineCount) {
  CVString text = vtest::U(u"<a\nb='1'>x\ny</a>");
  MarkupTokenizer t(text.GetBuffer());
  int types[12];
  int n = 0;
  while (n < 12 && (types[n] = t.NextToken()) != 0) ++n;
  ASSERT_EQ(n, 10);
  int expected[] = {2, 5, 5, 4, 1, 3, 1, 2, 5, 3};
  for (int i = 0; i < n; ++i) EXPECT_EQ(types[i], expected[i]) << i;
  EXPECT_EQ(t.m_nLine, 2);
  EXPECT_EQ(t.NextToken(), 0);
  EXPECT_EQ(t.NextToken(), 0);  // the end stays the end
}

TEST(MarkupTest, TokenBufferGrowth) {
  MarkupTokenizer t(vtest::W(u""));
  for (int i = 0; i < 1000; ++i) t.AppendChar(static_cast<unsigned short>('a' + i % 26));
  EXPECT_EQ(t.m_nTokenLen, 1000);
  EXPECT_EQ(t.m_pToken[1000], 0);
  EXPECT_GE(t.m_nTokenCap, 1002);
}

TEST(MarkupTest, NodeKinds) {
  MarkupNode* root = MarkupParse(vtest::U(u"<a x=\"1\">t<!--c--></a>"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(MarkupIsNotElement(root), 0);
  EXPECT_EQ(MarkupIsNotElement(root->m_pFirstChild), 1);
  EXPECT_EQ(root->m_pFirstChild->m_nKind, 2);
  EXPECT_EQ(root->m_pFirstChild->m_pNext->m_nKind, 1);
  EXPECT_EQ(root->m_pFirstChild->m_pNext->m_pNext->m_nKind, 3);
  MarkupFreeTree(root);
}

// Deep nesting and long sibling lists are built and freed without recursion.
TEST(MarkupTest, DeepAndWideTrees) {
  std::u16string deep;
  for (int i = 0; i < 50000; ++i) deep += u"<a>";
  MarkupNode* root = MarkupParse(vtest::U(deep.c_str()));
  ASSERT_NE(root, nullptr);
  int depth = 0;
  for (MarkupNode* n = root; n; n = n->m_pFirstChild) ++depth;
  EXPECT_EQ(depth, 50000);
  MarkupFreeTree(root);

  std::u16string wide;
  for (int i = 0; i < 50000; ++i) wide += u"<b/>x";
  root = MarkupParse(vtest::U(wide.c_str()));
  int count = 0;
  for (MarkupNode* n = root; n; n = n->m_pNext) ++count;
  EXPECT_EQ(count, 100000);
  MarkupFreeTree(root);
}

TEST(MarkupTest, MutatedInputParsesSafely) {
  const std::u16string seeds[] = {u"<?xml version=\"1.0\"?><wml><card id='c1'><p>hi<br/></p></card></wml>",
                                  u"<!-- x --><a b=c d=\"e\">t</a>"};
  const char16_t pieces[] = u"<>/=?!-\"' ab\n";
  std::mt19937 rng(154);
  for (int i = 0; i < 5000; ++i) {
    std::u16string s = seeds[i % 2];
    for (int e = 0; e < 3; ++e) {
      size_t at = rng() % s.size();
      if (rng() % 2) s[at] = pieces[rng() % (sizeof pieces / sizeof *pieces - 1)];
      else s.erase(at, 1);
      if (s.empty()) break;
    }
    MarkupNode* root = MarkupParse(vtest::U(s.c_str()));
    Dump(root);
    MarkupFreeTree(root);
  }
}
