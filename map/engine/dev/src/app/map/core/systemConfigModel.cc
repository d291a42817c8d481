/*
 * Keeps one shared model over a small plist file and reads or writes that file on each call, with
 * no cached values in memory. Two mutexes are involved: one guards the shared pointer, the other,
 * inside the model, guards file access. The constructor runs under the first and takes the second
 * while writing defaults, which works because they are different locks.
 */
#include "map/engine/dev/src/app/map/core/systemConfigModel.h"

#include <cstdlib>

#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"

namespace {
namespace pf = platform::foundation;

struct Shared {
  std::mutex lock;
  std::shared_ptr<systemConfigModel> model;
};
Shared& Instance() {
  static Shared* s = new Shared();  // lives for the process
  return *s;
}
}  // namespace

std::shared_ptr<systemConfigModel> systemConfigModel::getInstance() {
  Shared& s = Instance();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.model) s.model = std::make_shared<systemConfigModel>();
  return s.model;
}

void systemConfigModel::releaseInstance() {
  // Callers that still hold the pointer keep their model alive; only the shared reference is
  // dropped here.
  Shared& s = Instance();
  std::lock_guard<std::mutex> guard(s.lock);
  s.model.reset();
}

systemConfigModel::systemConfigModel() {
  std::string documents = pf::Sandbox::documentsDir();
  if (!documents.empty() && documents.back() != '/') documents += '/';
  const std::string folder = documents + "kestuplist";
  path_ = folder + "/config_kestumapsdk.plist";
  if (!pf::FileManager::isDirectory(folder)) pf::FileManager::createDirectory(folder);
  // The defaults are written only when the file is missing, so an existing version entry survives
  // a restart.
  if (!pf::FileManager::fileExists(path_)) {
    pf::FileManager::writeAtomically(path_, "");
    setDefaultSettingConfig();
    KMAppTools::addSkipBackupAttributeToItemAtURL(folder);
  }
}

float systemConfigModel::getStringValuebyKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  pf::PlistResult r = pf::readPlistFile(path_);
  if (!r.ok() || !r.value.isDictionary()) return 0;
  const pf::Value& v = r.value[key];
  // Both kinds occur: the default is written as a number, while setStringValue_byKey stores text,
  // so "2.5" is parsed to 2.5 here.
  if (v.isNumber()) return v.floatValue();
  if (v.isString()) return std::strtof(v.string().c_str(), nullptr);
  return 0;
}

bool systemConfigModel::setStringValue_byKey(const std::string& value, const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  return pf::writePlistFile(path_, pf::Value::dict({{key, pf::Value(value)}}), pf::PlistFormat::Xml);
}

bool systemConfigModel::setDefaultSettingConfig() {
  std::lock_guard<std::mutex> guard(lock_);
  return pf::writePlistFile(path_, pf::Value::dict({{"respackversion", pf::Value(0.0)}}), pf::PlistFormat::Xml);
}
