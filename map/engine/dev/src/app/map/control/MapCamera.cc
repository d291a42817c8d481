/*
 * Builds the map's view transform and converts points between world and screen with it.
 * SetViewport and SetupMatrices derive the near distance, eye distance and pixel scale from the
 * view size; SetupMatrices also composes the model-view matrix from offset, overlook, rotation and
 * unit scale. The conversions go through Project and Unproject, which read the stored matrices, so
 * their answers belong to the last SetupMatrices call. BeginFrame and BeginScreenSpace load the
 * same eye distance and scale into GL's own matrix stack. The screen scale is one atomic value
 * shared by all cameras.
 */
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "platform/gl/version.h"

namespace _kestu_framework {

namespace {

// Horizontal field of view in radians, 20 degrees; kCot10 is the cotangent of half of it.
// SetViewport gets the near distance from tan((pi - fov) / 2) and SetupMatrices from kCot10, which
// is the same ratio, so the two constants must change together.
constexpr float kFov = 0.34906587f;
constexpr double kCot10 = 5.671284425966545;
std::atomic<float> g_screenScale{1.0f};

void Identity(float* m) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1;
}
void Translate(float* m, float x, float y, float z) {
  float t[16];
  Identity(t);
  // Elements 12 to 14 are the translation column in GL's column-major layout.
  t[12] = x;
  t[13] = y;
  t[14] = z;
  MatrixMultiply4(m, m, t);
}
void Scale(float* m, float s) {
  float t[16];
  Identity(t);
  t[0] = t[5] = t[10] = s;
  MatrixMultiply4(m, m, t);
}
void RotateX(float* m, float a) {
  float t[16];
  Identity(t);
  // Column-major: a positive angle turns +y towards +z.
  t[5] = t[10] = std::cos(a);
  t[6] = std::sin(a);
  t[9] = -std::sin(a);
  MatrixMultiply4(m, m, t);
}
void RotateZ(float* m, float a) {
  float t[16];
  Identity(t);
  t[0] = t[5] = std::cos(a);
  t[1] = std::sin(a);
  t[4] = -std::sin(a);
  MatrixMultiply4(m, m, t);
}
void Frustum(float* m, float l, float r, float b, float t, float n, float f) {
  std::memset(m, 0, sizeof(float) * 16);
  // Elements 8 and 9 stay zero, so this equals glFrustumf only for symmetric bounds (l = -r, b =
  // -t), which is how both callers use it.
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
}

}  // namespace

CMapCamera::CMapCamera() {
  Identity(m_fModelView);
  Identity(m_fProjection);
}

CMapCamera::~CMapCamera() = default;

void CMapCamera::SetScreenScale(float value) { g_screenScale.store(value); }
float CMapCamera::GetScreenScale() { return g_screenScale.load(); }

int CMapCamera::InitGLState() {
  m_nBufferObjects = 0;
  m_nProjection = 0;
  m_fFieldOfView = kFov;
  const float* c = ClearColor();
  glClearColor(c[0], c[1], c[2], c[3]);
  glEnable(GL_SCISSOR_TEST);
  glShadeModel(GL_SMOOTH);
  glFrontFace(GL_CW);
  m_nViewWidth = m_nViewHeight = 0;
  return 1;
}

