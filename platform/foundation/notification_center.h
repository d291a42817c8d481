// Notification centres: the default centre and private ones (the map kit
// keeps its own). Observers register for a name and a sender, either of
// which may be empty for "any"; a post calls the matching observers at once,
// on the posting thread, in the order they registered.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/foundation/value.h"

namespace platform::foundation {

// One posted notification.
//
// The sender is an identity used to filter observers: an object pointer the
// centre does not own and never dereferences. A post may also carry an
// object (a shared pointer, kept alive during delivery); its sender is then
// the object's address unless given apart. userInfo is a dictionary value
// or null.
struct Notification {
  std::string name;
  const void* sender = nullptr;
  std::any object;  // empty, or a std::shared_ptr<T>
  Value userInfo;

  // The carried object as T, or empty when there is none or it is no T.
  template <typename T>
  std::shared_ptr<T> objectAs() const {
    if (const auto* p = std::any_cast<std::shared_ptr<T>>(&object)) return *p;
    return nullptr;
  }
};

// Registration handle of a block observer; the centre keeps it until it is
// removed. Pass it (or its address) to removeObserver.
class Observation {
 public:
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;

 private:
  friend class NotificationCenter;
  Observation() = default;
};

// Safe for concurrent use by multiple threads. Observers run without the
// centre's lock held, so they may post, add and remove observers. An
// observer removed while a post is under way is not called by that post
// after its removal; one added during a post is first called by the next.
class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  // The process-wide centre.
  static std::shared_ptr<NotificationCenter> defaultCenter();
  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Target form: `observer` identifies the registration for removal (not
  // owned, never dereferenced). Empty name and null sender match any.
  void addObserver(const void* observer, Handler handler, const std::string& name,
                   const void* sender = nullptr);
  // Target form with a weakly held target: once the target is gone its
  // registrations are dropped and the method is not called.
  template <typename T>
  void addObserver(const std::shared_ptr<T>& target, void (T::*method)(const Notification&),
                   const std::string& name, const void* sender = nullptr) {
    std::weak_ptr<T> weak = target;
    addEntry(target.get(), [weak, method](const Notification& n) {
      if (auto t = weak.lock()) ((*t).*method)(n);
    }, name, sender, [weak] { return weak.expired(); });
  }
  // Block form: answers the registration; keep it to remove the block.
  std::shared_ptr<Observation> addObserverForName(const std::string& name, const void* sender,
                                                  Handler block);

  // Removes every registration of an observer (or of an Observation).
  void removeObserver(const void* observer);
  void removeObserver(const std::shared_ptr<Observation>& observation);
  // Removes the observer's registrations for one name (empty = all names)
  // and one sender (null = all senders).
  void removeObserver(const void* observer, const std::string& name,
                      const void* sender = nullptr);

  // Delivers a notification to the matching observers; returns after all
  // of them have run.
  void postNotification(const Notification& notification);
  // Shorthands: a sender identity only, or a carried object (sender = its
  // address).
  void postNotificationName(const std::string& name, const void* sender = nullptr,
                            Value userInfo = Value());
  template <typename T>
  void postNotificationName(const std::string& name, std::shared_ptr<T> object,
                            Value userInfo = Value()) {
    Notification n;
    n.name = name;
    n.sender = object.get();
    n.object = std::move(object);
    n.userInfo = std::move(userInfo);
    postNotification(n);
  }

  // Registrations in place (tests).
  size_t observerCount() const;

 private:
  struct Entry {
    const void* observer;
    std::string name;
    const void* sender;
    Handler handler;
    std::function<bool()> expired;  // may be empty
    std::shared_ptr<Observation> observation;
    std::atomic<bool> removed{false};
  };
  void addEntry(const void* observer, Handler handler, const std::string& name,
                const void* sender, std::function<bool()> expired,
                std::shared_ptr<Observation> observation = nullptr);
  template <typename Pred>
  void removeIf(Pred pred);

  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform::foundation
