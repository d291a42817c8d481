// The process's one observer of the search controls' engine message 2000: it
// reposts the message as "KMKNotificationSearchEngine" on the kit's
// notification centre, boxing {sender, 2000, wparam, lparam}, so that every
// searcher sees it and the one whose control sent it goes on; after a
// current-city answer (result type 4, no error) it also posts
// "KMKCurrectCityChanged" with no object. It answers
// "handled" for 2000 only, so later observers never see 2000 and every other
// message passes on. Made by the first searcher, destroyed with the last
// (Searcher). Main thread.
#pragma once

#include "map/engine/dev/inc/vi/vos/VMsg.h"

class KMSearchEngine : public _kestu_vi::CVMsgObserver {
 public:
  // The one observer, made on the first call.
  static KMSearchEngine* GetInstance();
  // Attaches the observer to every engine message, its earlier
  // registrations dropped first (so it is listed once, at the end). 1.
  static int Attach(KMSearchEngine* observer);
  // Detaches and destroys the observer; the next GetInstance makes another.
  static void DestroyInstance();
  // Whether the observer exists now (tests).
  static bool Exists();

  ~KMSearchEngine() override = default;
  // 2000: posts the notification (delivered at once) and answers 1; any
  // other message: 0, nothing posted.
  int Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) override;

 private:
  KMSearchEngine() = default;
};
