/*
 * Attaches itself to a fixed set of engine messages for its lifetime and reposts them, boxed, on
 * the kit's notification centre.
 */
#include "map/sdk/src/view/KMMapMsgObserver.h"

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

namespace {
// Attaching, detaching and the filter in Update share this list, so an id added here takes effect
// in all three.
constexpr unsigned kObserved[] = {39u, 65289u, 65299u, 41u, 999u};
}

KMMapMsgObserver::KMMapMsgObserver() {
  for (unsigned id : kObserved) _kestu_vi::CVMsg::AttachMsgObserver(id, this);
}

KMMapMsgObserver::~KMMapMsgObserver() {
  // Detaching keeps CVMsg from calling a destroyed observer.
  for (unsigned id : kObserved) _kestu_vi::CVMsg::DetachMsgObserverId(id, this);
}

int KMMapMsgObserver::Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  bool observed = false;
  for (unsigned id : kObserved) observed = observed || id == msgId;
  if (!observed) return 0;
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(
      kKMKEngineMessageNotification, KMKBoxMessage(sender, msgId, wParam, lParam));
  // 65289 goes on to the offline maps' observer as well.
  return msgId == 65289u ? 0 : 1;
}
