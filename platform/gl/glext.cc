// Extension entry points that libGLESv1_CM does not export: each is looked
// up in EGL on its first call. A missing one does nothing and answers 0.
#include <EGL/egl.h>

#include "platform/gl/gl.h"

namespace {

// The caller names the full function pointer type, since eglGetProcAddress returns one generic
// pointer type that must be cast before the call.
template <typename Fn>
Fn lookup(const char* name) {
  return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

}  // namespace

// Defines one entry point with C linkage, matching the prototypes of the GLES headers. `params`
// and `args` come with their own parentheses, so their inner commas do not split the macro's
// arguments: `name params` becomes the signature and `fn args` the call. Each expansion has its
// own static pointer, set once even when threads race on the first call, and a null result is kept
// as well. The cast of 0 fits all return types used below, including void.
#define FQ_GLEXT(ret, name, params, args)                      \
  extern "C" ret GL_APIENTRY name params {                     \
    using Fn = ret(GL_APIENTRY*) params;                       \
    static Fn fn = lookup<Fn>(#name);                          \
    return fn ? fn args : static_cast<ret>(0);                 \
  }

// Here a missing function answers 0, which is GL_FALSE. For glCheckFramebufferStatusOES the 0
// differs from GL_FRAMEBUFFER_COMPLETE_OES, so a caller that compares with that value sees an
// incomplete framebuffer.
FQ_GLEXT(GLboolean, glIsRenderbufferOES, (GLuint renderbuffer), (renderbuffer))
FQ_GLEXT(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer))
FQ_GLEXT(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))
FQ_GLEXT(void, glGenRenderbuffersOES, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))
FQ_GLEXT(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),
         (target, internalformat, width, height))
FQ_GLEXT(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint* params),
         (target, pname, params))
FQ_GLEXT(GLboolean, glIsFramebufferOES, (GLuint framebuffer), (framebuffer))
FQ_GLEXT(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer))
FQ_GLEXT(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))
FQ_GLEXT(void, glGenFramebuffersOES, (GLsizei n, GLuint* framebuffers), (n, framebuffers))
FQ_GLEXT(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target))
FQ_GLEXT(void, glFramebufferRenderbufferOES,
         (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),
         (target, attachment, renderbuffertarget, renderbuffer))
FQ_GLEXT(void, glFramebufferTexture2DOES,
         (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
         (target, attachment, textarget, texture, level))
FQ_GLEXT(void, glGetFramebufferAttachmentParameterivOES,
         (GLenum target, GLenum attachment, GLenum pname, GLint* params), (target, attachment, pname, params))
FQ_GLEXT(void, glGenerateMipmapOES, (GLenum target), (target))
FQ_GLEXT(void*, glMapBufferOES, (GLenum target, GLenum access), (target, access))
FQ_GLEXT(GLboolean, glUnmapBufferOES, (GLenum target), (target))
FQ_GLEXT(void, glGetBufferPointervOES, (GLenum target, GLenum pname, void** params), (target, pname, params))
FQ_GLEXT(void, glDiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments),
         (target, numAttachments, attachments))
