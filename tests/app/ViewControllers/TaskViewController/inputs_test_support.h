// A step page holding one answer component, opened on the peer.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/foundation/json.h"
#include "task_test_support.h"

namespace tasktest {

// Two snapshot pixels of nearly one colour: each of the three colour
// channels within 6 of the other's.
inline bool nearColour(uint32_t a, uint32_t b) {
  for (int shift : {24, 16, 8})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) return false;
  return true;
}

class InputTest : public ScreenTest {
 protected:
  // The component of a one-page task of the given view (as the service sends it).
  template <typename T>
  T* openCom(const std::string& viewJson) {
    auto info = std::make_shared<FQTaskInfo>();
    info->category = "IOS_STEP";
    info->serverId = 193;
    auto layout = platform::foundation::parseJson(R"({"app_version":1,"layout":{"pages":[{"views":[)" + viewJson +
                                                  "]}]}}")
                      .value;
    info->viewArray = FQView::buildArrayWithDic(layout).value_or(std::vector<std::shared_ptr<FQView>>{});
    infos_.push_back(info);
    auto screen = KQWTaskBaseStepViewController::buildView(info);
    nav_->pushViewController_animated(screen, false);
    uit::pump();
    auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(screen.get());
    page_ = pager ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
                  : nullptr;
    return page_ && !page_->comArray.empty() ? dynamic_cast<T*>(page_->comArray[0].get()) : nullptr;
  }
  // Waits until the page's presented picker has gone.
  bool pickerClosed() {
    return uit::pumpUntil([&] { return !page_->presentedViewController(); });
  }
  KQWStepContinousViewController* page_ = nullptr;
  std::vector<std::shared_ptr<FQTaskInfo>> infos_;
};

}  // namespace tasktest
