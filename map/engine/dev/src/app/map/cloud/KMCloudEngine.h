// The process's one observer of the cloud control's engine message 0x20000:
// it reposts the message as "KMKNotificationCloudSearchEngine" on the kit's
// notification centre, boxing {sender, 0x20000, wparam, lparam}, and answers
// "handled" for it (every other message passes on). It owns the cloud
// control component, registered and created when the observer is made.
// Made by the cloud front end (CloudSearcher), destroyed with it. Main
// thread.
#pragma once

#include "map/engine/dev/inc/vi/vos/VMsg.h"

namespace _kestu_framework {
class CCloudInterface;
}

class KMCloudEngine : public _kestu_vi::CVMsgObserver {
 public:
  // The one observer, made (with its control) on the first call.
  static KMCloudEngine* GetInstance();
  // Attaches the observer to every engine message, its earlier
  // registrations dropped first. 1.
  static int Attach(KMCloudEngine* observer);
  // Detaches and destroys the observer (its control released); no message
  // reaches it afterwards. The next GetInstance makes another.
  static void DestroyInstance();

  ~KMCloudEngine() override;
  int Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) override;

  // 1 when the control is held; registers and creates it when it is not.
  int Init();
  // The cloud control, null when it could not be created.
  _kestu_framework::CCloudInterface* control() const { return m_pControl; }

  KMCloudEngine() = default;

 private:
  _kestu_framework::CCloudInterface* m_pControl = nullptr;  // one reference
};
