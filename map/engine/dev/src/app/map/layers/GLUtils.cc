/*
 * Supplies the layers with 4x4 matrix arithmetic, projection to and from the window, texture
 * creation, textured fan drawing and the link to the text renderer. Matrices are column-major as
 * in OpenGL, with element (r, c) at r + 4c. The texture makers share one path: clear the name,
 * bind a new one, set filters, upload. They and the drawing calls need a current context and leave
 * their texture bound. Text calls go through two function pointers set by SetTextBridge and answer
 * 0 until it has been called.
 */
#include "map/engine/dev/src/app/map/layers/GLUtils.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "platform/gl/mipmap.h"

namespace _kestu_framework {

void MatrixMultiply4(float* out, const float* a, const float* b) {
  if (!out || !a || !b) return;
  // Collected in a local array, so out may be the same matrix as a or b. The product applies b
  // first and then a.
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[row + 4 * k] * b[k + 4 * c];
      r[row + 4 * c] = s;
    }
  std::memcpy(out, r, sizeof r);
}

void MatrixVectorMultiply4(float* out, const float* m, const float* v) {
  if (!out || !m || !v) return;
  float r[4];
  for (int row = 0; row < 4; ++row)
    r[row] = m[row] * v[0] + m[row + 4] * v[1] + m[row + 8] * v[2] + m[row + 12] * v[3];
  std::memcpy(out, r, sizeof r);
}

// Gauss-Jordan elimination on the matrix with the identity beside it, in double precision. The
// result is written only at the end, so a singular matrix gives 0 with inverse untouched, and both
// arguments may be the same array.
int MatrixInvert4(const float* m, float* inverse) {
  if (!m || !inverse) return 0;
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r + 4 * c] : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    // The largest remaining value of the column becomes the pivot. This keeps rounding errors
    // small and gets past a zero on the diagonal of an invertible matrix.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0.0) return 0;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    double p = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inverse[r + 4 * c] = static_cast<float>(a[r][c + 4]);
  return 1;
}

// Window coordinates and a depth of 0..1 for a point. The outputs are written even when the depth
// is out of range and the result is 0; only null arguments or a point in the eye plane leave them
// alone.
int ProjectPoint(const float* mv, const float* proj, const int* vp, float* wx, float* wy, float* wz, float x,
                 float y, float z) {
  if (!mv || !proj || !vp || !wx || !wy || !wz) return 0;
  float p[4] = {x, y, z, 1}, e[4], c[4];
  MatrixVectorMultiply4(e, mv, p);
  if (e[2] == 0.0f) return 0;
  MatrixVectorMultiply4(c, proj, e);
  // Takes the clip w from the eye z instead of c[3], which fits a perspective matrix whose last
  // row is 0, 0, -1, 0 but not an orthographic one.
  float w = -e[2];
  // These run from -1 to 1 across the viewport: with a viewport 800 wide starting at 0, nx = 0.5
  // lands at 800 x 0.75 = 600.
  float nx = c[0] / w, ny = c[1] / w, nz = c[2] / w;
  *wx = static_cast<float>(vp[0] + vp[2] * (nx * 0.5f + 0.5f));
  *wy = static_cast<float>(vp[1] + vp[3] * (ny * 0.5f + 0.5f));
  *wz = (nz + 1.0f) * 0.5f;
  return *wz >= 0.0f && *wz <= 1.0f ? 1 : 0;
}

// Finds where the line of sight through a window position meets the plane z = 0 of the model
// space, so no depth is needed as input.
int UnprojectPoint(const float* mv, const float* proj, const int* vp, float* x, float* y, float* z, float wx,
                   float wy) {
  if (!mv || !proj || !vp || !x || !y || !z || vp[2] == 0 || vp[3] == 0) return 0;
  float combined[16], inv[16];
  MatrixMultiply4(combined, proj, mv);
  if (!MatrixInvert4(combined, inv)) return 0;
  float nx = (wx - vp[0]) / vp[2] * 2 - 1;
  float ny = (wy - vp[1]) / vp[3] * 2 - 1;
  // inverse(r, c) at r + 4c
  if (std::fabs(inv[2 + 8]) < 1e-9) return 0;
  // Solves the z row of inv * n = 0 for nz. A coefficient near 0, refused above, means depth does
  // not move the point's z, so no single crossing exists.
  float nz = -(inv[2 + 12] + inv[2] * nx + inv[2 + 4] * ny) / inv[2 + 8];
  float n[4] = {nx, ny, nz, 1}, q[4];
  MatrixVectorMultiply4(q, inv, n);
  if (q[3] == 0.0f) return 0;
  *x = q[0] / q[3];
  *y = q[1] / q[3];
  *z = q[2] / q[3];
  return 1;
}

