// The kit's remote configuration and its offline page cache.
//
// One configuration job per call of syncCacheStatusOnCompletion_error, on the
// serial queue "com.kestu.pexo.cache.net": fetches the configuration file of
// the current environment, stores its authorised cookie domains, SMS number
// and share strategy, reconciles the page modules the file names with the
// stored status (downloading new and changed pages and checking their MD5),
// and stores the new status on the main thread.
//
// Only pages of the account service are cached: a module's id must be a page
// of the current environment's mobile page or account host, and its
// descriptor and page must come from those hosts or the configuration host.
// A page file is served only while its MD5 matches its stored record.
//
// The in-memory page map is used from the warm-up queue, the configuration
// queue and the main thread under one lock, never held across file or
// network work.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

class PEXOCacheService : public std::enable_shared_from_this<PEXOCacheService> {
 public:
  using Value = platform::foundation::Value;
  static std::shared_ptr<PEXOCacheService> sharedInstance();
  // Fills the façade's seats: the configuration job started by the second of
  // setTpl / setEnvironmentType, the warm-up queued when the façade is made,
  // and clearCachePage. Call at start-up, before the façade is first used.
  static void install();

  PEXOCacheService();
  PEXOCacheService(const PEXOCacheService&) = delete;
  PEXOCacheService& operator=(const PEXOCacheService&) = delete;

  const std::shared_ptr<platform::foundation::DispatchQueue>& cacheQueue() const { return cacheQueue_; }

  // Queues one job; exactly one of the blocks runs, on the main thread.
  void syncCacheStatusOnCompletion_error(std::function<void()> completion, std::function<void()> error);
  // The configuration address of an environment at a time (seconds since 1970).
  static std::string configURL(int environment, double now);

  std::optional<std::string> loadCachePage(const std::optional<std::string>& moduleId);
  void syncCachePage();
  void clearCachePage();
  bool syncWebContentByDownloadUrl_module_hash(const std::string& url, const std::string& moduleId,
                                               const std::string& hash);
  void setPageInfoValue_moduleId(const std::string& page, const std::string& moduleId);
  static bool createFileIfDoesntExist(const std::string& path);
  // The page with the application's skin inlined.
  static std::string preparedPage(const std::string& page);
  // Whether a module id / address may be cached.
  static bool isAccountPageModule(const std::string& moduleId);
  static bool isAllowedSource(const std::string& url);
  // The in-memory copy (tests).
  std::optional<std::string> cachedPageInfo(const std::string& moduleId);

 private:
  void runJob(const std::function<void()>& completion, const std::function<void()>& error);
  Value reconcile(const Value& fileCache, const Value& stored);
  void syncAllWebContent(Value& modules);
  bool downloadRecord(const Value& record);
  std::shared_ptr<platform::foundation::DispatchQueue> cacheQueue_;
  std::mutex mapMu_;
  std::map<std::string, std::string> cachePageInfo_;  // under mapMu_
};
