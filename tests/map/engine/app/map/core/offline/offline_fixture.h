// The offline maps without a map view: a fresh sandbox, engine messages on
// the main run loop, a fixed free disk space and screen scale, delegates
// that keep what they hear as lines of text, and archives in Documents.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/core/KMKOfflineMap.h"
#include "map/engine/dev/src/app/map/core/LocalMap.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/window.h"
#include "tests/map/engine/app/map/core/offline/zip_builder.h"
#include "tests/support/fresh_sandbox.h"

namespace fqtest {

using platform::foundation::RunLoop;

// Every LocalMap call as a line; the import goes on only when `go`.
class LocalRecorder : public LocalMapDelegate {
 public:
  std::vector<std::string> log;
  bool go = false;
  std::weak_ptr<LocalMap> map;
  bool respondsTo(Op) const override { return true; }
  void onGetUpdateResult(int32_t c) override { log.push_back("update " + std::to_string(c)); }
  void onGetNetwordErrorResult() override { log.push_back("neterror"); }
  void onGetDiskSpaceLackResult() override { log.push_back("disklack"); }
  void onGetCountOfImportMapZipFile(int32_t n) override {
    log.push_back("count " + std::to_string(n));
    if (auto m = map.lock(); m && go) m->startImportLocalMap();
  }
  void onGetIndexOfCompressingZipFile(int32_t i) override { log.push_back("index " + std::to_string(i)); }
  void onGetResultOfCompressOperation(int32_t r) override { log.push_back("compress " + std::to_string(r)); }
  void onGetResultOfLocalMapVersionUpdata(int32_t v) override { log.push_back("version " + std::to_string(v)); }
  void onGetImportLocalMapResult_withFailCount(int32_t t, int32_t f) override {
    log.push_back("import " + std::to_string(t) + " " + std::to_string(f));
  }
};

// The offline map's events as "type:value".
class OfflineRecorder : public KMKOfflineMapDelegate {
 public:
  std::vector<std::string> log;
  void onGetOfflineMapState_withState(int32_t type, int32_t state) override {
    log.push_back(std::to_string(type) + ":" + std::to_string(state));
  }
};

class OfflineTest : public ::testing::Test {
 protected:
  static constexpr int64_t kGiB = 1073741824;

  void SetUp() override {
    profile_ = platform::device::DeviceProfile::current();
    _kestu_vi::CVMsg::InitMsg();
    SetFree(kGiB);
    SetScale(2.0);
    docs_ = platform::foundation::Sandbox::documentsDir();
  }
  void TearDown() override {
    offline_.reset();
    local_.reset();
    // A worker still running ends on the cancel.
    for (auto& import : started_) EXPECT_TRUE(RunLoop::main().runUntil([&] { return !import->running(); }, 20000));
    RunLoop::main().runUntilIdle();
    platform::ui::Screen::useDeviceProfile();
    platform::device::DeviceProfile::setCurrent(profile_);
  }
  static void SetFree(int64_t bytes) {
    auto p = platform::device::DeviceProfile::current();
    p.freeDiskBytes = bytes;
    platform::device::DeviceProfile::setCurrent(p);
  }
  // 2.0 is a native scale (retinaScreenScale 2.5); 1.0 a screen without one.
  static void SetScale(double s) {
    platform::ui::Screen::setScale(s);
    if (s <= 1.0) platform::ui::Screen::setNativeScale(std::nullopt);
  }
  std::string Docs(const std::string& name = "") const { return docs_ + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Docs(name)); }
  void Zip(const std::string& name, const std::vector<ZipItem>& entries) {
    ASSERT_TRUE(WriteZip(Docs(name), entries));
  }
  // A city file of the import folder for this screen.
  static ZipItem City(const std::string& file, std::string bytes, const char* band = "h") {
    return ZipItem{std::string("KestuMap/vmp/") + band + "/" + file + ".dat_svc", std::move(bytes)};
  }
  // The offline map and its recorder, the LocalMap it holds.
  void MakeOffline() {
    offline_ = KMKOfflineMap::init();
    recorder_ = std::make_shared<OfflineRecorder>();
    offline_->setDelegate(recorder_);
    local_ = offline_->localMap();
  }
  std::shared_ptr<LocalMapImport> Import() const { return local_->localMapImport(); }
  // scan: of the offline map; the importer is waited for at the end.
  void Scan(bool deleteFailed) {
    started_.push_back(Import());
    EXPECT_FALSE(offline_->scan(deleteFailed));
  }
  bool RunUntil(const std::function<bool()>& pred) { return RunLoop::main().runUntil(pred, 30000); }
  // Until the worker is done.
  bool Finish() {
    auto import = Import();
    return RunUntil([import] { return !import->running(); });
  }

  FreshSandbox sandbox_{"offline-maps"};
  platform::device::DeviceProfile profile_;
  std::string docs_;
  std::shared_ptr<KMKOfflineMap> offline_;
  std::shared_ptr<OfflineRecorder> recorder_;
  std::shared_ptr<LocalMap> local_;
  std::vector<std::shared_ptr<LocalMapImport>> started_;
};

}  // namespace fqtest
