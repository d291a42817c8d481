/*
 * Delivers numbered messages to registered observers and, separately, notifies a list of
 * network-state observers. PostMessage packs its arguments into a tagVMsgParam and gives it to the
 * relay; DispatchMessage takes such a parameter block, calls the matching observers and frees it.
 * InitMsg has to run first, since until then the other CVMsg methods return zero or null. One lock
 * guards the registration table, and in places the same thread takes it again, so it has to be
 * re-entrant.
 */
#include "map/engine/dev/inc/vi/vos/VMsg.h"

#include <atomic>
#include <mutex>

#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/EnvPostMsg.h"
#include "platform/foundation/run_loop.h"

namespace _kestu_vi {
namespace {

struct Registration {
  CVMsgObserver* observer;
  unsigned int msgId;
};

struct MsgState {
  std::shared_ptr<EnvPostMsg> relay;
  CVMutex lock;  // "VMsgMutex"
  CVArray<Registration> table;
};

std::atomic<MsgState*> g_state{nullptr};
std::mutex g_initLock;

const char kModule[] = "vi/vos/vsi/VMsg";

int IndexOf(MsgState* s, CVMsgObserver* observer, unsigned int msgId) {
  for (int i = 0; i < s->table.GetSize(); ++i)
    if (s->table[i].observer == observer && s->table[i].msgId == msgId) return i;
  return -1;
}

}  // namespace

int CVMsg::InitMsg() {
  std::lock_guard<std::mutex> guard(g_initLock);
  if (g_state.load()) return 1;
  auto* s = new (std::nothrow) MsgState();  // lives for the process
  if (!s) return 0;
  s->lock.Create(reinterpret_cast<const unsigned short*>(u"VMsgMutex"));
  s->relay = EnvPostMsg::create();
  // Published last, so a thread that sees the pointer also finds the lock and the relay ready.
  g_state.store(s);
  return 1;
}

EnvPostMsg* CVMsg::GetRelay() {
  MsgState* s = g_state.load();
  return s ? s->relay.get() : nullptr;
}

int CVMsg::PostMessage(unsigned int msgId, unsigned int wParam, unsigned int lParam, void* data) {
  MsgState* s = g_state.load();
  if (!s) {
    VErrorLog(CVString("Error: not initialized"), kModule, __FILE__, __LINE__);
    return 0;
  }
  if (msgId <= kAllMessages) {
    VErrorLog(CVString("Error: invalid paramters"), kModule, __FILE__, __LINE__);
    return 0;
  }
  tagVMsgParam* param = VNEW(tagVMsgParam);
  if (!param) return 0;
  param->pData = data;
  param->wParam = wParam;
  return s->relay->PostMessage_arg1_arg2(msgId, param, static_cast<int>(lParam)) ? 1 : 0;
}

int CVMsg::AttachMsgObserver(unsigned int msgId, CVMsgObserver* observer) {
  MsgState* s = g_state.load();
  if (msgId <= kAllMessages || !observer || !s) return 0;
  CVMutexLock guard(s->lock);
  // An observer that already listens to all messages is refused a single id, since it would
  // otherwise be called twice for one message.
  if (IndexOf(s, observer, msgId) >= 0 || IndexOf(s, observer, kAllMessages) >= 0) return 0;
  s->table.Add(Registration{observer, msgId});
  return 1;
}

int CVMsg::AttachMsgObserverAll(CVMsgObserver* observer) {
  MsgState* s = g_state.load();
  if (!observer || !s) return 0;
  CVMutexLock guard(s->lock);
  // Drops the observer's single-id entries, which the entry for all messages covers, and keeps it
  // from being listed twice.
  DetachMsgObserver(observer);
  s->table.Add(Registration{observer, kAllMessages});
  return 1;
}

int CVMsg::DetachMsgObserver(CVMsgObserver* observer) {
  MsgState* s = g_state.load();
  if (!observer || !s) return 0;
  CVMutexLock guard(s->lock);
  int removed = 0;
  // Goes backwards so that a removal shifts only entries already looked at.
  for (int i = s->table.GetSize() - 1; i >= 0; --i) {
    if (s->table[i].observer == observer) {
      s->table.RemoveAt(i, 1);
      removed = 1;
    }
  }
  return removed;
}

int CVMsg::DetachMsgObserverId(unsigned int msgId, CVMsgObserver* observer) {
  MsgState* s = g_state.load();
  if (msgId <= kAllMessages || !observer || !s) return 0;
  CVMutexLock guard(s->lock);
  int i = IndexOf(s, observer, msgId);
  if (i < 0) return 0;
  s->table.RemoveAt(i, 1);
  return 1;
}

int CVMsg::GetRegistrationCount() {
  MsgState* s = g_state.load();
  if (!s) return 0;
  CVMutexLock guard(s->lock);
  return s->table.GetSize();
}

// Owns param and frees it on both paths, though not the data it points to. Returns 1 if at least
// one observer was called.
int CVMsg::DispatchMessage(unsigned int msgId, tagVMsgParam* param, unsigned int lParam) {
  MsgState* s = g_state.load();
  if (!s || msgId <= kAllMessages) {
    VDELETE(param);
    return 0;
  }
  void* data = param ? param->pData : nullptr;
  unsigned int wParam = param ? param->wParam : 0;
  int called = 0;
  {
    // Stays held during the Update calls: other threads wait to attach or detach, while an
    // observer may do so from its own Update.
    CVMutexLock guard(s->lock);
    // The registrations of this delivery; each is checked again before its
    // call, so an observer detached meanwhile is skipped.
    CVArray<Registration> round;
    round.Copy(s->table);
    for (int i = 0; i < round.GetSize(); ++i) {
      const Registration r = round[i];
      if (r.msgId != msgId && r.msgId != kAllMessages) continue;
      if (IndexOf(s, r.observer, r.msgId) < 0) continue;
      called = 1;
      // A non-zero result ends the delivery, so observers registered later do not get the message.
      if (r.observer->Update(data, msgId, wParam, lParam) != 0) break;
    }
  }
  VDELETE(param);
  return called;
}

// ---- Network-state observers.

CVNetStateObservable* CVNetStateObservable::GetInstance() {
  static CVNetStateObservable* instance = new CVNetStateObservable();  // lives for the process
  return instance;
}

CVNetStateObservable::~CVNetStateObservable() { RemoveAll(); }

void CVNetStateObservable::AddObserver(CVObserver* observer) {
  if (!observer) return;
  // New observers go in front, so Notify calls the latest first. An observer added twice is listed
  // twice and needs two removals.
  m_pHead = new Node{observer, m_pHead};
}

void CVNetStateObservable::RemoveObserver(CVObserver* observer) {
  // Walks the links rather than the nodes, so the head needs no case of its own.
  for (Node** link = &m_pHead; *link; link = &(*link)->next) {
    if ((*link)->observer == observer) {
      Node* gone = *link;
      *link = gone->next;
      delete gone;
      return;
    }
  }
}

void CVNetStateObservable::RemoveAll() {
  while (m_pHead) {
    Node* next = m_pHead->next;
    delete m_pHead;
    m_pHead = next;
  }
}

void CVNetStateObservable::Notify() {
  // A snapshot, so that an observer may remove itself (or others) while called.
  CVArray<CVObserver*> list;
  for (Node* n = m_pHead; n; n = n->next) list.Add(n->observer);
  for (int i = 0; i < list.GetSize(); ++i) {
    bool listed = false;
    // Compares addresses only, because the observer may be gone since the snapshot.
    for (Node* n = m_pHead; n && !listed; n = n->next) listed = n->observer == list[i];
    if (listed) list[i]->Update();
  }
}

}  // namespace _kestu_vi