namespace {

// Generates and binds a name; 0 (name 0) when GL reports an error.
GLuint BindNewTexture(GLuint* name) {
  glGenTextures(1, name);
  glBindTexture(GL_TEXTURE_2D, *name);
  if (glGetError() != GL_NO_ERROR) {
    if (*name) glDeleteTextures(1, name);
    *name = 0;
  }
  return *name;
}

// Acts on the texture bound at the moment. The minification filter has to be set because GL's
// default expects mipmaps, and a texture with level 0 alone would not be complete.
void LinearClamp(GLenum minFilter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool BitmapFormat(int bpp, GLenum* format, GLenum* type, int* bytes) {
  switch (bpp) {
    case 16: *format = GL_RGB; *type = GL_UNSIGNED_SHORT_5_6_5; *bytes = 2; return true;
    case 24: *format = GL_RGB; *type = GL_UNSIGNED_BYTE; *bytes = 3; return true;
    case 32: *format = GL_RGBA; *type = GL_UNSIGNED_BYTE; *bytes = 4; return true;
    default: return false;
  }
}

std::atomic<int> g_bufferObjects{0};
std::atomic<VTextTextureFn> g_textTexture{nullptr};
std::atomic<VMeasureTextFn> g_measureText{nullptr};

// Box-filters src (sw x sh) into dst (dw x dh, each side half or 1).
void HalveLevel(const unsigned char* src, int sw, int sh, unsigned char* dst, int dw, int dh, int bytes) {
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      // Clamping repeats the last texel where a side is already 1, so a 4 x 1 level still averages
      // four values, each of them taken twice.
      int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
      int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
      unsigned char* d = dst + (static_cast<size_t>(y) * dw + x) * bytes;
      if (bytes == 2) {  // 565: no channel averaging, take the first texel
        std::memcpy(d, src + (static_cast<size_t>(y0) * sw + x0) * 2, 2);
        continue;
      }
      for (int c = 0; c < bytes; ++c) {
        int s = src[(static_cast<size_t>(y0) * sw + x0) * bytes + c] + src[(static_cast<size_t>(y0) * sw + x1) * bytes + c] +
                src[(static_cast<size_t>(y1) * sw + x0) * bytes + c] + src[(static_cast<size_t>(y1) * sw + x1) * bytes + c];
        // The added 2 rounds to nearest: a sum of 7 gives 9 / 4 = 2 instead of 1.
        d[c] = static_cast<unsigned char>((s + 2) / 4);
      }
    }
}

}  // namespace

GLuint CreateTextureRGBA(GLuint* name, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* pixels) {
  if (!name) return 0;
  *name = 0;
  if (!pixels || !BindNewTexture(name)) return 0;
  LinearClamp(GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, pixels);
  return *name;
}

GLuint CreateTextureMipmapped(GLuint* name, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                              GLenum type, const void* pixels) {
  if (!name) return 0;
  *name = 0;
  if (!pixels || !BindNewTexture(name)) return 0;
  LinearClamp(GL_LINEAR_MIPMAP_LINEAR);
  // Must come before the upload, because GL builds the smaller levels when level 0 is specified.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, pixels);
  return *name;
}

GLuint CreateTextureFromBitmap(GLuint* name, int width, int height, int bpp, const void* pixels) {
  if (!name) return 0;
  *name = 0;
  if (!pixels || !BindNewTexture(name)) return 0;
  LinearClamp(GL_LINEAR);
  GLenum format, type;
  int bytes;
  if (BitmapFormat(bpp, &format, &type, &bytes))
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type, pixels);
  return *name;
}

