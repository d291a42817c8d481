// Engine messages of the map controls, reposted on the kit's notification
// centre as "kmk_basemap_engine_message" with the boxed message as object.
#pragma once

#include <memory>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

class KMMapMsgObserver : public _kestu_vi::CVMsgObserver {
 public:
  // Attached to 39, 65289, 65299, 41 and 999.
  KMMapMsgObserver();
  ~KMMapMsgObserver() override;
  // 0 for 65289, so that other observers still receive it; else 1.
  int Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) override;
};
