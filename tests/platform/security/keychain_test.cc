/*
 * Exercises the keychain both through its item calls and by looking at the files it keeps. Each
 * fixture test has its own root folder, which holds a master key and one folder per access group
 * with the sealed items. The first tests cover adding, matching, updating and removing; later ones
 * use several instances, threads and a child process on one root, then damage, copy or plant files
 * and check what the store reports. Reports are gathered in a list, so a test can tell an expected
 * failure from an unexpected one. The last tests cover process-wide defaults and must reset them
 * afterwards.
 */
#include "platform/security/keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/sandbox.h"
#include "tests/platform/foundation/untrusted_items.h"

namespace platform::security {
namespace {

namespace fs = std::filesystem;

// The fixture's keychain works in kGroup by default. kShared has the same prefix but is reached
// only when a query names it or an instance lists it.
constexpr char kGroup[] = "Q4TR7ZL2XW.com.fernquill.app";
constexpr char kShared[] = "Q4TR7ZL2XW.com.kestu.shareLoginAccount";

// Attributes not set here stay unset, so add() fills in its defaults, such as the access group and
// the accessibility.
KeychainAttributes item(std::string service, std::string account, std::string data) {
  KeychainAttributes a;
  a.service = std::move(service);
  a.account = std::move(account);
  a.data = toBytes(data);
  return a;
}

// Has no data set, so it serves as a match for queries, updates and removals, or as an item
// without content.
KeychainAttributes key(std::string service, std::string account) {
  KeychainAttributes a;
  a.service = std::move(service);
  a.account = std::move(account);
  return a;
}

KeychainQuery dataQuery(KeychainAttributes match) {
  KeychainQuery q;
  q.match = std::move(match);
  q.returnData = true;
  return q;
}

// A missing file gives -1, which equals no real mode, so a comparison fails instead of passing by
// accident. The mask keeps the permission bits and drops the file type.
int modeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

// The order of the result is whatever the directory iterator gives, so callers must not assume
// which item a position holds.
std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(e.path().string());
  }
  return out;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class KeychainTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = foundation::Sandbox::home() + "/../keychain-" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    // The folder is named after the test, so a former run may have left one behind; its items
    // would turn the first add() into a duplicate.
    fs::remove_all(root_);
    keychain_ = std::make_unique<Keychain>(root_, kGroup);
    // Collects the reports instead of letting them go to the console. The list is not cleared
    // within a test, so counts add up.
    keychain_->setProblemHandler([this](const std::string& p) { problems_.push_back(p); });
  }
  // Takes the instance as a parameter so that tests can read the same item through different
  // keychains. Every failure becomes nullopt, so a missing item and an unavailable store look
  // alike here.
  std::optional<std::string> read(Keychain& kc, const std::string& service,
                                  const std::string& account) {
    KeychainItem out;
    if (kc.copyMatchingOne(dataQuery(key(service, account)), &out) != KeychainStatus::success) {
      return std::nullopt;
    }
    return toString(out.data);
  }
  std::string root_;
  std::unique_ptr<Keychain> keychain_;
  std::vector<std::string> problems_;
};

TEST_F(KeychainTest, AddCopyUpdateDelete) {
  Keychain& kc = *keychain_;
  EXPECT_EQ(read(kc, "svc", "acct"), std::nullopt);
  EXPECT_EQ(kc.add(item("svc", "acct", "token-1")), KeychainStatus::success);
  // Service and account identify the item within its group. Different data does not make it a new
  // one, and the refused call must leave token-1 in place.
  EXPECT_EQ(kc.add(item("svc", "acct", "token-2")), KeychainStatus::duplicateItem);
  EXPECT_EQ(read(kc, "svc", "acct"), "token-1");

  // The changes repeat the item's own service and account, which must not count as a collision
  // with itself.
  EXPECT_EQ(kc.update(key("svc", "acct"), item("svc", "acct", "token-3")),
            KeychainStatus::success);
  EXPECT_EQ(read(kc, "svc", "acct"), "token-3");
  EXPECT_EQ(kc.update(key("svc", "nobody"), item("svc", "nobody", "x")),
            KeychainStatus::itemNotFound);

  EXPECT_EQ(kc.remove(key("svc", "acct")), KeychainStatus::success);
  EXPECT_EQ(kc.remove(key("svc", "acct")), KeychainStatus::itemNotFound);
  EXPECT_EQ(read(kc, "svc", "acct"), std::nullopt);
  // A removed item leaves nothing behind that would make the same service and account a duplicate.
  EXPECT_EQ(kc.add(item("svc", "acct", "again")), KeychainStatus::success);
  EXPECT_TRUE(problems_.empty());
}