// The picture holds its own mipmaps: level 0 fills the upper half, and the smaller levels follow
// below, each at the left edge of full-width rows. A 64 x 128 picture gives level 0 from rows 0 to
// 63, a 32 x 32 level from row 64 and a 16 x 16 level from row 96.
GLuint CreateTexturePadded(GLuint* name, int width, int height, int bpp, const void* pixels) {
  if (!name) return 0;
  *name = 0;
  if (!pixels || width < 1 || height < 2 || !BindNewTexture(name)) return 0;
  LinearClamp(GL_LINEAR_MIPMAP_LINEAR);
  GLenum format, type;
  int bytes;
  if (!BitmapFormat(bpp, &format, &type, &bytes)) return *name;
  const auto* src = static_cast<const unsigned char*>(pixels);
  std::vector<platform::gl::MipLevelSize> chain = platform::gl::mipChain(width, height / 2);
  std::vector<unsigned char> prev, cur;
  int prevW = 0, prevH = 0;
  int row = 0;  // first source row of the level
  for (size_t level = 0; level < chain.size(); ++level) {
    int lw = chain[level].width, lh = chain[level].height;
    int ownW = width >> level, ownH = height >> (level + 1);
    cur.assign(static_cast<size_t>(lw) * lh * bytes, 0);
    // A level is copied from the picture only if its stored size is the one the chain asks for and
    // its rows lie inside the picture. Otherwise, as when the stored height has shrunk to 0, it is
    // filtered from the level before.
    if (ownW == lw && ownH == lh && row + lh <= height) {
      for (int y = 0; y < lh; ++y)
        std::memcpy(&cur[static_cast<size_t>(y) * lw * bytes], src + (static_cast<size_t>(row + y) * width) * bytes,
                    static_cast<size_t>(lw) * bytes);
    } else {
      HalveLevel(prev.data(), prevW, prevH, cur.data(), lw, lh, bytes);
    }
    // Advances by the stored height, not the chain's, to stay in step with the picture's layout.
    row += ownH;
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(format), lw, lh, 0, format, type,
                 cur.data());
    prev.swap(cur);
    prevW = lw;
    prevH = lh;
  }
  return *name;
}

// Zeroes the caller's name, so a second call does nothing.
void DeleteTexture(GLuint* name) {
  if (!name) return;
  if (*name) glDeleteTextures(1, name);
  *name = 0;
}

void DrawTexturedQuad(float alpha, GLuint texture, const float* vertices, const float* texCoords, int count) {
  if (!texture || !vertices || !texCoords || count <= 0) return;
  BeginTexturedFans(alpha, texture);
  DrawTexturedFan(vertices, texCoords, count);
  EndTexturedFans(alpha);
}

// Opens a run of fans that share one texture, so state is set once for many DrawTexturedFan calls.
// EndTexturedFans must get the same alpha, since it puts the colour back to white only when alpha
// is not 1. Depth testing stays off after the run.
void BeginTexturedFans(float alpha, GLuint texture) {
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (alpha != 1.0f) glColor4f(1, 1, 1, alpha);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Takes tightly packed arrays, three floats a vertex and two a texture coordinate, with count in
// vertices. The client arrays and texture must already be set by BeginTexturedFans.
void DrawTexturedFan(const float* vertices, const float* texCoords, int count) {
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  platform::gl::DrawArrays(GL_TRIANGLE_FAN, 0, count);
}

void EndTexturedFans(float alpha) {
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  if (alpha != 1.0f) glColor4f(1, 1, 1, 1);
  glDisable(GL_TEXTURE_2D);
}

void SetGLBufferObjectsFlag(int on) { g_bufferObjects.store(on ? 1 : 0); }
int GetGLBufferObjectsFlag() { return g_bufferObjects.load(); }

void SetTextBridge(VTextTextureFn texture, VMeasureTextFn measure) {
  g_textTexture.store(texture);
  g_measureText.store(measure);
}

uint32_t CreateTextTexture(uint32_t* textureId, const unsigned short* text, uint32_t fontSize, uint32_t fontSize2,
                           uint32_t* width, uint32_t* height, uint32_t* textureWidth, uint32_t* textureHeight,
                           uint32_t textColor, uint32_t haloColor, uint32_t backgroundColor, uint32_t haloWidth) {
  VTextTextureFn fn = g_textTexture.load();
  if (!fn) return 0;
  return fn(textureId, text, fontSize, fontSize2, width, height, textureWidth, textureHeight, textColor, haloColor,
            backgroundColor, haloWidth);
}

// Measures at the scaled font size and divides the results back, so widths match the text as drawn
// on screen. Size 12 at scale 2 is measured at 24, and a value of 30 is returned as 15. The array
// needs one entry for each character.
int MeasureTextScaled(const unsigned short* text, uint32_t fontSize, uint16_t* widths, float scale) {
  VMeasureTextFn fn = g_measureText.load();
  if (!fn || scale <= 0) return 0;
  int r = fn(text, static_cast<uint32_t>(fontSize * scale), widths);
  if (r && text && widths) {
    int n = vi_wcslen(text);
    for (int i = 0; i < n; ++i) widths[i] = static_cast<uint16_t>(widths[i] / scale);
  }
  return r;
}

// Truncates: size 13 at scale 1.5 gives 19.5 and so 19. CreateTextureFromStyle draws its labels at
// this size.
uint32_t LabelPixelSize(uint32_t fontSize) {
  return static_cast<uint32_t>(CMapCamera::GetScreenScale() * static_cast<float>(fontSize));
}

}  // namespace _kestu_framework
