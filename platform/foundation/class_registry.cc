/*
 * Keeps a mutex-guarded map from names to type-erased factories, each stored with the type it was
 * registered under. The header's templates erase and restore the type, and the functions here
 * compare the stored type before anything is made.
 */
#include "platform/foundation/class_registry.h"

namespace platform::foundation {

namespace {
// Stands for "no entry" in typeOf. Being local to this file, it can never equal a type a caller
// asks about.
struct Absent {};
}  // namespace

ClassRegistry& ClassRegistry::shared() {
  // Never destroyed: static registrations may outlive other statics.
  static ClassRegistry* registry = new ClassRegistry();
  return *registry;
}

bool ClassRegistry::add(const std::string& name, std::type_index type,
                        std::function<std::shared_ptr<void>()> factory) {
  if (name.empty()) return false;
  std::lock_guard<std::mutex> lock(mu_);
  // emplace leaves an existing entry untouched and reports false in `second`.
  return entries_.emplace(name, Entry{type, std::move(factory)}).second;
}

bool ClassRegistry::unregisterClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.erase(name) > 0;
}

bool ClassRegistry::isAvailable(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.count(name) > 0;
}

std::type_index ClassRegistry::typeOf(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(name);
  return it == entries_.end() ? std::type_index(typeid(Absent)) : it->second.type;
}

std::shared_ptr<void> ClassRegistry::make(const std::string& name, std::type_index type) const {
  std::function<std::shared_ptr<void>()> factory;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(name);
    // This check is what makes the static_pointer_cast from void in create valid.
    if (it == entries_.end() || it->second.type != type) return nullptr;
    // The copy keeps the factory usable if another thread unregisters the name before the call.
    factory = it->second.factory;
  }
  return factory();
}

std::vector<std::string> ClassRegistry::names() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

}  // namespace platform::foundation
