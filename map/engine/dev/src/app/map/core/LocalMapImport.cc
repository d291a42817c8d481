/*
 * Runs one import on a detached worker thread that the main thread steers through two shared
 * values, threadState_ for answers and cancelled_ for the end. start launches importLocalMap,
 * which passes from the listing to waitUICommon and, on a go, to the unzip step; that one ends
 * with EngineImport and, if archives failed, FinalWait. Both values are written under napMutex_ so
 * that Nap wakes promptly, and the worker checks for a cancel between its steps.
 */
#include "map/engine/dev/src/app/map/core/LocalMapImport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/core/LocalMapUnzip.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/run_loop.h"

namespace fs = std::filesystem;
using platform::foundation::RunLoop;

namespace {

std::string DocumentsFolder() {
  _kestu_vi::CVString documents;
  _kestu_vi::VDeviceAPI::GetDocumentPath(documents);
  std::string path = _kestu_vi::CVCMMap::UnicodeToUtf8String(documents);
  // Callers append file names directly, so the slash is needed; an empty path stays empty instead
  // of becoming the root folder.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  // The comparison cannot overflow itself. A wrapped sum would make a huge archive look small; the
  // saturated one is refused by Fits.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Whether unzipping `size` bytes leaves the spare room on the disk; a free
// space that cannot be read (-1) never does.
bool Fits(uint64_t size, int64_t free) {
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - LocalMapImport::kSpareBytes);
  // Rejecting larger sizes first keeps the signed addition below from overflowing. Unzipping
  // 10000000 bytes, for instance, needs 15242880 free.
  if (size > kLimit) return false;
  return static_cast<int64_t>(size) + LocalMapImport::kSpareBytes <= free;
}

}  // namespace

LocalMapImport::LocalMapImport(ControlSource source) : source_(std::move(source)) {}

LocalMapImport::~LocalMapImport() = default;

bool LocalMapImport::start() {
  // The exchange tests and sets in one step, so two calls cannot both start a worker. The cancel
  // test comes first, so a refused start leaves running_ untouched.
  if (cancelled_.load() || running_.exchange(true)) return false;
  std::shared_ptr<LocalMapImport> self = shared_from_this();
  std::thread([self] {
    self->importLocalMap();
    self->running_.store(false);
    // Wakes a main thread that waits on running().
    RunLoop::main().post([] {});
  }).detach();
  return true;
}

void LocalMapImport::cancel() {
  {
    std::lock_guard<std::mutex> lock(napMutex_);
    // Set under the mutex: otherwise the change could fall between Nap's test and its sleep, and
    // the notification would be missed until the timeout.
    cancelled_.store(true);
  }
  nap_.notify_all();
}

void LocalMapImport::setThreadState(int state) {
  {
    std::lock_guard<std::mutex> lock(napMutex_);
    threadState_.store(state);
  }
  nap_.notify_all();
}

void LocalMapImport::Nap(int seen) {
  std::unique_lock<std::mutex> lock(napMutex_);
  // Returns at once if the value changed after the caller read it. A timeout looks the same as a
  // wake-up, so callers loop and read the state again.
  nap_.wait_for(lock, std::chrono::milliseconds(500),
                [&] { return cancelled_.load() || threadState_.load() != seen; });
}

void LocalMapImport::Post(int kind, int value) {
  // Post(1, 12) gives 65548, or 0x1000C. The mask keeps a value from spilling into the kind.
  const uint32_t lparam = (static_cast<uint32_t>(kind) << 16) + (static_cast<uint32_t>(value) & 0xFFFFu);
  _kestu_vi::CVMsg::PostMessage(kEngineMessage, kImportStep, lparam, nullptr);
}

int LocalMapImport::SortByUnZipSize(const LocalMapImportElemInfo& a, const LocalMapImportElemInfo& b) {
  if (a.unZipSize < b.unZipSize) return -1;
  return a.unZipSize > b.unZipSize ? 1 : 0;
}

bool LocalMapImport::IsCityEntry(const std::string& name, double scale) {
  if (name.find(".dat_svc") == std::string::npos) return false;
  return scale > 1.0 ? name.find("/h/") != std::string::npos : name.find("/l/") != std::string::npos;
}

// Uses the same threshold as IsCityEntry; the two must change together, since an entry has to pass
// both tests to count.
std::string LocalMapImport::ImportFolder(double scale) { return scale > 1.0 ? "KestuMap/vmp/h/" : "KestuMap/vmp/l/"; }

std::vector<std::string> LocalMapImport::ListArchives(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".zip") names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting makes the scan order repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

void LocalMapImport::importLocalMap() {
  setThreadState(kIdle);
  const std::string documents = DocumentsFolder();
  const std::vector<std::string> names = ListArchives(documents);
  if (Cancelled()) return;
  if (names.empty()) {
    Post(0, 0);
    return;
  }
  const int count = static_cast<int>(std::min<size_t>(names.size(), std::numeric_limits<int>::max()));
  if (waitUICommon(count)) uncompressLocalMapZipData_zipFilesNumber_zipFileName(documents, count, names);
}

