// The map's GL drawing surface: an EAGL view whose colour renderbuffer is
// backed by its layer, with a 16-bit depth buffer. The framebuffer is made
// when a context is set, rebuilt when the frame changes size and, by the
// frame code, when it is found without a size.
#pragma once

#include "platform/ui/gl/gl_view.h"

class _KestuMap_EAGLView : public platform::ui::EAGLView {
 public:
  explicit _KestuMap_EAGLView(const platform::ui::Rect& frame) : EAGLView(frame) {}

  const std::shared_ptr<platform::gl::GLContext>& glcontext() const { return context(); }
  bool bCreate() const { return isCreated(); }
  // Nothing when the frame is the current one; else applies it, and the
  // framebuffer follows the new size.
  void setFrame(const platform::ui::Rect& frame);
};

class KestuMapEAGLView : public _KestuMap_EAGLView {
 public:
  using _KestuMap_EAGLView::_KestuMap_EAGLView;
};