TEST_F(KeychainTest, AttributesAndMatching) {
  Keychain& kc = *keychain_;
  // The device token item: found by its generic attribute alone, the token
  // in the label.
  KeychainAttributes token;
  token.generic = toBytes("kestu_keychain_access_20120618_tavrin");
  token.label = "device-token-abc";
  KeychainItem stored;
  // The second argument receives the item as stored, with defaults filled in: the group is kGroup,
  // and the unset service reads back as an empty string.
  ASSERT_EQ(kc.add(token, &stored), KeychainStatus::success);
  EXPECT_EQ(stored.accessGroup, kGroup);
  EXPECT_EQ(stored.service, "");
  EXPECT_EQ(stored.accessible, kAccessibleWhenUnlocked);
  EXPECT_GT(stored.creationDate, 0);

  KeychainQuery byGeneric;
  byGeneric.match.generic = token.generic;
  // Data is requested separately from attributes. returnData stays off here, so the data field
  // must come back empty.
  byGeneric.returnAttributes = true;
  KeychainItem found;
  ASSERT_EQ(kc.copyMatchingOne(byGeneric, &found), KeychainStatus::success);
  EXPECT_EQ(found.label, "device-token-abc");
  EXPECT_EQ(found.accessGroup, kGroup);
  EXPECT_TRUE(found.data.empty());  // not asked for

  // Probe item: its attributes reveal the default group.
  KeychainAttributes probe = key("", "com.wendrel.queryTeamIdentifier");
  ASSERT_EQ(kc.add(probe), KeychainStatus::success);
  // The fields in order: match, no data, attributes wanted, a limit of one.
  KeychainQuery probeQuery{probe, false, true, MatchLimit::one};
  ASSERT_EQ(kc.copyMatchingOne(probeQuery, &found), KeychainStatus::success);
  // The prefix is the part before the first dot, so Q4TR7ZL2XW.com.fernquill.app gives Q4TR7ZL2XW.
  EXPECT_EQ(found.accessGroup.substr(0, found.accessGroup.find('.')), "Q4TR7ZL2XW");

  // Accessibility is an attribute like the others.
  KeychainAttributes udid = item("ruzozeriduzid", "ruzozeriduzid", "id");
  udid.accessible = kAccessibleAfterFirstUnlock;
  ASSERT_EQ(kc.add(udid), KeychainStatus::success);
  KeychainAttributes whenUnlocked = key("ruzozeriduzid", "ruzozeriduzid");
  whenUnlocked.accessible = kAccessibleWhenUnlocked;
  // A null result pointer is allowed when just the status matters. The item exists, but one
  // differing attribute is enough to make the match fail.
  EXPECT_EQ(kc.copyMatching(dataQuery(whenUnlocked), nullptr), KeychainStatus::itemNotFound);
  whenUnlocked.accessible = kAccessibleAfterFirstUnlock;
  EXPECT_EQ(kc.copyMatching(dataQuery(whenUnlocked), nullptr), KeychainStatus::success);

  // Limit all answers every match, oldest first; one answers the first.
  for (const char* account : {"a", "b", "c"}) {
    KeychainAttributes a = item("list", account, account);
    // The comment is the one attribute these three items share apart from the service, and the
    // queries below select by it.
    a.comment = "batch";
    ASSERT_EQ(kc.add(a), KeychainStatus::success);
  }
  KeychainQuery all;
  all.match.comment = "batch";
  all.returnData = all.returnAttributes = true;
  all.limit = MatchLimit::all;
  std::vector<KeychainItem> results;
  ASSERT_EQ(kc.copyMatching(all, &results), KeychainStatus::success);
  ASSERT_EQ(results.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The items were added as a, b and c, so position 1 must hold b; this pins the oldest-first
    // order.
    EXPECT_EQ(results[i].account, std::string(1, char('a' + i)));
    EXPECT_EQ(toString(results[i].data), results[i].account);
  }
  all.limit = MatchLimit::one;
  ASSERT_EQ(kc.copyMatching(all, &results), KeychainStatus::success);
  // The vector still held three items from the previous call, so it must be replaced and not
  // appended to.
  EXPECT_EQ(results.size(), 1u);

  // Deleting by a shared attribute removes every match.
  EXPECT_EQ(kc.remove(all.match), KeychainStatus::success);
  EXPECT_EQ(kc.copyMatching(all, &results), KeychainStatus::itemNotFound);
  // A query that finds nothing empties the vector too, so old results cannot be mistaken for new
  // ones.
  EXPECT_TRUE(results.empty());
}