bool LocalMapImport::waitUICommon(int count) {
  // The state is set before the count is posted; the other way round, a quick answer could be
  // overwritten and lost.
  setThreadState(kWaitingForGo);
  Post(1, count);
  for (;;) {
    const int state = threadState_.load();
    if (Cancelled() || state == kCancel) {
      setThreadState(kIdle);
      return false;
    }
    if (state == kGo) {
      setThreadState(kRunning);
      return true;
    }
    Nap(state);
  }
}

void LocalMapImport::uncompressLocalMapZipData_zipFilesNumber_zipFileName(const std::string& folder, int count,
                                                                         const std::vector<std::string>& names) {
  if (names.empty() || count <= 0) return;
  setErrUnzipfileCount(0);
  const double scale = KMSDKDeviceInfo::retinaScreenScale();
  const std::string within = ImportFolder(scale);
  std::string base = folder;
  if (base.back() != '/') base += '/';

  // Scan: the archives holding city files for this screen.
  std::vector<LocalMapImportElemInfo> candidates;
  for (const auto& name : names) {
    std::vector<LocalMapZipEntry> entries;
    const LocalMapZipListing listing = ListZipEntries(base + name, &entries);
    if (listing == LocalMapZipListing::kUnopened) continue;
    if (listing == LocalMapZipListing::kDamaged) return;  // the whole import ends here
    LocalMapImportElemInfo info{name, 0, 0};
    bool city = false;
    for (const auto& e : entries) {
      city = city || (IsCityEntry(e.name, scale) && ZipEntryWithin(e.name, within));
      info.zipSize = SaturatingAdd(info.zipSize, e.compressedSize);
      info.unZipSize = SaturatingAdd(info.unZipSize, e.uncompressedSize);
    }
    if (city) candidates.push_back(std::move(info));
  }

  // Unzip, smallest first, while the disk has room.
  setErrUnzipfileCount(count - static_cast<int>(candidates.size()));
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return SortByUnZipSize(a, b) < 0; });
  std::vector<std::string> takenIn;
  int remaining = count;
  bool phaseEnded = true;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (Cancelled()) return;
    if (!Fits(candidates[i].unZipSize, platform::device::DeviceProfile::freeDiskSpace())) {
      setErrUnzipfileCount(remaining);
      // Stopping for lack of room suppresses the kind 3 message, while a failed unzip still sends
      // it.
      phaseEnded = false;
      break;
    }
    Post(2, static_cast<int>(i + 1));
    const std::string archive = base + candidates[i].zipName;
    if (!UnzipToFolder(_kestu_vi::CVCMMap::Utf8ToUnicode(archive.c_str(), static_cast<int>(archive.size())),
                       _kestu_vi::CVCMMap::Utf8ToUnicode(base.c_str(), static_cast<int>(base.size())), within)) {
      setErrUnzipfileCount(remaining);
      break;
    }
    std::error_code ignored;
    // Deleted only after a successful unzip. A failed deletion is ignored and the archive still
    // counts as taken in.
    fs::remove(archive, ignored);
    takenIn.push_back(candidates[i].zipName);
    --remaining;
  }
  if (Cancelled()) return;
  if (phaseEnded) Post(3, 0);

  // Reached even when the loop stopped early, so the archives already unpacked are still imported.
  EngineImport();
  if (Cancelled()) return;
  if (errUnzipfileCount() >= 1) {
    std::vector<std::string> notTakenIn;
    for (const auto& name : names)
      if (std::find(takenIn.begin(), takenIn.end(), name) == takenIn.end()) notTakenIn.push_back(name);
    FinalWait(base, notTakenIn);
  }
  setThreadState(kIdle);
}

void LocalMapImport::EngineImport() {
  _kestu_framework::IVMapbaseInterface* control = nullptr;
  // The control is the main thread's: taken there and held for the command.
  RunLoop::main().postAndWait([&] {
    // The worker blocks until this has run, which makes capturing the local by reference valid.
    // The main thread must not wait for the worker meanwhile, or neither would go on.
    if (!Cancelled() && source_) control = source_();
  });
  if (!control) return;
  control->OfflineImportRecords(0, 1);
  // Captures the pointer by value, because this function may have returned before the task runs.
  RunLoop::main().post([control] { control->Release(); });
}

void LocalMapImport::FinalWait(const std::string& folder, const std::vector<std::string>& notTakenIn) {
  for (;;) {
    const int state = threadState_.load();
    if (Cancelled() || state == kKeepFailed) return;
    if (state == kDeleteFailed) {
      // Takes the answer out of the shared state before the files are deleted; an error on one
      // file does not stop the rest.
      setThreadState(kRunning);
      for (const auto& name : notTakenIn) {
        std::error_code ignored;
        fs::remove(folder + name, ignored);
      }
      return;
    }
    Nap(state);
  }
}
