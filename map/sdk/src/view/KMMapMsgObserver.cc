#include "map/sdk/src/view/KMMapMsgObserver.h"

#include "map/sdk/src/kit/KMKNotificationCenter.h"

KMMapMsgObserver::KMMapMsgObserver() {
  for (unsigned id : {39u, 65289u, 65299u, 41u, 999u}) _kestu_vi::CVMsg::AttachMsgObserver(id, this);
}

KMMapMsgObserver::~KMMapMsgObserver() { _kestu_vi::CVMsg::DetachMsgObserver(this); }

int KMMapMsgObserver::Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  auto boxed = std::make_shared<_MsgParam_t>(_MsgParam_t{sender, msgId, wParam, static_cast<int>(lParam)});
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(kKMKEngineMessageNotification, boxed);
  return msgId == 65289u ? 0 : 1;
}