TEST_F(KeychainTest, UpdateMovesAndRefusesCollisions) {
  Keychain& kc = *keychain_;
  ASSERT_EQ(kc.add(item("s", "one", "1")), KeychainStatus::success);
  ASSERT_EQ(kc.add(item("s", "two", "2")), KeychainStatus::success);

  // An update changes just the attributes that are set. This one sets the account, which is part
  // of the item's identity, so it can run into another item.
  KeychainAttributes rename;
  rename.account = "two";
  EXPECT_EQ(kc.update(key("s", "one"), rename), KeychainStatus::duplicateItem);
  // The refused rename must change neither item: one keeps its name, and two keeps its data.
  EXPECT_EQ(read(kc, "s", "one"), "1");
  EXPECT_EQ(read(kc, "s", "two"), "2");

  rename.account = "three";
  EXPECT_EQ(kc.update(key("s", "one"), rename), KeychainStatus::success);
  EXPECT_EQ(read(kc, "s", "one"), std::nullopt);
  // The data moves along with the new name although the update did not mention it.
  EXPECT_EQ(read(kc, "s", "three"), "1");

  // Moving into the shared group.
  KeychainAttributes move;
  move.accessGroup = kShared;
  EXPECT_EQ(kc.update(key("s", "three"), move), KeychainStatus::success);
  // Without a group in the query the search covers the instance's own groups, here kGroup, so the
  // moved item is no longer found there.
  EXPECT_EQ(read(kc, "s", "three"), std::nullopt);
  KeychainAttributes inShared = key("s", "three");
  inShared.accessGroup = kShared;
  KeychainItem out;
  ASSERT_EQ(kc.copyMatchingOne(dataQuery(inShared), &out), KeychainStatus::success);
  EXPECT_EQ(toString(out.data), "1");
}

TEST_F(KeychainTest, BadGroupsAreParameterErrors) {
  // A group names a folder below the root, so it must be one plain path component. Refused are the
  // empty name, names with a slash, one with a leading dot and one of 201 characters. An empty
  // group is an error, unlike an unset one, which takes the default.
  for (std::string bad : std::vector<std::string>{"", "../escape", "a/b", ".hidden", std::string(201, 'x')}) {
    KeychainAttributes a = item("s", "a", "x");
    a.accessGroup = bad;
    EXPECT_EQ(keychain_->add(a), KeychainStatus::param) << bad;
    EXPECT_EQ(keychain_->copyMatching(dataQuery(a), nullptr), KeychainStatus::param) << bad;
    EXPECT_EQ(keychain_->remove(a), KeychainStatus::param) << bad;
  }
  EXPECT_FALSE(fs::exists(root_ + "/escape"));
  EXPECT_EQ(std::string(keychainStatusMessage(KeychainStatus::itemNotFound)),
            "the specified item could not be found in the keychain");
  // The number equals errSecDuplicateItem in Apple's Security framework, so the enum values must
  // not be renumbered.
  EXPECT_EQ(int(KeychainStatus::duplicateItem), -25299);
}

