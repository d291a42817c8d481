// The web view of the account pages: the bridge with the kit's login
// plug-in, pages from the offline cache, the "<client>" result of a web
// sign-in turned into the login notification and the login delegate's call,
// and the page's navigation white list. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBlocks.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"

class PEXOLoginPlugin;
class PEXOMainWebView;

class PEXOMainWebViewDelegate {
 public:
  virtual ~PEXOMainWebViewDelegate() = default;
  // Nothing: not implemented (the navigation is allowed).
  virtual std::optional<bool> pexoWebView_mainViewShouldStartLoadWithRequest_navigationType(
      PEXOMainWebView&, const platform::network::URLRequest&, platform::ui::WebViewNavigationType) {
    return std::nullopt;
  }
  virtual void pexoWebViewDidStartLoadFromNetwork(PEXOMainWebView&) {}
  virtual void pexoWebViewDidStartLoadFromCache(PEXOMainWebView&) {}
  virtual void pexoWebViewDidFinishLoadFromNetwork(PEXOMainWebView&) {}
  virtual void pexoWebViewDidFinishLoadFromCache(PEXOMainWebView&) {}
  virtual void pexoWebView_didFailLoadFromNetWorkWithError(PEXOMainWebView&, const PEXOErrorObject&) {}
  virtual void pexoWebView_didFailLoadFromCacheWithError(PEXOMainWebView&, const PEXOErrorObject&) {}
};

class PEXOMainWebView : public PEXOWebView, public PEXOWebViewDelegate {
 public:
  struct WhiteListEntry {
    std::string title, url;
  };
  // Made through create(): the view registers its login plug-in.
  static std::shared_ptr<PEXOMainWebView> create(const platform::ui::Rect& frame = platform::ui::Rect());
  explicit PEXOMainWebView(const platform::ui::Rect& frame);

  std::weak_ptr<PEXOMainWebViewDelegate> mainWebViewDelegate;
  std::shared_ptr<PEXOLoginPlugin> loginPlugin;
  bool isLoadingPage() const { return isLoading_; }
  bool isLoadCache() const { return isLoadCache_; }
  bool viewLoaded() const { return viewLoaded_; }
  bool thirdLoginSucceeded() const { return thirdLoginSucceeded_; }
  const std::vector<WhiteListEntry>& navWhiteInfo() const { return navWhiteInfo_; }

  void cancelAllRequest();
  bool checkInWhiteList(const std::string& url) const;
  std::optional<std::string> titleForWhiteListURL(const std::string& url) const;
  void saveNavWhiteInfo(const platform::foundation::Value& list);
  void thirdLoginFailedWithCode(int64_t code);
  static PEXOErrorObject getThirdLoginFailErrorWithCode(int64_t code);

  // Loads for host applications.
  void loadLoginVerifyWithURLString(const std::string& url);
  // False (nothing loaded) for an empty token.
  bool loadAccountNormalizationURLWithKsuss_callback(
      const std::string& ksuss, std::function<void(std::shared_ptr<PEXOLoginModel>, std::optional<PEXOErrorObject>)> cb);
  bool loadAccountNormalizationURLWithKsuss_persistentKsuss_callback(
      const std::string& ksuss, bool persistent,
      std::function<void(std::shared_ptr<PEXOLoginModel>, std::optional<PEXOErrorObject>)> cb);
  bool loadModifyPasswordURLWithKsuss_persistentKsuss_callback(
      const std::string& ksuss, bool persistent,
      std::function<void(const platform::foundation::Value&, const platform::foundation::Value&)> cb);
  void loadWeiXinBindURLWithCode(const std::string& code);

  // PEXOWebViewDelegate (the bridge's notices).
  std::optional<bool> pexoWebView_shouldStartLoadWithRequest_navigationType(
      PEXOWebView&, const platform::network::URLRequest&, platform::ui::WebViewNavigationType) override;
  void pexoWebViewDidStartLoad(PEXOWebView&) override;
  void pexoWebViewDidFinishLoad(PEXOWebView&) override;
  void pexoWebView_didFailLoadWithError(PEXOWebView&, const platform::network::URLError&) override;

 protected:
  void parseFinishedPage() override;

 private:
  void readLoginVerifyResult();
  void readAccountNormalizationResult();
  std::string bodyText();
  bool isLoading_ = false, isLoadCache_ = false, viewLoaded_ = false, thirdLoginSucceeded_ = false;
  std::optional<int64_t> failedCode_;
  std::vector<WhiteListEntry> navWhiteInfo_;
};
