/*
 * Ties one service to the observer list of its Searcher through a Relay, so that the list never
 * holds the service directly. delegateChanged puts a relay on the list or takes it off, sent makes
 * the relay hold the service once a request is accepted, and the engine's callbacks go through
 * pass, which ends the hold and then forwards the answer. The relay's weak reference finds the
 * service; its strong one only keeps it alive. That strong one is a single pointer, not a count:
 * the first answer or exception ends it, however many requests are under way.
 */
#include "map/sdk/src/search/KMSearchLink.h"

#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_check.h"

// Listed on the Searcher in the service's place: passes every call on to the
// service, held strongly only while an answer is awaited.
class KMSearchLink::Relay : public SearcherDelegate {
 public:
  // Weak, because a strong reference here would make a service that owns its link keep itself
  // alive through the relay.
  explicit Relay(std::weak_ptr<SearcherDelegate> service) : service_(std::move(service)) {}
  void hold() { held_ = service_.lock(); }
  void release() { held_.reset(); }

  void onGetExceptionInfo(int64_t code) override {
    pass([&](SearcherDelegate& s) { s.onGetExceptionInfo(code); });
  }
  void onPOIListSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onPOIListSearchResult(t); });
  }
  void onAreaSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onAreaSearchResult(t); });
  }
  void onPOIDetailSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onPOIDetailSearchResult(t); });
  }
  void onPoiDetailPlaceSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onPoiDetailPlaceSearchResult(t); });
  }
  void onCityListSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onCityListSearchResult(t); });
  }
  void onCityQuerySearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onCityQuerySearchResult(t); });
  }
  void onEspecialQuerySearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onEspecialQuerySearchResult(t); });
  }
  void onGetUpdateCurrentCityResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onGetUpdateCurrentCityResult(t); });
  }
  void onGetPoiBkgDataSearchResult(const std::optional<std::string>& t) override {
    pass([&](SearcherDelegate& s) { s.onGetPoiBkgDataSearchResult(t); });
  }
  void onGeocodeSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onGeocodeSearchResult(t); });
  }
  void onReverseGEOSearchResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onReverseGEOSearchResult(t); });
  }
  void onGetBusRouteResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onGetBusRouteResult(t); });
  }
  void onGetCarRouteResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onGetCarRouteResult(t); });
  }
  void onGetFootRouteResult(const std::string& t) override {
    pass([&](SearcherDelegate& s) { s.onGetFootRouteResult(t); });
  }
  void onGetAddrList(const std::optional<std::string>& t) override {
    pass([&](SearcherDelegate& s) { s.onGetAddrList(t); });
  }
  void onGetBusLineDetail(const std::optional<std::string>& t) override {
    pass([&](SearcherDelegate& s) { s.onGetBusLineDetail(t); });
  }
  void onGetShortUrlResult(const std::optional<std::string>& t) override {
    pass([&](SearcherDelegate& s) { s.onGetShortUrlResult(t); });
  }
  void onGetSuggestionSearchResult(const std::optional<std::string>& t) override {
    pass([&](SearcherDelegate& s) { s.onGetSuggestionSearchResult(t); });
  }

 private:
  template <class F>
  void pass(F f) {
    // Taken before held_ is dropped: if held_ has the last strong reference, the reverse order
    // would destroy the service before it heard the answer.
    std::shared_ptr<SearcherDelegate> service = service_.lock();
    held_.reset();  // answered
    if (!service) return;
    // The service may clear its delegate in here, and delegateChanged then drops relay_, so no
    // member is used after this call.
    f(*service);
    // The last reference may be this one: let it go after the dispatch.
    platform::foundation::RunLoop::main().post([service] {});
  }

  std::weak_ptr<SearcherDelegate> service_;
  std::shared_ptr<SearcherDelegate> held_;  // while an answer is awaited
};

KMSearchLink::KMSearchLink() : searcher_(Searcher::init()) {}

KMSearchLink::~KMSearchLink() {
  if (relay_ && searcher_) searcher_->removeObserver(relay_);
}

void KMSearchLink::delegateChanged(bool had, bool has, const std::weak_ptr<SearcherDelegate>& service) {
  FQ_DCHECK_MAIN_THREAD();
  // Swapping one delegate for another has both flags true and returns here, which keeps the relay
  // and its hold for a request under way.
  if (had == has || !searcher_) return;
  if (has) {
    relay_ = std::make_shared<Relay>(service);
    searcher_->addObserver(relay_);
  } else if (relay_) {
    searcher_->removeObserver(relay_);
    relay_->release();
    relay_.reset();
  }
}

bool KMSearchLink::sent(bool accepted) {
  FQ_DCHECK_MAIN_THREAD();
  // A refused request takes no hold and leaves one from an earlier request in place. Without a
  // delegate there is no relay, so nothing is held.
  if (accepted && relay_) relay_->hold();
  return accepted;
}