TEST_F(KeychainTest, InstancesShareAGroupAndOnlyThatGroup) {
  ASSERT_EQ(keychain_->add(item("pexo", "udid", "UDID-1")), KeychainStatus::success);
  KeychainAttributes shared = item("pexo", "models", "[]");
  shared.accessGroup = kShared;
  ASSERT_EQ(keychain_->add(shared), KeychainStatus::success);

  Keychain sameApp(root_, kGroup);
  // The item reaches this instance through the files below the common root, as the two objects
  // share nothing in memory.
  EXPECT_EQ(read(sameApp, "pexo", "udid"), "UDID-1");

  Keychain otherApp(root_, "Q4TR7ZL2XW.com.fernquill.other");
  // The same prefix gives no access: without a listed group, another application sees neither the
  // private nor the shared item.
  EXPECT_EQ(read(otherApp, "pexo", "udid"), std::nullopt);
  EXPECT_EQ(read(otherApp, "pexo", "models"), std::nullopt);
  // The other application sees the shared group by naming it ...
  KeychainAttributes q = key("pexo", "models");
  q.accessGroup = kShared;
  KeychainItem out;
  EXPECT_EQ(otherApp.copyMatchingOne(dataQuery(q), &out), KeychainStatus::success);
  // ... or by listing it among its groups.
  otherApp.setAccessGroups({kShared});
  // With the group listed, the plain query finds the shared item without naming a group. The next
  // line checks that kGroup stays out of reach.
  EXPECT_EQ(read(otherApp, "pexo", "models"), "[]");
  EXPECT_EQ(read(otherApp, "pexo", "udid"), std::nullopt);
}

TEST_F(KeychainTest, SecondProcessReadsTheFirstOnesItem) {
  // The child makes the store (and its key); the parent reads.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Keychain child(root_, kGroup);
    KeychainStatus st = child.add(item("ruzozeriduzid", "ruzozeriduzid", "device-id-7"));
    // _exit skips the exit handlers and static destructors inherited from the parent. The exit
    // code is the channel back, since a test failure recorded in the child would be lost with it.
    _exit(st == KeychainStatus::success ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child guarantees that the item is written before the parent reads.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // keychain_ was constructed before the fork but has not been used, so it has to pick up the key
  // that the child created.
  EXPECT_EQ(read(*keychain_, "ruzozeriduzid", "ruzozeriduzid"), "device-id-7");
}

TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
  // Two instances work on one root, and one of them is used by two threads at once, so both the
  // locking inside an object and the locking between objects are put to work.
  Keychain other(root_, kGroup);
  auto writer = [](Keychain* kc, const std::string& prefix) {
    // The status is not looked at in the threads; a lost or failed write shows in the final count
    // instead. The prefixes keep the accounts distinct.
    for (int i = 0; i < 20; ++i) kc->add(item("c", prefix + std::to_string(i), "v"));
  };
  std::thread a(writer, keychain_.get(), "a");
  std::thread b(writer, &other, "b");
  writer(keychain_.get(), "m");
  a.join();
  b.join();
  KeychainQuery all;
  all.match.service = "c";
  all.limit = MatchLimit::all;
  std::vector<KeychainItem> results;
  ASSERT_EQ(keychain_->copyMatching(all, &results), KeychainStatus::success);
  // Three writers with 20 items each.
  EXPECT_EQ(results.size(), 60u);
}

