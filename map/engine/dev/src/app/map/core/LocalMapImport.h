// The import of offline city packages that the user placed, zipped, in
// Documents: on a worker thread of its own it lists the archives, waits for
// the user interface's go, unzips those holding city files for this screen
// (smallest first, while the disk has room), has the data engine take the
// city files in (command 210 of the offline map control) and waits for the
// answer on the archives it could not take in. Its steps reach the user
// interface as engine message 65289 with wparam 3.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace _kestu_framework {
class IVMapbaseInterface;
}

// One archive that holds city files.
struct LocalMapImportElemInfo {
  std::string zipName;     // file name in the folder
  uint64_t zipSize = 0;    // sum of the entries' compressed sizes
  uint64_t unZipSize = 0;  // sum of their uncompressed sizes
};

class LocalMapImport : public std::enable_shared_from_this<LocalMapImport> {
 public:
  // Hand-shake values.
  enum : int {
    kIdle = 0,
    kRunning = 1,
    kWaitingForGo = 2,
    kGo = 3,
    kCancel = 4,
    kDeleteFailed = 5,
    kKeepFailed = 6,
  };
  static constexpr uint32_t kEngineMessage = 65289;
  static constexpr uint32_t kImportStep = 3;
  static constexpr int64_t kSpareBytes = 5242880;

  // Answers the offline map control on the main thread, taking a reference
  // for the caller (released on the main thread), or null.
  using ControlSource = std::function<_kestu_framework::IVMapbaseInterface*()>;
  explicit LocalMapImport(ControlSource source);
  ~LocalMapImport();
  LocalMapImport(const LocalMapImport&) = delete;
  LocalMapImport& operator=(const LocalMapImport&) = delete;

  // Main thread: starts the worker unless one runs (false then). The
  // worker keeps this object alive until it ends.
  bool start();
  // Any thread: whether a worker runs.
  bool running() const { return running_.load(); }
  // Main thread, when the import's owner goes: the worker stops at its next
  // step, as after answer 4 (or 6 in the final wait), and touches nothing
  // of the kit afterwards.
  void cancel();

  // The worker's entry.
  void importLocalMap();
  // Posts the count and waits for the go (true) or the cancel (false).
  bool waitUICommon(int count);
  // Scans, unzips, sends the engine import and waits for the final answer.
  void uncompressLocalMapZipData_zipFilesNumber_zipFileName(const std::string& folder, int count,
                                                           const std::vector<std::string>& names);

  // Any thread; setting wakes the worker's waits.
  int threadState() const { return threadState_.load(); }
  void setThreadState(int state);
  int errUnzipfileCount() const { return errUnzipfileCount_.load(); }
  void setErrUnzipfileCount(int count) { errUnzipfileCount_.store(count); }

  // -1, 0 or 1 as a's unzipped size is smaller, equal or greater.
  static int SortByUnZipSize(const LocalMapImportElemInfo& a, const LocalMapImportElemInfo& b);
  // Whether an entry is a city file for a screen of this scale.
  static bool IsCityEntry(const std::string& name, double scale);
  // The offline maps' import folder for a screen of this scale, relative to
  // Documents: the only place an archive's entries are written to.
  static std::string ImportFolder(double scale);
  // The Documents folder's own files with the extension "zip", by name.
  static std::vector<std::string> ListArchives(const std::string& folder);

 private:
  static void Post(int kind, int value);
  // Waits up to 500 ms for the hand-shake value to differ from `seen` (or a
  // cancel).
  void Nap(int seen);
  bool Cancelled() const { return cancelled_.load(); }
  void EngineImport();
  void FinalWait(const std::string& folder, const std::vector<std::string>& notTakenIn);

  const ControlSource source_;  // set at creation, read by the worker
  // Any thread, atomic; the mutex only pairs with the condition.
  std::atomic<int> threadState_{kIdle};
  std::atomic<int> errUnzipfileCount_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex napMutex_;
  std::condition_variable nap_;
};
