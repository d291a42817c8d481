#include "map/sdk/src/view/KestuMapEAGLView.h"

void _KestuMap_EAGLView::setFrame(const platform::ui::Rect& frame) {
  if (frame == this->frame()) return;
  View::setFrame(frame);
  // A change of size rebuilt the framebuffer with the layer; a move alone
  // keeps it.
  if (isCreated() && (framebufferWidth() == 0 || framebufferHeight() == 0)) createFramebuffer();
}
