// The click result of the records of a tap: type-4 chains, texts without
// backslashes, traffic-event times each their own, street-scape direction.
#include <gtest/gtest.h>

#include <ctime>

#include "map/sdk/src/view/gesture/MapEventObj.h"

namespace {

using _kestu_vi::CVString;

// One tap record in plain types, by default of type 17 with empty texts. The tests fill it with
// designated initializers, which must follow the order of declaration, so moving a field breaks
// them.
struct Record {
  int type = 17;
  const char16_t* text = u"";
  const char* uid = "";
  int index = 0;
  int x = 0, y = 0;
  int start = 0, end = 0;
  const char16_t* detail = u"";
  float moveDir = 0;
};

// Turns the list into engine records in the same order. Each starts from a fresh attribute and has
// all its listed parts written, so an omitted text reaches the code under test as an empty string
// and nothing carries over from the record before.
PaoPaoAttributes Records(std::initializer_list<Record> list) {
  PaoPaoAttributes out;
  for (const Record& r : list) {
    tag_PaoPaoAttribute a;
    a.m_nType = r.type;
    a.m_strText = CVString(reinterpret_cast<const unsigned short*>(r.text));
    a.m_strUid = CVString(r.uid);
    a.m_nIndex = r.index;
    a.m_ptPosition.Set(r.x, r.y);
    a.timeStart = r.start;
    a.timeEnd = r.end;
    a.strDetail = CVString(reinterpret_cast<const unsigned short*>(r.detail));
    a.moveDir = r.moveDir;
    out.Add(a);
  }
  return out;
}

// The result takes records from the front while they are of type 4, and the first of another type
// closes it: 4, 17, 4, 17 gives two elements. The node kind is the type of the last element taken,
// so it is 4 only when no other type follows.
TEST(MapEventObj, TypeFourChainsRunToTheFirstOtherRecord) {
  struct Case {
    std::vector<int> types;
    size_t elements;
    int nodeKind;
  } cases[] = {
      {{4, 4, 17}, 3, 17}, {{17, 4}, 1, 17}, {{4, 4}, 2, 4}, {{4, 17, 4, 17}, 2, 17}, {{22}, 1, 22},
  };
  for (const Case& k : cases) {
    PaoPaoAttributes records;
    for (int t : k.types) {
      tag_PaoPaoAttribute a;
      a.m_nType = t;
      // The size before the add is the record's own position, which lets the loop below prove that
      // the elements are the leading records in order.
      a.m_nIndex = records.GetSize();
      records.Add(a);
    }
    auto result = MapEventObj::FromAttributes(records);
    ASSERT_TRUE(result);
    ASSERT_EQ(k.elements, result->dataset().size()) << k.types.size();
    EXPECT_EQ(k.nodeKind, result->nodeKind());
    for (size_t i = 0; i < k.elements; ++i) EXPECT_EQ(static_cast<int>(i), result->dataset()[i]->index());
  }
  // No records give a null result, which callers have to test for.
  EXPECT_EQ(nullptr, MapEventObj::FromAttributes(PaoPaoAttributes()));
}

TEST(MapEventObj, ElementsCarryTheirTextsWithoutBackslashes) {
  auto result = MapEventObj::FromAttributes(Records({
      {.type = 4, .text = u"A\\B\\\\C", .uid = "p-1", .index = 7, .x = 1295000, .y = -4800},
      {.type = 4, .text = u"\\\\\\"},
      {.type = 4, .text = u"天安门\\广场"},
      {.type = 17, .text = u""},
  }));
  ASSERT_TRUE(result);
  ASSERT_EQ(4u, result->dataset().size());
  const auto& first = *result->dataset()[0];
  // The source holds A, one backslash, B, two backslashes, C; all three go.
  EXPECT_EQ("ABC", first.text());
  EXPECT_EQ("p-1", first.uid());
  EXPECT_EQ(7, first.index());
  EXPECT_EQ(1295000.0, first.pt().x);
  EXPECT_EQ(-4800.0, first.pt().y);
  // A text of backslashes alone has nothing left and counts as absent, just like the empty text of
  // the last record. An empty uid, by contrast, stays an empty string.
  EXPECT_FALSE(result->dataset()[1]->text().has_value());
  EXPECT_EQ("天安门广场", result->dataset()[2]->text());
  EXPECT_FALSE(result->dataset()[3]->text().has_value());
  EXPECT_EQ("", result->dataset()[3]->uid());
  EXPECT_FALSE(result->itsEvent());
  EXPECT_FALSE(result->streetScapeEvent());
}

TEST(MapEventObj, TrafficEventTimesShowEachTheirOwnMoment) {
  auto result = MapEventObj::FromAttributes(Records({
      {.type = 4},
      {.type = 22, .text = u"Accident", .start = 1700000000, .end = 1700009000, .detail = u"两车道封闭"},
  }));
  ASSERT_TRUE(result);
  const auto& event = result->itsEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(result->dataset()[1], event->geo());
  EXPECT_EQ(1700000000u, event->timeStart());
  EXPECT_EQ(1700009000u, event->timeEnd());
  std::tm start = event->startTime(), end = event->endTime();
  // mktime reads its argument as local time, so the event must give local time for the count to
  // come back. It may also rewrite that argument, hence the local copies.
  EXPECT_EQ(1700000000, std::mktime(&start));
  EXPECT_EQ(1700009000, std::mktime(&end));
  EXPECT_EQ("两车道封闭", event->strDetail());
  EXPECT_EQ(22, result->nodeKind());

  // Times past 2038 read as unsigned counts.
  auto late = MapEventObj::FromAttributes(Records({{.type = 22, .start = static_cast<int>(0xF0000000u)}}));
  // 0xF0000000 is 4026531840, but -268435456 as the record's int; kept signed, it would show a
  // moment before 1970.
  EXPECT_EQ(0xF0000000u, late->itsEvent()->timeStart());
  std::tm lateStart = late->itsEvent()->startTime();
  EXPECT_EQ(static_cast<std::time_t>(0xF0000000u), std::mktime(&lateStart));
}

// Type 20 fills the street-scape event and leaves the traffic event empty. 271.5 is exact in a
// float, so plain equality works.
TEST(MapEventObj, StreetScapeElementKeepsItsDirection) {
  auto result = MapEventObj::FromAttributes(Records({{.type = 20, .text = u"Street", .moveDir = 271.5f}}));
  ASSERT_TRUE(result && result->streetScapeEvent());
  EXPECT_EQ(271.5f, result->streetScapeEvent()->moveDir());
  EXPECT_EQ(result->dataset()[0], result->streetScapeEvent()->geo());
  EXPECT_FALSE(result->itsEvent());
}

}  // namespace
