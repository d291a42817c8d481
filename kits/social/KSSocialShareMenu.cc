// The share menu's entry: requests go to the installed menu, or are recorded.
#include "kits/social/KSSocialShareSDK_Internal.h"

namespace {
// A static inside the function is created on first use, so callers don't depend on the order in
// which files are initialised. The reference lets the setter replace it.
std::function<void(const KSSocialShareSDK_Internal::ShareMenuRequest&)>& presenter() {
  static std::function<void(const KSSocialShareSDK_Internal::ShareMenuRequest&)> p;
  return p;
}
std::vector<KSSocialShareSDK_Internal::ShareMenuRequest>& recorded() {
  static std::vector<KSSocialShareSDK_Internal::ShareMenuRequest> r;
  return r;
}
}  // namespace

void KSSocialShareSDK_Internal::
    showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
        std::shared_ptr<KSSocialShareContent> content, const std::vector<std::string>& platforms, bool hideMultiShare,
        unsigned orientations, bool statusBarHidden, const std::shared_ptr<platform::ui::View>& targetViewForPad,
        std::weak_ptr<KSSocialUIDelegate> uiDelegate, ShareResult result) {
  ShareMenuRequest request{std::move(content), platforms,        hideMultiShare, orientations, statusBarHidden,
                           targetViewForPad,   std::move(uiDelegate), std::move(result)};
  // An empty function counts as no presenter. A request goes to the presenter or to the list, not
  // both, and installing a presenter later does not replay what was recorded.
  if (presenter())
    presenter()(request);
  else
    recorded().push_back(std::move(request));
}

void KSSocialShareSDK_Internal::setShareMenuPresenter(std::function<void(const ShareMenuRequest&)> p) {
  presenter() = std::move(p);
}

// Returns a copy of the list, so clearing the records afterwards leaves the caller's list intact.
std::vector<KSSocialShareSDK_Internal::ShareMenuRequest> KSSocialShareSDK_Internal::recordedShareMenus() {
  return recorded();
}

void KSSocialShareSDK_Internal::clearRecordedShareMenus() { recorded().clear(); }