TEST_F(KeychainTest, StoreIsPrivateAndSealed) {
  // With an empty umask the system removes no permission bits, so the modes checked below are the
  // store's own doing. The mask belongs to the whole process and is restored right after the add.
  mode_t old = ::umask(0);
  KeychainAttributes secret = item("pexo_device_token_service", "pexo_device_token_account",
                                   "PLAINTEXT-SECRET-42");
  secret.label = "LABEL-IN-THE-CLEAR";
  ASSERT_EQ(keychain_->add(secret), KeychainStatus::success);
  ::umask(old);

  EXPECT_EQ(modeOf(root_), 0700);
  EXPECT_EQ(modeOf(root_ + "/" + kGroup), 0700);
  auto files = filesUnder(root_);
  ASSERT_GE(files.size(), 3u);  // key, lock, item
  // 32 bytes make a 256-bit key.
  EXPECT_EQ(fs::file_size(root_ + "/master.key"), 32u);
  for (const auto& f : files) {
    EXPECT_EQ(modeOf(f), 0600) << f;
    std::string content = slurp(f);
    // The service name and the label must be hidden as well as the data. The Base64 form is
    // searched for too, so merely encoding the secret would not pass.
    for (std::string clear : std::vector<std::string>{"PLAINTEXT-SECRET-42", "LABEL-IN-THE-CLEAR",
                              "pexo_device_token_service", base64Encode(view("PLAINTEXT-SECRET-42"))}) {
      EXPECT_EQ(content.find(clear), std::string::npos) << f << " holds " << clear;
    }
  }
  EXPECT_TRUE(problems_.empty());
}

TEST_F(KeychainTest, CorruptItemIsReportedAndSetAside) {
  ASSERT_EQ(keychain_->add(item("s", "bad", "will break")), KeychainStatus::success);
  ASSERT_EQ(keychain_->add(item("s", "good", "stays")), KeychainStatus::success);
  std::string dir = root_ + "/" + kGroup;
  auto itemFiles = filesUnder(dir);
  // Two files for two items: the group folder holds nothing else, as key and lock lie outside it.
  ASSERT_EQ(itemFiles.size(), 2u);
  std::string badFile = itemFiles[0];
  // Damage one file, whichever item it holds.
  {
    std::string content = slurp(badFile);
    // XOR with a nonzero value always changes the byte and keeps the file's length, so the damage
    // is in the content alone.
    content[content.size() / 2] ^= 0x55;
    std::ofstream(badFile, std::ios::binary | std::ios::trunc) << content;
  }
  KeychainQuery all;
  all.match.service = "s";
  all.returnData = all.returnAttributes = true;
  all.limit = MatchLimit::all;
  std::vector<KeychainItem> results;
  ASSERT_EQ(keychain_->copyMatching(all, &results), KeychainStatus::success);
  // One bad file does not fail the query: the status is success and the healthy item is returned.
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_NE(problems_[0].find("set aside"), std::string::npos);
  EXPECT_FALSE(fs::exists(badFile));
  bool kept = false;
  // The damaged file is renamed within its folder and not deleted, so its content remains
  // available for inspection.
  for (const auto& f : filesUnder(dir)) kept |= f.find(".corrupt-") != std::string::npos;
  EXPECT_TRUE(kept);

  // The lost item can be added again; the survivor is untouched.
  std::string lost = results[0].account == "good" ? "bad" : "good";
  EXPECT_EQ(keychain_->add(item("s", lost, "new")), KeychainStatus::success);
  EXPECT_EQ(read(*keychain_, "s", lost), "new");
  // Still one report: a file that was set aside is not picked up or reported again by the later
  // calls.
  EXPECT_EQ(problems_.size(), 1u);
}

TEST_F(KeychainTest, ItemMovedToAnotherGroupDoesNotOpen) {
  ASSERT_EQ(keychain_->add(item("s", "a", "x")), KeychainStatus::success);
  std::string other = root_ + "/Q4TR7ZL2XW.other";
  fs::create_directories(other);
  for (const auto& f : filesUnder(root_ + "/" + kGroup)) {
    // The sealed bytes and the file name are copied unchanged. Both groups lie under one root and
    // so share the master key, which means that a refusal to open shows the seal to be bound to
    // the group.
    fs::copy_file(f, other + "/" + fs::path(f).filename().string());
  }
  // No problem handler is set on this instance, so its report takes the default way to the
  // console, where the capture below must already be in place.
  Keychain thief(root_, "Q4TR7ZL2XW.other");
  foundation::ConsoleCapture console;  // problems go to the console by default
  EXPECT_EQ(read(thief, "s", "a"), std::nullopt);
  EXPECT_TRUE(console.contains("does not open; set aside")) << console.messages().size();
  // Setting the copy aside must not touch the original in its own group.
  EXPECT_EQ(read(*keychain_, "s", "a"), "x");
}

