// Classes looked up by name at run time: the share kits' SDK classes,
// plug-ins, the messenger library. A name nobody registered is "not
// available": lookups answer false and creation an empty pointer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace platform::foundation {

// Safe for concurrent use by multiple threads. Factories run outside the
// registry's lock, so a factory may itself use the registry.
class ClassRegistry {
 public:
  // The process-wide registry.
  static ClassRegistry& shared();

  ClassRegistry() = default;
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // Registers `factory` making instances of T (usually the interface the
  // callers use) under `name`. Answers false, keeping the first, when the
  // name is taken.
  template <typename T>
  bool registerClass(const std::string& name, std::function<std::shared_ptr<T>()> factory) {
    if (!factory) return false;
    auto erased = [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); };
    return add(name, std::type_index(typeid(T)), std::move(erased));
  }
  // Registers T made by its default constructor, as type Base.
  template <typename Base, typename T = Base>
  bool registerDefault(const std::string& name) {
    return registerClass<Base>(name, [] { return std::shared_ptr<Base>(std::make_shared<T>()); });
  }
  // Removes a class (a kit that goes away, tests). Answers whether it was there.
  bool unregisterClass(const std::string& name);

  // True when a class of that name is registered.
  bool isAvailable(const std::string& name) const;
  // True when `name` is registered as type T.
  template <typename T>
  bool isAvailableAs(const std::string& name) const {
    return typeOf(name) == std::type_index(typeid(T));
  }
  // A new instance, or empty when the name is not available or was
  // registered as another type than T.
  template <typename T>
  std::shared_ptr<T> create(const std::string& name) const {
    std::shared_ptr<void> made = make(name, std::type_index(typeid(T)));
    return std::static_pointer_cast<T>(made);
  }
  // Registered names, sorted.
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::type_index type;
    std::function<std::shared_ptr<void>()> factory;
  };
  bool add(const std::string& name, std::type_index type,
           std::function<std::shared_ptr<void>()> factory);
  std::type_index typeOf(const std::string& name) const;
  std::shared_ptr<void> make(const std::string& name, std::type_index type) const;

  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

}  // namespace platform::foundation
