// Scripted pages and a peer of the account pages for the web tests: a page
// object records the kit's scripts and answers the bridge's queue, the body
// markup and the navigation white list.
#pragma once

#include <cstdlib>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"
#include "platform/foundation/json.h"
#include "platform/foundation/settings.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/account/account_test_support.h"
#include "tools/peer/account_module.h"
#include "tools/peer/account_pages_module.h"
#include "tools/peer/peer.h"

namespace accounttest {

struct ScriptedPage : platform::ui::WebPage {
  std::vector<std::string> scripts;
  std::deque<std::string> queued;  // texts "command/JSON/id"
  std::string whiteList;           // the answer of getNavWhiteList()
  std::string body;                // "" : the loaded text
  std::string evaluateScript(platform::ui::WebView& view, const std::string& script) override {
    scripts.push_back(script);
    if (script == "window.pexo_bridge.fetchNativeCommands()") {
      if (queued.empty()) return {};
      std::string json = "[";
      for (size_t i = 0; i < queued.size(); ++i) {
        if (i) json += ",";
        platform::foundation::appendJsonString(json, queued[i]);
      }
      queued.clear();
      return json + "]";
    }
    if (script == "document.body.innerHTML") {
      if (!body.empty()) return body;
      const std::string& html = view.html();
      size_t open = html.find("<body>"), close = html.rfind("</body>");
      if (open == std::string::npos || close == std::string::npos) return html;
      return html.substr(open + 6, close - open - 6);
    }
    if (script == "window.Wendrel.client.getNavWhiteList()") return whiteList;
    return {};
  }
  // Scripts that start with prefix.
  std::vector<std::string> scriptsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& s : scripts)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
};

struct PagesPeer {
  fqpeer::Peer peer{fqpeer::Options{}, false};
  std::shared_ptr<fqpeer::AccountModule> account = std::make_shared<fqpeer::AccountModule>();
  std::shared_ptr<fqpeer::AccountPagesModule> pages = std::make_shared<fqpeer::AccountPagesModule>();
  // secureAccountHost: the account host is served over TLS.
  explicit PagesPeer(bool secureAccountHost = false) {
    account->setAccountHostSecure(secureAccountHost);
    pages->useAccounts(account);
    pages->scriptClientResults(true);  // the tests play finished sign-ins
    peer.add(account);
    peer.add(pages);
    std::string error;
    EXPECT_TRUE(peer.start(&error)) << error;
    prepare();
  }
  // One peer for the test program: the kit keeps its endpoint table for the
  // process, so its hosts must stay.
  // It stops when the program exits, so no listener thread outlives it.
  // The first call decides whether the account host is served over TLS.
  static PagesPeer& shared(bool secureAccountHost = false) {
    static PagesPeer* instance = [secureAccountHost] {
      auto* p = new PagesPeer(secureAccountHost);
      std::atexit([] { shared().peer.stop(); });
      return p;
    }();
    return *instance;
  }
  // The settings pointed at the peer, and no faults, records or scripts left.
  void prepare() {
    using platform::foundation::Settings;
    for (const auto& [key, url] : peer.settings()) Settings::override(key, url);
    Settings::override("FQ_HTTP_CA_FILE", fqpeer::Peer::repositoryCertDir() + "/test-ca.pem");
    peer.clearFaults();
    peer.clearRecords();
    pages->reset();
  }
  std::string mobile(const std::string& path) const { return peer.settings().at("PEXO_MOBILE_HOST") + path; }
  std::string config(const std::string& path) const { return peer.settings().at("PEXO_CONFIG_HOST") + path; }
  std::string accountHost(const std::string& path) const { return peer.settings().at("PEXO_ACCOUNT_HOST") + path; }
};

}  // namespace accounttest