void CMapCamera::SetViewport(int width, int height) {
  // The version text decides: "OpenGL ES-CM 1.1 Mesa 21.0.3" carries "1.0"
  // in its driver number, so only the API version is read.
  if (auto objects = platform::gl::hasBufferObjects(reinterpret_cast<const char*>(glGetString(GL_VERSION)))) {
    // A version text that gives no answer leaves the flag as it was.
    m_nBufferObjects = *objects ? 1 : 0;
    SetGLBufferObjectsFlag(m_nBufferObjects);
  }
  // Tested after the version, so a zero size still updates the buffer flag. With width 0 the near
  // distance would be 0, and the pixel scale divides by it.
  if (width == 0 || height == 0) return;
  m_nViewWidth = width;
  m_nViewHeight = height;
  float r = width / 2000.0f, t = height / 2000.0f;
  float n = r * std::tan((static_cast<float>(M_PI) - m_fFieldOfView) / 2);
  m_fNear = n;
  // For 1080 x 1920: r = 0.54, t = 0.96, n is about 3.06, the eye distance about 4022 and (n + t)
  // / n about 1.31. At that distance the frustum is about 1419 units wide, and 1419 / 1.31 is
  // 1080, so with a screen scale of 1 one scaled unit covers one pixel.
  m_fEyeDistance = (n + t) * 1000;
  m_fPixelScale = (n + t) / n * GetScreenScale();
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustumf(-r, r, -t, t, n, m_fFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScissor(0, 0, width, height);
  m_nViewport[0] = m_nViewport[1] = 0;
  m_nViewport[2] = width;
  m_nViewport[3] = height;
  Frustum(m_fProjection, -r, r, -t, t, n, m_fFar);
}

void CMapCamera::SetupMatrices(const float* offset, int width, int height, int projection, float overlook,
                               float rotation, float unitScale) {
  // Only projection 0 with an offset is handled; any other call leaves the matrices and the view
  // size untouched.
  if (projection != 0 || !offset) return;
  if (width != m_nViewWidth || height != m_nViewHeight) {
    m_nViewWidth = width;
    m_nViewHeight = height;
    // The scissor test is on: its box follows the view, or the frame's
    // clear and drawing stay inside the earlier size.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    m_nViewport[0] = m_nViewport[1] = 0;
    m_nViewport[2] = width;
    m_nViewport[3] = height;
  }
  m_fFieldOfView = kFov;
  float r = width / 2000.0f, t = height / 2000.0f;
  float n = static_cast<float>(r * kCot10);
  float f = 32767;
  m_fFar = f;
  float d = (n + t) * 1000;
  float k = (n + t) / n * GetScreenScale();
  m_fEyeDistance = d;
  m_fPixelScale = k;
  float m[16];
  Identity(m);
  // The first three steps repeat the GL calls below in the same order; overlook, rotation and unit
  // scale go into this matrix only. The order matters: the offset is applied outside the
  // rotations, so it moves the picture along the screen axes whatever the map's rotation.
  Translate(m, 0, 0, -d);
  Scale(m, k);
  Translate(m, offset[0], offset[1], 0);
  RotateX(m, static_cast<float>(overlook * M_PI / 180));
  RotateZ(m, static_cast<float>(rotation * M_PI / 180));
  Scale(m, unitScale);
  if (m_nProjection != 0 || m_fNear != n) {
    m_nProjection = 0;
    m_fNear = n;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumf(-r, r, -t, t, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -d);
    glScalef(k, k, k);
    glTranslatef(offset[0], offset[1], 0);
    Frustum(m_fProjection, -r, r, -t, t, n, f);
  }
  std::memcpy(m_fModelView, m, sizeof m);
}

const float* CMapCamera::ClearColor() {
  static const float kClear[4] = {0.96f, 0.95f, 0.94f, 1.0f};
  return kClear;
}

int CMapCamera::BeginFrame(void* context) {
  if (!context) return -1;
  const float* c = ClearColor();
  glClearColor(c[0], c[1], c[2], c[3]);
  platform::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Relies on GL_MODELVIEW being the current matrix mode, as SetViewport and SetupMatrices leave
  // it, and on an eye distance and scale computed before the frame.
  glLoadIdentity();
  if (m_nProjection == 0) {
    glTranslatef(0, 0, -m_fEyeDistance);
    glScalef(m_fPixelScale, m_fPixelScale, m_fPixelScale);
  }
  return -1;
}

// Leaves one matrix pushed, which the caller has to pop. Dividing the screen scale out again
// leaves (n + t) / n, so one unit is one pixel with the origin at the view's centre, as long as
// the screen scale has not changed since m_fPixelScale was computed.
void CMapCamera::BeginScreenSpace() {
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -m_fEyeDistance);
  float s = m_fPixelScale / GetScreenScale();
  glScalef(s, s, s);
}

// GL window coordinates grow upwards while screen points grow downwards, hence the flip: in a view
// 1920 high, wy = 1900 becomes sy = 20. On failure the outputs are not written.
int CMapCamera::Project(float x, float y, float z, float* sx, float* sy) const {
  float wx, wy, wz;
  if (!ProjectPoint(m_fModelView, m_fProjection, m_nViewport, &wx, &wy, &wz, x, y, z)) return 0;
  *sx = wx;
  *sy = static_cast<float>(m_nViewHeight) - wy;
  return 1;
}

// Applies the inverse flip before unprojecting: y = 20 in a view 1920 high is passed on as 1900.
int CMapCamera::Unproject(int x, int y, float* wx, float* wy, float* wz) const {
  return UnprojectPoint(m_fModelView, m_fProjection, m_nViewport, wx, wy, wz, static_cast<float>(x),
                        static_cast<float>(m_nViewHeight - y));
}

int CMapCamera::WorldToScreen(int x, int y, int z, float* sx, float* sy) const {
  if (!sx || !sy) return 0;
  return Project(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), sx, sy);
}

// Truncates towards zero instead of rounding: 12.9 gives 12 and -0.5 gives 0.
int CMapCamera::WorldToScreenInt(int x, int y, int z, int* sx, int* sy) const {
  float fx, fy;
  if (!sx || !sy || !Project(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), &fx, &fy)) return 0;
  *sx = static_cast<int>(fx);
  *sy = static_cast<int>(fy);
  return 1;
}

