/*
 * Keeps the one observer that turns engine message 2000 into notifications: GetInstance makes it,
 * Attach enters it in the message system and Update reposts what arrives.
 */
#include "map/engine/dev/src/app/map/search/KMSearchEngine.h"

#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"

namespace {
KMSearchEngine* g_instance = nullptr;  // main thread
}  // namespace

KMSearchEngine* KMSearchEngine::GetInstance() {
  if (!g_instance) g_instance = new KMSearchEngine;
  return g_instance;
}

int KMSearchEngine::Attach(KMSearchEngine* observer) {
  _kestu_vi::CVMsg::AttachMsgObserverAll(observer);
  return 1;
}

void KMSearchEngine::DestroyInstance() {
  if (!g_instance) return;
  // Detached before the delete, or the next message would be delivered to a freed object.
  _kestu_vi::CVMsg::DetachMsgObserver(g_instance);
  delete g_instance;
  // Without this Exists would stay true and GetInstance would return the freed observer.
  g_instance = nullptr;
}

bool KMSearchEngine::Exists() { return g_instance != nullptr; }

int KMSearchEngine::Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  if (msgId != 2000) return 0;
  const auto& center = KMKNotificationCenter::sharedInstance().defaultCenter();
  center->postNotificationName(kKMKNotificationSearchEngine, KMKBoxMessage(sender, msgId, wParam, lParam));
  // After a current-city answer every searcher reads its own city anew.
  if (wParam == 4 && lParam == 0) center->postNotificationName(kKMKCurrectCityChanged);
  return 1;
}
