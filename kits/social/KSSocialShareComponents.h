// One share for one kind of platform: each component checks what its
// platform needs, then hands the work to a client application, the server,
// a kit screen, the pasteboard or back to the caller. KSSocialShareManager
// makes a fresh component by class name. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareContent.h"

class KSSocialShareInterface {
 public:
  virtual ~KSSocialShareInterface() = default;
  virtual void shareWithPlatform_content_result(const std::string& platform,
                                                const std::shared_ptr<KSSocialShareContent>& content,
                                                KSSocialResultBlock result) = 0;
  // `menu` is the menu screen that asked (closed or replaced by the component).
  virtual void shareForShareMenu_platform_content_result(const std::shared_ptr<KSSocialBaseViewController>& menu,
                                                         const std::string& platform,
                                                         const std::shared_ptr<KSSocialShareContent>& content,
                                                         KSSocialResultBlock result) = 0;
  virtual bool respondsToShareForEditView() const { return false; }
  virtual void shareForEditViewWithPlatform_content_result(const std::string& platform,
                                                           const std::shared_ptr<KSSocialShareContent>& content,
                                                           KSSocialResultBlock result) {}
};

class KSSocialShareManager {
 public:
  // "KSSocialShareComponent_" + the kind of the key; none when no such class.
  static std::shared_ptr<KSSocialShareInterface> getShareInstanceWithPlatformType(const std::string& platform);
  static std::string componentClassNameForPlatform(const std::string& platform);
};

// The notice "目前没有网络，无法分享" over the key window's root screen for 1.5 s.
void KSSocialShowNoNetworkNotice();
