// Seeded mutations of valid city archives (directory, local headers, names,
// sizes, zip64 records of Info-ZIP) through the import's reading and
// unzipping: no crash, nothing outside the folder.
#include <random>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/core/LocalMapUnzip.h"
#include "tests/map/engine/app/map/core/offline/offline_fixture.h"
#include "tests/support/seeded_mutation.h"

namespace fqtest {
namespace {

using M = Mutation;
const M kEdits(M::kReplaceAny | M::kInsert | M::kErase | M::kPatchU32 | M::kFlip | M::kCut | M::kText, 6, 8, "/.\\",
               16, "../");

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OfflineTest, ImportFuzz) {
  const std::string seedPath = Docs("seed.zip");
  // CityBytes hardly compresses while the run of 'b' shrinks to almost nothing, so the mutations
  // hit both a long and a very short deflate stream.
  ASSERT_TRUE(WriteZip(seedPath, {{"KestuMap/vmp/h/", ""},
                                  City("a", CityBytes(3000)),
                                  City("b", std::string(9000, 'b')),
                                  {"KestuMap/vmp/h/sub/c.txt", "text"}}));
  const std::string zip64Path = Docs("seed64.zip");
  // InfoZip deletes its tree before returning, so these source files don't show up in the walk at
  // the end.
  ASSERT_TRUE(InfoZip(zip64Path, sandbox_.root() + "/tree",
                      {City("a", CityBytes(2000)), City("b", std::string(5000, 'b')), {"KestuMap/vmp/h/sub/c.txt", "t"}},
                      "-fz"));
  const std::string seeds[] = {ReadBytes(seedPath), ReadBytes(zip64Path)};
  const std::string into = Docs("into/");
  const std::string archive = Docs("fuzz.zip");
  auto cv = [](const std::string& s) { return _kestu_vi::CVCMMap::Utf8ToUnicode(s.c_str(), static_cast<int>(s.size())); };
  // The fixed seed makes the sequence of seed choices and edits repeat from run to run.
  std::mt19937 rng(47);
  int read = 0;
  ForAWhile(1500, 4, [&] {
    {
      // The inner block closes the stream, and so flushes it, before the archive is read.
      // Truncating keeps a shorter mutation from ending in the previous round's bytes.
      std::ofstream out(archive, std::ios::binary | std::ios::trunc);
      const std::string bytes = Mutate(seeds[rng() % 2], rng, kEdits);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<LocalMapZipEntry> entries;
    if (ListZipEntries(archive, &entries) == LocalMapZipListing::kRead) ++read;
    // Runs even when the listing failed, and its result is ignored: refusing and unzipping are
    // both acceptable here.
    UnzipToFolder(cv(archive), cv(into), "KestuMap/vmp/h/");
    std::error_code ec;
    // Emptied each round so that files of one mutation can't affect the next, and so that the
    // final walk finds only what landed elsewhere.
    std::filesystem::remove_all(into, ec);
  });
  // Guards against an empty pass: with no readable listing, the rounds would have exercised only
  // refusals.
  EXPECT_GT(read, 0);
  // Only the seed, the last mutation and the emptied folders are left.
  for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox_.root())) {
    if (!e.is_regular_file()) continue;
    EXPECT_TRUE(e.path() == seedPath || e.path() == zip64Path || e.path() == archive ||
                e.path().string().find("/Library/") != std::string::npos)
        << e.path();
  }
}

}  // namespace
}  // namespace fqtest
