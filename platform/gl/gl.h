// OpenGL ES 1.1 for the drawing code, and the few calls that go through the
// platform so that tests can see them.
//
// Drawing code includes this header instead of <GLES/gl.h> (and before any
// other GL header). The extension entry points of framebuffer objects
// (glGenFramebuffersOES ...), glGenerateMipmapOES, buffer mapping
// (glMapBufferOES ...) and glDiscardFramebufferEXT are declared here and
// provided by this library, which looks them up in EGL. Draw calls go
// through platform::gl::DrawArrays / DrawElements, which count draw calls and
// vertices on the current context (GLContext::frameStats) and check that the
// calling thread has a current context. Every other GL call is made directly.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>
#include <functional>

namespace platform::gl {

// Draw calls and vertices sent to one context during one frame.
struct FrameStats {
  uint64_t drawCalls = 0;
  uint64_t vertices = 0;
};

// glDrawArrays / glDrawElements, counted on the current context. When the
// calling thread has no current context the call is reported (see
// setThreadCheckHandler) and not made.
void DrawArrays(GLenum mode, GLint first, GLsizei count);
void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
// glClear with the same thread check (not counted as a draw call).
void Clear(GLbitfield mask);

// Answers true when GL may be called from this thread: a GLContext of this
// library is current on it and EGL agrees. Otherwise reports the call to the
// thread-check handler and answers false. `call` names the GL function.
bool checkThread(const char* call);

// Receives each failed thread check. The default handler writes the call to
// stderr and, in debug builds, aborts. Install an empty function to restore
// the default. Thread-safe; the handler runs on the offending thread.
using ThreadCheckHandler = std::function<void(const char* call)>;
void setThreadCheckHandler(ThreadCheckHandler handler);
// Failed thread checks since the process started.
uint64_t threadCheckFailures();

}  // namespace platform::gl
