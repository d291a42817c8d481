// A map control's camera: turns a map status into GL state (a 20-degree
// frustum, the map plane at the eye distance scaled so that one plane unit
// is one pixel, then overlook, rotation and the level's zoom) and projects
// map points to the screen and back (screen y grows downward). Runs on the
// thread that owns the GL context.
#pragma once

#include <cstdint>

#include "platform/gl/gl.h"

namespace _kestu_framework {

class CMapCamera {
 public:
  CMapCamera();
  ~CMapCamera();

  int InitGLState();
  void SetViewport(int width, int height);
  void SetupMatrices(const float* offset, int width, int height, int projection, float overlook, float rotation,
                     float unitScale);
  // Clears the frame (colour and depth) to ClearColor() when handed the
  // context drawn into and sets up the model-view matrix.
  int BeginFrame(void* context);
  // The colour every frame is cleared to: (0.96, 0.95, 0.94, 1).
  static const float* ClearColor();
  void BeginScreenSpace();
  int HasBufferObjects() const { return m_nBufferObjects; }

  int WorldToScreen(int x, int y, int z, float* sx, float* sy) const;
  int WorldToScreenInt(int x, int y, int z, int* sx, int* sy) const;
  int WorldToScreenF(float x, float y, float z, float* sx, float* sy) const;
  // in: (x, y, z) triples; centre subtracted first; out: packed points.
  int WorldToScreenArrayI(int64_t* out, const int* in, int count, const double* centre) const;
  int WorldToScreenArrayF(int64_t* out, const float* in, int count, const double* centre) const;
  // Relative to the centre.
  int ScreenToWorld(int x, int y, double* wx, double* wy) const;
  // in: packed screen points; out: (x, y, z) triples plus the centre.
  int ScreenToWorldArray(int* out, const int64_t* in, int count, const double* centre) const;
  int ScreenToWorldArrayD(double* out, const int64_t* in, int count, const double* centre) const;

  float GetOverlookScale(const float* point, float overlook) const;
  float GetOverlookScaleFromStatus(const int* point, float overlook) const;
  float GetFovScale() const { return m_fPixelScale; }
  float GetEyeDistance() const { return m_fEyeDistance; }
  const float* GetModelView() const { return m_fModelView; }
  const float* GetProjection() const { return m_fProjection; }
  const int* GetViewport() const { return m_nViewport; }
  int GetViewWidth() const { return m_nViewWidth; }
  int GetViewHeight() const { return m_nViewHeight; }

  static void SetScreenScale(float value);
  static float GetScreenScale();

 private:
  int Project(float x, float y, float z, float* sx, float* sy) const;
  int Unproject(int x, int y, float* wx, float* wy, float* wz) const;

  int m_nViewport[4] = {};
  float m_fModelView[16] = {};
  float m_fProjection[16] = {};
  float m_fFar = 32767;
  float m_fEyeDistance = 0;
  float m_fPixelScale = 0;
  int m_nProjection = 0;
  float m_fFieldOfView = 0.34906587f;
  float m_fNear = 0;
  int m_nViewWidth = 0;
  int m_nViewHeight = 0;
  int m_nBufferObjects = 0;
};

}  // namespace _kestu_framework
