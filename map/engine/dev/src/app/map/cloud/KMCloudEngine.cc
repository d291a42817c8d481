/*
 * Bridges the engine's message queue to the notification centre and owns the cloud control.
 * GetInstance creates the observer and its control, Attach starts the flow of messages into
 * Update, and DestroyInstance ends it.
 */
#include "map/engine/dev/src/app/map/cloud/KMCloudEngine.h"

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudControl.h"
#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"

namespace {
KMCloudEngine* g_instance = nullptr;  // main thread
}  // namespace

KMCloudEngine* KMCloudEngine::GetInstance() {
  if (g_instance) return g_instance;
  g_instance = VNEW(KMCloudEngine);
  // A failed Init still leaves the instance in place with a null control, and later calls return
  // it without trying again.
  if (g_instance) g_instance->Init();
  return g_instance;
}

int KMCloudEngine::Attach(KMCloudEngine* observer) {
  _kestu_vi::CVMsg::AttachMsgObserverAll(observer);
  return 1;
}

void KMCloudEngine::DestroyInstance() {
  if (!g_instance) return;
  // Detached before deletion, so that no message is sent to a freed object.
  _kestu_vi::CVMsg::DetachMsgObserver(g_instance);
  VDELETE(g_instance);
  g_instance = nullptr;
}

KMCloudEngine::~KMCloudEngine() {
  if (m_pControl) m_pControl->Release();
  m_pControl = nullptr;
}

int KMCloudEngine::Init() {
  if (m_pControl) return 1;
  // A second observer of the process finds the name registered already.
  _kestu_vi::CVComRegistry::RegisterComponent(_kestu_vi::CVString(KESTU_CLOUD_INSTANCE),
                                              _kestu_framework::CreateCloudControlInstance);
  // The pointer travels as void*, so the cast holds only if it was stored as a CCloudInterface*;
  // CCloudControl has two bases whose addresses may differ.
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(_kestu_vi::CVString(KESTU_CLOUD_INSTANCE),
                                               _kestu_vi::CVString(KESTU_CLOUD_CONTROL), &p) == 0)
    m_pControl = static_cast<_kestu_framework::CCloudInterface*>(p);
  return m_pControl ? 1 : 0;
}

int KMCloudEngine::Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  if (msgId != _kestu_framework::kCloudMessage) return 0;
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(
      kKMKNotificationCloudSearchEngine, KMKBoxMessage(sender, msgId, wParam, lParam));
  return 1;
}