TEST_F(KeychainTest, DamagedKeyIsSetAsideAndReplaced) {
  ASSERT_EQ(keychain_->add(item("s", "a", "x")), KeychainStatus::success);
  // Truncates the key to 5 bytes, which cannot be the 32-byte key.
  std::ofstream(root_ + "/master.key", std::ios::trunc) << "short";
  EXPECT_EQ(read(*keychain_, "s", "a"), std::nullopt);
  EXPECT_EQ(problems_.size(), 2u);  // the key and the item it sealed
  // The read itself already put a new key in place. The old item cannot be opened with it, which
  // is why the item was set aside and can be added again below.
  EXPECT_EQ(fs::file_size(root_ + "/master.key"), 32u);
  EXPECT_EQ(keychain_->add(item("s", "a", "y")), KeychainStatus::success);
  EXPECT_EQ(read(*keychain_, "s", "a"), "y");
}

// A store folder or key that another user or group could have made or
// changed is refused, reported and left as it is: no item is sealed with a
// key someone planted.
TEST_F(KeychainTest, StoreOthersCouldControlIsRefused) {
  const std::string group = "/" + std::string(kGroup);
  auto plantKey = [](const std::string& p, mode_t mode, uid_t owner) {
    // The planted key has the right length, so a refusal must come from its owner, its mode or a
    // link and not from its size. The mode is set by chmod because the umask would limit it at
    // creation.
    std::ofstream(p + "/master.key", std::ios::binary) << std::string(32, 'K');
    ::chmod((p + "/master.key").c_str(), mode);
    (void)::chown((p + "/master.key").c_str(), owner, owner);
  };
  // The files of the stores, but their lock files.
  auto stored = [&] {
    std::vector<std::string> files = filesUnder(root_);
    // Lock files are left out, so one that appears during an attempt does not count as a change to
    // the store.
    std::erase_if(files, [](const std::string& f) { return f.ends_with("/.lock"); });
    return files;
  };
  using foundation::untrusted::makeFolder;
  // Starts with the folder cases shared with other tests and adds those about the key and the
  // group folder. Each item has a name, a function that builds the store, the text expected in the
  // report and, where needed, a mark that it takes root.
  std::vector<foundation::untrusted::Item> cases = foundation::untrusted::folders();
  cases.insert(cases.end(), {
      {"key of another user", [&](const std::string& p) { makeFolder(p, 0700), plantKey(p, 0600, 65534); },
       "owned by uid 65534", true},
      {"key writable by others", [&](const std::string& p) { makeFolder(p, 0700), plantKey(p, 0666, ::geteuid()); },
       "writable by others"},
      {"key as a link",
       [&](const std::string& p) {
         makeFolder(p, 0700), plantKey(p + "-real", 0600, ::geteuid());
         fs::create_symlink(p + "-real/master.key", p + "/master.key");
       },
       "symbolic link"},
      {"group folder as a link",
       [&](const std::string& p) {
         // The key and the link's target are private and owned by the current user, so the link
         // itself is the one reason to refuse.
         makeFolder(p, 0700), plantKey(p, 0600, ::geteuid()), makeFolder(p + "-real", 0700);
         fs::create_directory_symlink(p + "-real", p + group);
       },
       "symbolic link"},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a file to another user takes root, so an ordinary run skips these cases.
    if (c.needsRoot && ::geteuid() != 0) continue;
    // The distance from the first element gives the index, so the stores are named 0, 1 and so on.
    // It works because c is a reference into the vector and not a copy.
    std::string root = root_ + "/" + std::to_string(&c - cases.data());
    c.make(root);
    // Taken after the case has built its store and before the keychain is used, so any difference
    // later comes from the keychain.
    std::vector<std::string> before = stored();
    std::string key = fs::exists(root + "/master.key") ? slurp(root + "/master.key") : "";
    Keychain kc(root, kGroup);
    std::vector<std::string> problems;
    kc.setProblemHandler([&](const std::string& p) { problems.push_back(p); });
    EXPECT_EQ(kc.add(item("s", "a", "secret")), KeychainStatus::notAvailable);
    EXPECT_EQ(read(kc, "s", "a"), std::nullopt);
    ASSERT_FALSE(problems.empty());
    // The first report must name the actual cause, so that a case cannot pass because of some
    // other refusal.
    EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
    EXPECT_EQ(stored(), before);  // nothing written, set aside or repaired
    if (!key.empty()) {
      // The list compared above holds just paths, so the key's content is checked separately.
      EXPECT_EQ(slurp(root + "/master.key"), key);
    }
  }
}

TEST(KeychainDefaultsTest, WithoutHomeThereIsNoStore) {
  std::vector<std::pair<std::string, std::string>> env;
  for (const char* name : {"FQ_KEYCHAIN_HOME", "XDG_DATA_HOME", "HOME"}) {
    // Saves the variables that are set, so that the test can restore those and leave the others
    // unset.
    if (const char* v = std::getenv(name)) env.emplace_back(name, v);
    ::unsetenv(name);
  }
  // Clears the explicit root, which would otherwise take precedence over the environment.
  Keychain::setSharedRoot("");
  std::string root = Keychain::defaultRoot();
  Keychain kc(root, kGroup);
  std::vector<std::string> problems;
  kc.setProblemHandler([&](const std::string& p) { problems.push_back(p); });
  EXPECT_EQ(kc.add(item("s", "a", "x")), KeychainStatus::notAvailable);
  // The environment is restored before the checks, because ASSERT_EQ leaves the test at once on
  // failure and later tests would then run without HOME.
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  // An empty root means that there is no place for a store; using it gives notAvailable and one
  // report that names the cause.
  EXPECT_EQ(root, "");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("HOME is not set"), std::string::npos) << problems[0];
}

