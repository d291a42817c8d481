/*
 * Counts the start calls and, on the first one, loads the tables, starts messaging and creates the
 * thread controls, in that order. A failing step ends the sequence, but the count has risen by
 * then, so later calls return without another attempt.
 */
#include "map/engine/dev/inc/vi/vos/VOS.h"

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"

namespace {

struct BaseState {
  int count = 0;
  _kestu_vi::CVMutex lock;  // "vos_lock"
  BaseState() { lock.Create(reinterpret_cast<const unsigned short*>(u"vos_lock")); }
};

BaseState& State() {
  static BaseState* s = new BaseState();  // lives for the process
  return *s;
}

}  // namespace

void VOSGlobalInit() {
  BaseState& s = State();
  _kestu_vi::CVMutexLock guard(s.lock);
  if (++s.count != 1) return;
  if (!_kestu_vi::CVCMMap::LoadTables()) return;
  // The file layer needs no start.
  if (!_kestu_vi::CVMsg::InitMsg()) return;
  _kestu_vi::CVThreadControlMan::GetInstance();
}

int VOSGlobalInitCount() {
  BaseState& s = State();
  _kestu_vi::CVMutexLock guard(s.lock);
  return s.count;
}
