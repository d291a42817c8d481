// Seeded mutation loops over what the kit reads back from storage: the crash
// record file and a damaged pending log. Bounded in iterations.
#include <random>

#include "kits/stats/KestuMobStatExceptionHandler.h"
#include "platform/foundation/json.h"
#include "tests/kits/stats/stats_support.h"
#include "tests/support/seeded_mutation.h"

namespace statstest {
namespace {

// Damaged files: bytes changed, stretches dropped or repeated, separators inserted.
using M = fqtest::Mutation;
// The length 11 is given because the text begins with a NUL, at which a plain C string would end.
// The set covers the marks of both formats: NUL, newline and = for record files, the JSON
// punctuation, and the | used in "s".
const M kEdits(M::kReplaceAny | M::kErase | M::kRepeat | M::kInsert, 8, 16, std::string_view("\0\n={}[]\",:|", 11), 24);

using FuzzTest = StatsTest;

TEST_F(FuzzTest, CrashRecordFilesNeverBreakTheReader) {
  std::string seed = "t=1705312800000\ny=E\nv=1\n\nHi \ntrace\n";
  // A NUL separates two records. It is pushed by itself because appending a literal would stop at
  // it. Inside a record, a blank line parts the fields from the crash text.
  seed.push_back('\0');
  seed += "t=17\ny=UncaughtExceptionHandlerSignalExceptionName\nv=\n\n崩溃\n) \n";
  // The unchanged seed has to give both records, the second with an empty version. Otherwise the
  // loop would be damaging input that was refused from the start.
  ASSERT_EQ(KestuMobStatExceptionHandler::parseRecords(seed).size(), 2u);
  std::mt19937 rng(20240115);
  for (int i = 0; i < 20000; ++i) {
    // A damaged file may give fewer records or none. The rule is about those that do come out: the
    // text is a non-empty string and the time is a number.
    for (const Value& r : KestuMobStatExceptionHandler::parseRecords(fqtest::Mutate(seed, rng, kEdits))) {
      ASSERT_TRUE(r["c"].isString() && !r["c"].string().empty());
      ASSERT_TRUE(r["t"].isNumber());
    }
  }
}

TEST_F(FuzzTest, ADamagedPendingLogIsReadSafely) {
  const std::string seed =
      R"({"pr":[{"s":1,"e":2,"i":"1","p":[{"n":"A","d":3,"ps":0}],"c":0}],)"
      R"("ev":[{"i":"tap","l":"x","c":2,"t":1705312800000,"d":0,"s":"0|5|"}],"ex":[{"t":1,"c":"x","y":"E","v":"1"}]})";
  // This is the id of the session in the seed and of the one put below, so getInprogressSession()
  // has something to look for.
  pf::UserDefaults::standard()->setObject_forKey(Value("1"), "KestuMobStatLogInprogressSession");
  std::mt19937 rng(7);
  const Value event = Value::dict({{"i", "tap"}, {"l", "x"}, {"c", 1}, {"t", kTenOClock * 1000}, {"d", 0}, {"s", "0|"}});
  const Value session = Value::dict({{"s", 1.0}, {"e", 9.0}, {"i", "1"}, {"p", Value::array()}, {"c", 0}});
  for (int i = 0; i < 200; ++i) {
    const Value damaged = pf::parseJson(fqtest::Mutate(seed, rng, kEdits)).value;
    // Text that no longer parses gives null. A plain string is stored in its place, which tests a
    // log of the wrong type instead of a missing one.
    pf::UserDefaults::standard()->setObject_forKey(damaged.isNull() ? Value("junk") : damaged, "KestuMobStatLogKey");
    manager()->getInprogressSession();
    manager()->syncPutEvent(event);
    manager()->syncPutEventWithDurationTime(event);
    manager()->putException(Value::dict({{"t", 1.0}, {"c", "x"}, {"y", "E"}, {"v", "1"}}));
    manager()->syncPutSession(session);
    const Value after = pending();
    ASSERT_TRUE(after["pr"].isArray() && after["ev"].isArray() && after["ex"].isArray());
    // The put session ends at 9 and the seed's at 2, so reading 9 shows that the put landed in
    // spite of the damage.
    ASSERT_EQ(manager()->getInprogressSession()["e"].doubleValue(), 9.0);
  }
}

}  // namespace
}  // namespace statstest
