// What every public search service shares: its own Searcher, and the
// service's place on that Searcher's observer list. The service is listed
// exactly while it has a delegate; while a request it sent waits for its
// answer the list keeps the service alive, so a caller may drop the service
// at once and still hear the answer. Once answered, the list holds the
// service no longer: a service nobody else holds goes on the next run-loop
// turn (never inside the engine's dispatch), and with it its Searcher. A
// service hears answers only when a shared pointer owns it. Main thread.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"

class KMSearchLink {
 public:
  KMSearchLink();
  // Leaves the observer list and releases the Searcher.
  ~KMSearchLink();
  KMSearchLink(const KMSearchLink&) = delete;
  KMSearchLink& operator=(const KMSearchLink&) = delete;

  // The service's Searcher (null only when memory ran out).
  Searcher* searcher() const { return searcher_.get(); }
  // The delegate changed: from none to one lists `service`, from one to none
  // takes it off (and forgets a request under way). Other changes do nothing.
  void delegateChanged(bool had, bool has, const std::weak_ptr<SearcherDelegate>& service);
  // A request that the Searcher accepted: keep the service until answered.
  // Answers whether it was accepted, unchanged.
  bool sent(bool accepted);

 private:
  class Relay;
  std::shared_ptr<Searcher> searcher_;
  std::shared_ptr<Relay> relay_;
};

// The one shape of a service's delegate property: retained, and on a change
// from or to none the link is told.
template <class Delegate>
class KMSearchDelegateSlot {
 public:
  const std::shared_ptr<Delegate>& get() const { return delegate_; }
  void set(std::shared_ptr<Delegate> delegate, KMSearchLink& link, const std::weak_ptr<SearcherDelegate>& service) {
    if (delegate == delegate_) return;
    link.delegateChanged(delegate_ != nullptr, delegate != nullptr, service);
    delegate_ = std::move(delegate);
  }

 private:
  std::shared_ptr<Delegate> delegate_;
};
