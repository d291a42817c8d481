/*
 * Keeps one process-wide pointer to the first responder and hands touches up the responder chain.
 * A handover asks the newcomer, then the holder, and only then moves the pointer and calls the
 * newcomer's hook. The touch defaults climb through nextResponder until an override keeps the
 * touches or the chain ends.
 */
#include "platform/ui/responder.h"

#include "platform/ui/view.h"

namespace platform::ui {

namespace {
Responder* g_first = nullptr;
}

Point Touch::locationInView(const View* v) const {
  if (!v) return locationInWindow;
  return v->convertPoint_fromView(locationInWindow, nullptr);
}

Point Touch::previousLocationInView(const View* v) const {
  if (!v) return previousLocationInWindow;
  return v->convertPoint_fromView(previousLocationInWindow, nullptr);
}

Responder::~Responder() {
  // The pointer owns nothing, so it must not outlive its target. didResignFirstResponder is not
  // called on this path.
  if (g_first == this) g_first = nullptr;
}

Responder* Responder::currentFirstResponder() { return g_first; }

bool Responder::isFirstResponder() const { return g_first == this; }

bool Responder::becomeFirstResponder() {
  if (g_first == this) return true;
  if (!canBecomeFirstResponder()) return false;
  // A refusal here leaves g_first as it was.
  if (g_first && !g_first->resignFirstResponder()) return false;
  g_first = this;
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  // Resigning without holding the role counts as success and calls no hook.
  if (g_first != this) return true;
  if (!canResignFirstResponder()) return false;
  g_first = nullptr;
  didResignFirstResponder();
  return true;
}

void Responder::touchesBegan_withEvent(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesBegan_withEvent(t, e);
}
void Responder::touchesMoved_withEvent(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesMoved_withEvent(t, e);
}
void Responder::touchesEnded_withEvent(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesEnded_withEvent(t, e);
}
void Responder::touchesCancelled_withEvent(const TouchSet& t, const Event& e) {
  if (auto* n = nextResponder()) n->touchesCancelled_withEvent(t, e);
}

}  // namespace platform::ui