int CMapCamera::WorldToScreenF(float x, float y, float z, float* sx, float* sy) const {
  if (!sx || !sy) return 0;
  return Project(x, y, z, sx, sy);
}

namespace {

// Projects (x, y, z) triples minus the centre into packed screen points.
template <class T, class Project>
int ProjectArray(int64_t* out, const T* in, int count, const double* c, Project project) {
  // An empty array succeeds before the pointers are looked at, so null is accepted with count 0.
  if (count < 1) return 1;
  if (!out || !in || !c) return 0;
  for (int i = 0; i < count; ++i) {
    float sx, sy;
    // The centre is subtracted in double and only the small difference becomes float. For
    // 100000001 and a centre of 100000000 this gives 1; as floats both would round to 100000000
    // and give 0. A point that fails ends the loop with the earlier points already written.
    if (!project(static_cast<float>(in[3 * i] - c[0]), static_cast<float>(in[3 * i + 1] - c[1]),
                 static_cast<float>(in[3 * i + 2] - c[2]), &sx, &sy))
      return 0;
    out[i] = _kestu_vi::VPackPoint(static_cast<int>(sx), static_cast<int>(sy));
  }
  return 1;
}

// Unprojects packed screen points and adds the centre.
template <class T, class Unproject>
int UnprojectArray(T* out, const int64_t* in, int count, const double* c, Unproject unproject) {
  if (count < 1) return 1;
  if (!out || !in || !c) return 0;
  for (int i = 0; i < count; ++i) {
    float fx, fy, fz;
    if (!unproject(_kestu_vi::VPackedX(in[i]), _kestu_vi::VPackedY(in[i]), &fx, &fy, &fz)) return 0;
    // The sum is formed in double, then cut to T: the int variant drops the fraction.
    out[3 * i] = static_cast<T>(fx + c[0]);
    out[3 * i + 1] = static_cast<T>(fy + c[1]);
    out[3 * i + 2] = static_cast<T>(fz + c[2]);
  }
  return 1;
}

}  // namespace

int CMapCamera::WorldToScreenArrayI(int64_t* out, const int* in, int count, const double* c) const {
  return ProjectArray(out, in, count, c,
                      [this](float x, float y, float z, float* sx, float* sy) { return Project(x, y, z, sx, sy); });
}

int CMapCamera::WorldToScreenArrayF(int64_t* out, const float* in, int count, const double* c) const {
  return ProjectArray(out, in, count, c,
                      [this](float x, float y, float z, float* sx, float* sy) { return Project(x, y, z, sx, sy); });
}

// No centre is added here, unlike in the array variants: the result is relative to the origin of
// the model-view matrix. The unprojected z is dropped.
int CMapCamera::ScreenToWorld(int x, int y, double* wx, double* wy) const {
  float fx, fy, fz;
  if (!wx || !wy || !Unproject(x, y, &fx, &fy, &fz)) return 0;
  *wx = fx;
  *wy = fy;
  return 1;
}

int CMapCamera::ScreenToWorldArray(int* out, const int64_t* in, int count, const double* c) const {
  return UnprojectArray(out, in, count, c,
                        [this](int x, int y, float* wx, float* wy, float* wz) { return Unproject(x, y, wx, wy, wz); });
}

int CMapCamera::ScreenToWorldArrayD(double* out, const int64_t* in, int count, const double* c) const {
  return UnprojectArray(out, in, count, c,
                        [this](int x, int y, float* wx, float* wy, float* wz) { return Unproject(x, y, wx, wy, wz); });
}

float CMapCamera::GetOverlookScale(const float* point, float overlook) const {
  // Without tilt, point or computed eye distance the scale is neutral.
  if (std::fabs(overlook) < 1e-5f || !point || m_fEyeDistance == 0) return 1.0f;
  // Rows at half height give 1. With an eye distance of 4000, a height of 1920 and an overlook of
  // -45, row 0 gives (4000 - 1920) / 4000 = 0.52 and row 1920 gives 1.48.
  float half = static_cast<float>(m_nViewHeight / 2);
  return (m_fEyeDistance + 2 * (point[1] - half) * std::tan(-overlook * static_cast<float>(M_PI) / 180)) /
         m_fEyeDistance;
}

float CMapCamera::GetOverlookScaleFromStatus(const int* point, float overlook) const {
  if (!point) return 1.0f;
  float p[2] = {static_cast<float>(point[0]), static_cast<float>(point[1])};
  return GetOverlookScale(p, overlook);
}

}  // namespace _kestu_framework
