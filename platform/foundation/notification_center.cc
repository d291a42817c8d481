/*
 * Keeps an ordered list of observer entries behind one mutex and delivers posts to them on the
 * calling thread. A post copies the matching entries under the lock and runs their handlers after
 * releasing it, so handlers can call back into the centre; an atomic flag on each entry lets a
 * removal reach posts that already hold a copy. Entries whose target is gone are noticed during a
 * post and swept after it.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>

namespace platform::foundation {

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  // Never destroyed: observers may post while the process exits.
  static auto* center = new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
  return *center;
}

void NotificationCenter::addEntry(const void* observer, Handler handler, const std::string& name,
                                  const void* sender, std::function<bool()> expired,
                                  std::shared_ptr<Observation> observation) {
  if (!handler) return;
  auto entry = std::make_shared<Entry>();
  entry->observer = observer;
  entry->name = name;
  entry->sender = sender;
  entry->handler = std::move(handler);
  entry->expired = std::move(expired);
  // Shared ownership keeps the observation's address in use while it is registered, so no other
  // observer can get the same identity.
  entry->observation = std::move(observation);
  std::lock_guard<std::mutex> lock(mu_);
  entries_.push_back(std::move(entry));
}

void NotificationCenter::addObserver(const void* observer, Handler handler,
                                     const std::string& name, const void* sender) {
  addEntry(observer, std::move(handler), name, sender, nullptr);
}

std::shared_ptr<Observation> NotificationCenter::addObserverForName(const std::string& name,
                                                                    const void* sender,
                                                                    Handler block) {
  if (!block) return nullptr;
  // The constructor is private and open to this class as a friend, which std::make_shared is not.
  std::shared_ptr<Observation> observation(new Observation());
  addEntry(observation.get(), std::move(block), name, sender, nullptr, observation);
  return observation;
}

template <typename Pred>
void NotificationCenter::removeIf(Pred pred) {
  // Declared before the lock and so destroyed after it. Dropping a handler can run destructors of
  // captured objects, and one that calls the centre would deadlock on mu_.
  std::vector<std::shared_ptr<Entry>> dropped;  // released outside the lock
  std::lock_guard<std::mutex> lock(mu_);
  // The stable form keeps registration order, which is delivery order. Unlike std::remove_if it
  // also leaves the rejected entries intact behind keep, where the loop still needs them.
  auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                    [&](const std::shared_ptr<Entry>& e) { return !pred(*e); });
  for (auto it = keep; it != entries_.end(); ++it) {
    (*it)->removed.store(true);
    dropped.push_back(std::move(*it));
  }
  entries_.erase(keep, entries_.end());
}

void NotificationCenter::removeObserver(const void* observer) {
  if (!observer) return;
  removeIf([observer](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const std::shared_ptr<Observation>& observation) {
  removeObserver(static_cast<const void*>(observation.get()));
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name,
                                        const void* sender) {
  if (!observer) return;
  removeIf([&](const Entry& e) {
    return e.observer == observer && (name.empty() || e.name == name) &&
           (!sender || e.sender == sender);
  });
}

void NotificationCenter::postNotification(const Notification& notification) {
  std::vector<std::shared_ptr<Entry>> matching;
  bool sawExpired = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& e : entries_) {
      if (!e->name.empty() && e->name != notification.name) continue;
      if (e->sender && e->sender != notification.sender) continue;
      matching.push_back(e);
    }
  }
  for (const auto& e : matching) {
    // Read just before each call, so a handler can cancel observers later in the same post.
    // Removal does not wait for a handler already running on another thread.
    if (e->removed.load()) continue;
    if (e->expired && e->expired()) {
      sawExpired = true;
      continue;
    }
    e->handler(notification);
  }
  // Tests the whole list, so expired entries that did not match this post go too.
  if (sawExpired) removeIf([](const Entry& e) { return e.expired && e.expired(); });
}

void NotificationCenter::postNotificationName(const std::string& name, const void* sender,
                                              Value userInfo) {
  Notification n;
  n.name = name;
  n.sender = sender;
  n.userInfo = std::move(userInfo);
  postNotification(n);
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

}  // namespace platform::foundation
