// The environment: the production/test choice, its getters, the kits'
// configuration at start-up and the zipped log folder.
#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <set>

#include "app/core/env.h"
#include "app/core/fq_models.h"
#include "app/core/util/log_helper.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "kits/stats/KestuMobStat.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"

using platform::foundation::FileManager;
using platform::foundation::Settings;
using platform::foundation::UserDefaults;
using platform::foundation::Value;

namespace {

// The rule behind the table: the choice is production when the debug setting and the revert flag
// agree. With debug off (false) and revert true the default of production is flipped, giving
// false. An absent setting counts as off, and the text "YES" counts as on.
TEST(EnvTest, ProductionChoice) {
  struct Case {
    Value offlineDebug;  // null: key absent
    bool revert;
    bool prod;
  } cases[] = {
      {Value(), false, true},    {Value(true), true, true},   {Value(false), true, false},
      {Value(true), false, false}, {Value(false), false, true}, {Value("YES"), false, false},
  };
  // A failing row prints its two inputs, since the line number alone would be the same for all
  // rows.
  for (const auto& c : cases)
    EXPECT_EQ(Env::decideIsProd(c.offlineDebug, c.revert), c.prod)
        << c.offlineDebug.description() << " revert " << c.revert;

  // From the settings and the user default.
  Settings::override("Offline Debug", Value(false));
  // The overload without arguments reads both inputs itself, so the same rule is now checked
  // through the stored values: off with revert gives false, on with revert gives true.
  UserDefaults::standard()->setBool_forKey(true, "revert");
  EXPECT_FALSE(Env::decideIsProd());
  Settings::override("Offline Debug", Value(true));
  EXPECT_TRUE(Env::decideIsProd());
  // With the key gone the flag reads as not set, so debug on alone leads away from production.
  UserDefaults::standard()->removeObjectForKey("revert");
  EXPECT_FALSE(Env::decideIsProd());
  // Overrides and user defaults outlive a test, and there is no fixture here to undo them. The
  // flag was removed above; this drops the override.
  Settings::clearOverrides();
}

// These values belong to the shared environment, so the empty ones below hold only while nothing
// in this process has set a phone, a token or a user on it.
TEST(EnvTest, Getters) {
  auto env = Env::sharedEnv();
  EXPECT_EQ(env->bindPhone(), "");
  EXPECT_FALSE(env->deviceToken());
  // An unknown key gives a null value, not an empty text, so callers can tell it from a setting
  // that is present but empty.
  EXPECT_TRUE(env->getSysProWithKey("No Such Key").isNull());
  EXPECT_EQ(env->getSysProWithKey("Auto Update App ID").string(), "1000");
  // Only the information dictionary: no secrets, no other settings.
  ASSERT_FALSE(Settings::valueForKey("PEXO_APP_KEY").isNull());
  // The assertion before this shows that the key does exist in the settings. The null therefore
  // comes from the narrower lookup and not from a missing entry.
  EXPECT_TRUE(env->getSysProWithKey("PEXO_APP_KEY").isNull());
  EXPECT_TRUE(env->getSysProWithKey("FQ_TOKEN_SEPARATOR").isNull());
  // An empty user from creation on.
  ASSERT_TRUE(env->currentUser());
  EXPECT_EQ(env->currentUser()->serverId, 0);
  EXPECT_EQ(env->currentUser()->name, "");
  EXPECT_TRUE(env->OSVersion().starts_with("Device:"));
  // The version is not compared, because it depends on the device profile in use.
  EXPECT_NE(env->OSVersion().find(",OS:iOS "), std::string::npos);
  // The settings layer follows the same choice.
  EXPECT_EQ(Settings::isProduction(), env->isProd());
}

TEST(EnvTest, StartUpConfiguresKitsAndZipsTheLog) {
  // A log may still be running from earlier in the process. Stopping it first means the trace file
  // examined below is the one opened by the start-up call.
  LogHelper::stop();
  // An extra file beside the trace shows that the whole folder is packed, not just the current
  // log.
  std::string folder = LogHelper::logFolder();
  ASSERT_TRUE(FileManager::writeAtomically(folder + "/notes.txt", "kept"));
  // A zip left by an earlier launch with a wider mode.
  ASSERT_TRUE(FileManager::writeAtomically(Env::zipPath(), "old", nullptr, 0644));
  // The capture must begin before initAllConfig, which prints the lines checked further down.
  platform::foundation::ConsoleCapture console;
  Env::sharedEnv()->initAllConfig();
  struct stat st {};
  ASSERT_EQ(::stat(Env::zipPath().c_str(), &st), 0);
  // The mask leaves only the permission bits. The old zip was written with 0644, so 0600 here
  // proves that replacing a file does not carry its wider mode over.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The zip holds the trace file just opened and the other files of the folder.
  unzFile uz = unzOpen64(Env::zipPath().c_str());
  ASSERT_NE(uz, nullptr);
  std::set<std::string> names;
  std::string notes;
  // The walk ends at the first code other than UNZ_OK, which is normally the end of the list. An
  // early stop through an error shows up below as a missing name.
  for (int rc = unzGoToFirstFile(uz); rc == UNZ_OK; rc = unzGoToNextFile(uz)) {
    char name[256];
    unz_file_info64 info;
    ASSERT_EQ(unzGetCurrentFileInfo64(uz, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    names.insert(name);
    if (std::string(name) == "notes.txt") {
      // minizip reads an entry only after it has been opened as the current file.
      ASSERT_EQ(unzOpenCurrentFile(uz), UNZ_OK);
      char buf[16];
      int n = unzReadCurrentFile(uz, buf, sizeof buf);
      // A negative count signals a read error; it becomes an empty text, which the comparison with
      // "kept" then reports.
      notes.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
      unzCloseCurrentFile(uz);
    }
  }
  unzClose(uz);
  std::string trace = LogHelper::currentLogPath();
  ASSERT_FALSE(trace.empty());
  // Entries are stored under their bare file names, so the folder is cut from the trace path
  // before the lookup.
  EXPECT_TRUE(names.count(trace.substr(trace.rfind('/') + 1)));
  EXPECT_TRUE(names.count("notes.txt"));
  EXPECT_EQ(notes, "kept");
  EXPECT_TRUE(console.contains("Create zip file success."));
  EXPECT_TRUE(console.contains("*****Document Path***********\r\n" +
                               platform::foundation::Sandbox::documentsPath()));
  // The trace file got the start lines, and no key of the statistics kit.
  std::string log = FileManager::contentsAtPath(trace).value_or("");
  EXPECT_NE(log.find("][INFO][Env]App starting\n"), std::string::npos);
  EXPECT_EQ(log.find(Settings::stringForKey("MOBSTAT_APP_KEY")), std::string::npos);

  // The kits are process-wide singletons, so the values read from here on are those left by the
  // one initAllConfig call above. Keys are compared with the settings and not with literals, so
  // the test follows a change of key and holds none itself.
  auto pexo = PEXOMainManager::sharedManager();
  EXPECT_EQ(pexo->environmentType(), 1);
  EXPECT_EQ(pexo->appid(), "1");
  EXPECT_EQ(pexo->tpl(), "wwdemo");
  EXPECT_EQ(pexo->packageSign(), Settings::stringForKey("PEXO_PACKAGE_SIGN"));
  EXPECT_EQ(pexo->deviceIdEncryptKey(), Settings::stringForKey("PEXO_DEVICE_ID_ENCRYPT_KEY"));
  EXPECT_EQ(pexo->appkey(), Settings::stringForKey("PEXO_APP_KEY"));
  EXPECT_EQ(pexo->imei(), "000000000000000");
  EXPECT_EQ(pexo->appName(), "Wendrel");
  EXPECT_EQ(pexo->loginShareMode(), 3);
  EXPECT_FALSE(pexo->webNavigationBarHidden());
  // The comparison covers the order as well as the names.
  EXPECT_EQ(pexo->optionList(), (std::vector<std::string>{"tsina", "qzone", "renren"}));

  auto stat = KestuMobStat::defaultStat();
  EXPECT_TRUE(stat->started());
  EXPECT_EQ(stat->appKey(), Settings::stringForKey("MOBSTAT_APP_KEY"));
  EXPECT_EQ(stat->sessionResumeInterval(), 60);
  EXPECT_TRUE(stat->logSendWifiOnly());
  EXPECT_EQ(stat->logStrategy(), 0);
  EXPECT_FALSE(stat->enableExceptionLog());

  auto social = KSSocialConfig::currentConfig();
  EXPECT_TRUE(social->isSDKAvailable());
  EXPECT_EQ(social->apiKey, Settings::stringForKey("KS_API_KEY"));
  std::vector<std::string> auth;
  // The platform list is held as a generic value array, so it is copied into texts first to
  // compare names and order in one step.
  for (const auto& k : social->supportPlatforms["auth_platform"].arrayItems()) auth.push_back(k.string());
  EXPECT_EQ(auth, (std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "kaixin", "renren"}));
  EXPECT_EQ(social->supportPlatforms["share_platform"].count(), 10u);
  // The weixin id is the one that gets a prefix, "wx" before the setting; the qqfriend id is the
  // setting unchanged.
  EXPECT_EQ(social->thirdPlatformsAppID["weixin"].string(),
            "wx" + Settings::stringForKey("KS_WECHAT_APP_ID"));
  EXPECT_EQ(social->thirdPlatformsAppID["qqfriend"].string(), Settings::stringForKey("KS_QQ_APP_ID"));
  EXPECT_EQ(social->thirdPlatformsSSOFlag, 0);
  // 0.25 has an exact binary form, so plain equality works for this floating-point value.
  EXPECT_EQ(social->animationTime, 0.25);

  // Share requests reach the kit's menu, which checks them (no content:
  // 1002); with the presenter taken away they are recorded again.
  KSSocialShareSDK_Internal::clearRecordedShareMenus();
  // Three outcomes can be told apart: 0 means the callback never ran, -1 that it ran without an
  // error, and other values are the error's own code.
  int64_t code = 0;
  auto share = [&] {
    KSSocialShareSDK_Internal::
        showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
            nullptr, {"sinaweibo"}, true, 26, false, nullptr, {},
            [&](int, const std::string&, const KSSocialError* e) { code = e ? e->code() : -1; });
  };
  share();
  // The code is read straight after the call with no run loop in between, so the kit has to report
  // the missing content before it returns.
  EXPECT_EQ(code, 1002);
  EXPECT_TRUE(KSSocialShareSDK_Internal::recordedShareMenus().empty());
  // Without a presenter the request is kept in the recorded list, where the same call left nothing
  // a moment ago.
  KSSocialShareSDK_Internal::setShareMenuPresenter(nullptr);
  share();
  EXPECT_EQ(KSSocialShareSDK_Internal::recordedShareMenus().size(), 1u);
  // The list is shared by the process, so the recorded request is removed for whatever runs next.
  KSSocialShareSDK_Internal::clearRecordedShareMenus();
}

}  // namespace
