// The public searches on the peer's search module: the engine parts the kit
// starts (tests/map/engine/app/map/search/search_fixture.h), delegates that
// keep every call, and the peer's search fixtures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/sdk/src/KMKGeoCodeSearch.h"
#include "map/sdk/src/KMKPoiSearch.h"
#include "map/sdk/src/KMKShareURLSearch.h"
#include "map/sdk/src/KMKSuggestionSearch.h"
#include "tests/map/engine/app/map/search/search_fixture.h"

namespace searchtest {

using platform::foundation::RunLoop;

// One delegate call: a copy of its result (a default one when it was
// null) and whether it was null.
template <class R>
struct Call {
  std::string op;
  // Held by value, so a test can read it after the service has dropped its own. The copy is
  // shallow: objects the result holds by shared_ptr are still shared.
  R result;
  int code;
  // Tells a missing result from an empty one, which look the same in result itself.
  bool nil = false;
  // The order of the arguments matches the braces in the delegates' push_back calls. R needs a
  // default constructor for the null case.
  Call(std::string o, const std::shared_ptr<R>& r, int c)
      : op(std::move(o)), result(r ? *r : R()), code(c), nil(!r) {}
};

class PoiDelegate : public KMKPoiSearchDelegate {
 public:
  bool takesDetail = true;
  std::vector<Call<KMKPoiResult>> lists;
  std::vector<Call<KMKPoiDetailResult>> details;
  // List results are always taken; takesDetail switches the other operation off, so a test can see
  // what a service does with an answer nobody wants.
  bool responds(Operation op) const override { return op == Operation::GetPoiResult || takesDetail; }
  void onGetPoiResult_result_errorCode(KMKPoiSearch&, const std::shared_ptr<KMKPoiResult>& r, int code) override {
    lists.push_back({"list", r, code});
  }
  void onGetPoiDetailResult_result_errorCode(KMKPoiSearch&, const std::shared_ptr<KMKPoiDetailResult>& r,
                                             int code) override {
    details.push_back({"detail", r, code});
  }
  // Counts both kinds together, so a test that waits on it has to allow for earlier answers of
  // either kind.
  size_t calls() const { return lists.size() + details.size(); }
};

class GeoDelegate : public KMKGeoCodeSearchDelegate {
 public:
  bool takesGeo = true;
  std::vector<Call<KMKGeoCodeResult>> geo;
  std::vector<Call<KMKReverseGeoCodeResult>> reverse;
  // Reverse results are always taken, and takesGeo decides about the forward ones.
  bool responds(Operation op) const override { return op == Operation::GetReverseGeoCodeResult || takesGeo; }
  void onGetGeoCodeResult_result_errorCode(KMKGeoCodeSearch&, const std::shared_ptr<KMKGeoCodeResult>& r,
                                          int code) override {
    geo.push_back({"geo", r, code});
  }
  void onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch&, const std::shared_ptr<KMKReverseGeoCodeResult>& r,
                                                 int code) override {
    reverse.push_back({"reverse", r, code});
  }
  size_t calls() const { return geo.size() + reverse.size(); }
};

class SuggestionDelegate : public KMKSuggestionSearchDelegate {
 public:
  std::vector<Call<KMKSuggestionResult>> calls;
  void onGetSuggestionResult_result_errorCode(KMKSuggestionSearch&, const std::shared_ptr<KMKSuggestionResult>& r,
                                              int code) override {
    calls.push_back({"suggestion", r, code});
  }
};

class ShareDelegate : public KMKShareURLSearchDelegate {
 public:
  bool takesLocation = true;
  // Both operations write to this one list in the order they arrive; op tells them apart, which is
  // how the tests see where an answer went.
  std::vector<Call<KMKShareURLResult>> calls;
  bool responds(Operation op) const override { return op == Operation::GetPoiDetailShareURLResult || takesLocation; }
  void onGetPoiDetailShareURLResult_result_errorCode(KMKShareURLSearch&, const std::shared_ptr<KMKShareURLResult>& r,
                                                     int code) override {
    calls.push_back({"poi", r, code});
  }
  void onGetLocationShareURLResult_result_errorCode(KMKShareURLSearch&, const std::shared_ptr<KMKShareURLResult>& r,
                                                    int code) override {
    calls.push_back({"location", r, code});
  }
};

// A search answer of the repository's fixtures.
inline std::string SearchFixture(const std::string& file) {
  fqpeer::Fixtures f({fqpeer::Peer::repositoryDataDir()});
  auto bytes = f.bytes("search", file);
  // A missing fixture marks the test as failed but does not stop it; the caller goes on with an
  // empty text.
  EXPECT_TRUE(bytes) << file;
  return bytes ? *bytes : std::string();
}

class ServiceTest : public fqtest::SearchEnv {
 protected:
  void TearDown() override {
    // Work still queued runs while the peer and the engine parts exist; after the base's teardown
    // it would have nothing to run on.
    RunLoop::main().runUntilIdle();
    fqtest::SearchEnv::TearDown();
  }
  template <class P>
  bool WaitFor(P p, int ms = 8000) {
    // Runs the main loop, in which the answers arrive, until p holds or ms milliseconds have
    // passed. Callers assert the result, because false means that the time ran out.
    return RunLoop::main().runUntil(p, ms);
  }
  // Returns a copy of what the peer has recorded for one host key, so requests made later do not
  // appear in it.
  std::vector<fqtest::RecordedRequest> Sent(const std::string& key) { return peer_->requests(key); }
};

}  // namespace searchtest
