// Frames per second of a 1280 x 720 surface drawing 100,000 small triangles
// in 1,000 draw calls, from client arrays and from buffer objects. Run with
// LIBGL_ALWAYS_SOFTWARE=1 (llvmpipe), as the tests do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/surface.h"

namespace {

using namespace platform::gl;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCalls = 1000;
// Together 1000 × 100 = 100,000 triangles a frame.
constexpr int kTrianglesPerCall = 100;

// Triangles of about 12 pixels a side spread over the view, one batch per
// draw call; seeded so that every run draws the same picture.
std::vector<std::vector<GLfloat>> makeBatches() {
  std::mt19937 rng(20261221);
  // Corners lie up to 12 units from the centre on each axis, so triangles near the border can
  // reach outside the view.
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), d(-12, 12);
  std::vector<std::vector<GLfloat>> batches(kCalls);
  for (auto& b : batches) {
    // 100 triangles of 3 corners with 2 coordinates are 600 floats. batchBytes in frames() relies
    // on every batch having exactly this size.
    b.reserve(kTrianglesPerCall * 6);
    for (int t = 0; t < kTrianglesPerCall; ++t) {
      float cx = x(rng), cy = y(rng);
      for (int v = 0; v < 3; ++v) {
        b.push_back(cx + d(rng));
        b.push_back(cy + d(rng));
      }
    }
  }
  return batches;
}

enum class Source { kClientArrays, kBufferPerCall, kOneBuffer };

void frames(benchmark::State& state, Source source) {
  const bool bufferObjects = source != Source::kClientArrays;
  // The final 0 keeps a value already set by the caller. It comes before the context is created,
  // as the GL library reads it while choosing its driver.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  auto ctx = GLContext::create(kGLRenderingAPIOpenGLES1);
  if (!ctx) {
    state.SkipWithError("no GL context");
    return;
  }
  GLSurface surface(kWidth, kHeight, 1);
  surface.setContext(ctx);
  if (!surface.setFramebuffer()) {
    state.SkipWithError("no framebuffer");
    return;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel of the 1280 x 720 surface, so the batches can use pixel coordinates.
  glOrthof(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);

  auto batches = makeBatches();
  std::vector<GLuint> buffers(kCalls);
  const GLsizeiptr batchBytes = kTrianglesPerCall * 6 * sizeof(GLfloat);
  if (source == Source::kOneBuffer) {
    glGenBuffers(1, buffers.data());
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Reserves 1000 × 2400 bytes without data; the loop then copies batch i to offset 2400 × i.
    glBufferData(GL_ARRAY_BUFFER, batchBytes * kCalls, nullptr, GL_STATIC_DRAW);
    for (int i = 0; i < kCalls; ++i) glBufferSubData(GL_ARRAY_BUFFER, batchBytes * i, batchBytes, batches[i].data());
    // With no buffer bound, glVertexPointer takes a real address; with one bound, it takes an
    // offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  } else if (source == Source::kBufferPerCall) {
    glGenBuffers(kCalls, buffers.data());
    for (int i = 0; i < kCalls; ++i) {
      glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batches[i].size() * sizeof(GLfloat)),
                   batches[i].data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  for (auto _ : state) {
    surface.setFramebuffer();
    glClearColor(0.96f, 0.95f, 0.94f, 1);
    Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kCalls; ++i) {
      // The red part changes with every call, so no two successive draws share a colour.
      glColor4f(static_cast<float>(i % 7) / 7, static_cast<float>(i % 11) / 11, 0.5f, 1);
      if (source == Source::kOneBuffer) {
        // One bind per frame is enough here, as only the offset changes between calls.
        if (i == 0) glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glVertexPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(batchBytes * i));
      } else if (source == Source::kBufferPerCall) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        glVertexPointer(2, GL_FLOAT, 0, nullptr);
      } else {
        // GL reads this memory at the draw call, so batches must stay unchanged through the loop.
        glVertexPointer(2, GL_FLOAT, 0, batches[i].data());
      }
      DrawArrays(GL_TRIANGLES, 0, kTrianglesPerCall * 3);
    }
    if (bufferObjects) glBindBuffer(GL_ARRAY_BUFFER, 0);
    surface.presentFramebuffer();
  }
  // Looks at the last frame only, and keeps a run that skipped drawing from reporting a good rate.
  if (ctx->lastFrameStats().drawCalls != kCalls) state.SkipWithError("draw calls were not all made");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/frame"] = static_cast<double>(ctx->lastFrameStats().vertices / 3);
  // Deleted after the loop, outside the measured time.
  if (source == Source::kBufferPerCall) glDeleteBuffers(kCalls, buffers.data());
  if (source == Source::kOneBuffer) glDeleteBuffers(1, buffers.data());
}

void BM_Frame_ClientArrays(benchmark::State& state) { frames(state, Source::kClientArrays); }
// One buffer object per draw call, as drawing objects that own their buffers do.
void BM_Frame_BufferObjects(benchmark::State& state) { frames(state, Source::kBufferPerCall); }
// All batches in one buffer object, drawn at offsets.
void BM_Frame_OneBufferObject(benchmark::State& state) { frames(state, Source::kOneBuffer); }

// Real time is used because llvmpipe draws on worker threads, whose work the main thread's
// processor time would miss; the fps rate follows the same clock.
BENCHMARK(BM_Frame_ClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame_BufferObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame_OneBufferObject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
