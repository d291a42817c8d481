// GL drawing helpers shared by the layers, their draw objects and the camera:
// 4 x 4 column-major matrices (element (r, c) at r + 4c), projection of
// points between object and window coordinates, texture creation for the
// engine's pixel layouts, a textured quad, and the label-text forwarders
// that reach the platform text bridge through an installed hook. Texture and
// drawing functions run on the thread whose GL context is current.
#pragma once

#include <cstdint>

#include "platform/gl/gl.h"

namespace _kestu_framework {

void MatrixMultiply4(float* out, const float* a, const float* b);
void MatrixVectorMultiply4(float* out, const float* m, const float* v);
// 1, or 0 when m is singular (or a pointer is null).
int MatrixInvert4(const float* m, float* inverse);
// 1 when the window depth lies in [0, 1]; 0 (nothing written) for eye z 0.
int ProjectPoint(const float* modelView, const float* projection, const int* viewport, float* wx, float* wy,
                 float* wz, float x, float y, float z);
// The point of the ground plane z = 0 under a window point; 1 when found.
int UnprojectPoint(const float* modelView, const float* projection, const int* viewport, float* x, float* y,
                   float* z, float wx, float wy);

GLuint CreateTextureRGBA(GLuint* name, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* pixels);
GLuint CreateTextureMipmapped(GLuint* name, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                              GLenum type, const void* pixels);
// 16 bits per pixel RGB 565, 24 RGB, 32 RGBA; other depths bind a name
// without an image.
GLuint CreateTextureFromBitmap(GLuint* name, int width, int height, int bitsPerPixel, const void* pixels);
// An image holding its own mip chain stacked vertically (level L is
// (w >> L) x (h >> (L + 1)), rows of w pixels); the texture is w x h/2 with
// every level of the full chain down to 1 x 1, levels the image lacks made
// by halving the one before.
GLuint CreateTexturePadded(GLuint* name, int width, int height, int bitsPerPixel, const void* pixels);
void DeleteTexture(GLuint* name);
// A triangle fan of `count` vertices (3 floats) with texture coordinates.
void DrawTexturedQuad(float alpha, GLuint texture, const float* vertices, const float* texCoords, int count);
// The same for several fans of one texture in a row (a text's glyphs): the
// texture, blending and arrays set once, each fan drawn, the state put back.
void BeginTexturedFans(float alpha, GLuint texture);
void DrawTexturedFan(const float* vertices, const float* texCoords, int count);
void EndTexturedFans(float alpha);

// The process-wide copy of the camera's buffer-objects flag.
void SetGLBufferObjectsFlag(int on);
int GetGLBufferObjectsFlag();

// Label texts, drawn by the platform text bridge once it installs itself.
typedef uint32_t (*VTextTextureFn)(uint32_t* textureId, const unsigned short* text, uint32_t fontSize,
                                   uint32_t fontSize2, uint32_t* width, uint32_t* height, uint32_t* textureWidth,
                                   uint32_t* textureHeight, uint32_t textColor, uint32_t haloColor,
                                   uint32_t backgroundColor, uint32_t haloWidth);
typedef int (*VMeasureTextFn)(const unsigned short* text, uint32_t fontSize, uint16_t* widths);
void SetTextBridge(VTextTextureFn texture, VMeasureTextFn measure);
// The bridge's answer; 0 without a bridge.
uint32_t CreateTextTexture(uint32_t* textureId, const unsigned short* text, uint32_t fontSize, uint32_t fontSize2,
                           uint32_t* width, uint32_t* height, uint32_t* textureWidth, uint32_t* textureHeight,
                           uint32_t textColor, uint32_t haloColor, uint32_t backgroundColor, uint32_t haloWidth);
// Widths of every prefix measured at fontSize x scale, given back in points.
int MeasureTextScaled(const unsigned short* text, uint32_t fontSize, uint16_t* widths, float scale);

// The bitmap pixel size of a style font size: the font size times the
// camera's screen scale, truncated. The layers' texture records keep the
// bitmap's sizes divided by that scale, so a point of font size is one unit.
uint32_t LabelPixelSize(uint32_t fontSize);

}  // namespace _kestu_framework