TEST(KeychainDefaultsTest, SharedRootAndDefaultGroup) {
  std::string root = foundation::Sandbox::home() + "/../keychain-shared";
  Keychain::setSharedRoot(root);
  EXPECT_EQ(Keychain::defaultRoot(), root);
  EXPECT_EQ(Keychain::shared()->root(), root);

  // The group follows the main bundle's Info settings.
  std::string bundle = foundation::Sandbox::home() + "/../keychain-bundle";
  fs::create_directories(bundle);
  auto writeInfo = [&](const std::string& entries) {
    std::ofstream(bundle + "/Info.plist", std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>"
        << entries << "</dict></plist>\n";
    // The stream above is a temporary that closes at the end of its statement, so the file is
    // complete before the path is set.
    foundation::Bundle::setMainBundlePath(bundle);
  };
  // The prefix brings its own trailing dot, so the group is the two strings joined: ABCDE12345.
  // and com.example.tasks.
  writeInfo("<key>AppIdentifierPrefix</key><string>ABCDE12345.</string>"
            "<key>CFBundleIdentifier</key><string>com.example.tasks</string>");
  EXPECT_EQ(Keychain::shared()->defaultAccessGroup(), "ABCDE12345.com.example.tasks");
  // Without either entry the group falls back to a fixed default, the same text as kGroup. The
  // same shared instance now answers differently, so the group follows the settings and is not
  // frozen at first use.
  writeInfo("");
  EXPECT_EQ(Keychain::shared()->defaultAccessGroup(), "Q4TR7ZL2XW.com.fernquill.app");
  foundation::Bundle::setMainBundlePath("");

  // An explicit default takes effect on the existing shared instance, and the add below creates a
  // folder of that name under the shared root.
  Keychain::setDefaultAccessGroup("TEAM123456.com.fernquill.app");
  KeychainItem added;
  ASSERT_EQ(Keychain::shared()->add(item("s", "a", "x"), &added), KeychainStatus::success);
  EXPECT_EQ(added.accessGroup, "TEAM123456.com.fernquill.app");
  EXPECT_TRUE(fs::is_directory(root + "/TEAM123456.com.fernquill.app"));
  // Default group and shared root are settings of the whole process; the empty strings clear them
  // so that they do not reach other tests.
  Keychain::setDefaultAccessGroup("");
  Keychain::setSharedRoot("");
}

}  // namespace
}  // namespace platform::security
