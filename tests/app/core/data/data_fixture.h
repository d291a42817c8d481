// A fresh local store and signed-in user per test.
#pragma once

#include <gtest/gtest.h>

#include "app/core/env.h"
#include "app/core/fq_models.h"
#include "app/core/kqw_dao.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/settings.h"

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KQWCDataManager::sharedCDataManager()->resetForTesting();
    // The -wal and -shm names are the side files SQLite keeps beside a database in write-ahead
    // mode. They go together with the main file, so that a new store cannot meet a log left by an
    // earlier test.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::string p = KQWCDataManager::storePath() + suffix;
      if (platform::foundation::FileManager::fileExists(p)) platform::foundation::FileManager::removeItem(p);
    }
    Env::sharedEnv()->setCurrentUser(std::make_shared<FQUser>());
  }
  void TearDown() override {
    KQWCDataManager::sharedCDataManager()->resetForTesting();
    platform::foundation::Settings::resetForTesting();
  }
  static platform::foundation::Value json(const char* text) {
    auto r = platform::foundation::parseJson(text);
    // EXPECT, because ASSERT works only in functions returning void; after a parse error the
    // caller still receives r.value and carries on.
    EXPECT_TRUE(r.ok()) << r.error << " in " << text;
    return r.value;
  }
};
