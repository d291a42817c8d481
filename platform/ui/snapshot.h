// Drawing view trees into images and PNG files.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/graphics.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform::ui {

// Draws `view` and its subtree into ctx, in the view's bounds coordinates
// (background, layer contents, drawn content, subviews, border, with
// alpha, transforms, corner radii and clipping).
void renderView(View& view, GraphicsContext& ctx);

// The view tree drawn into an image of bounds.size * scale pixels (0: the
// screen scale). Layout runs first. Never null for a non-empty view.
std::shared_ptr<Image> snapshotView(View& view, double scale = 0);
// The same written as PNG. False when it cannot be written.
bool writeSnapshotPNG(View& view, const std::string& path, double scale = 0);

// Every visible window, lowest level first, drawn at its screen position
// into ctx (screen points; windows are laid out first). The windows and
// views drawn are held while they are drawn: one closed meanwhile (a web
// view's draw serves GLib) is drawn to the end and freed after.
void drawScreen(GraphicsContext& ctx);
// The same into one screen-sized image.
std::shared_ptr<Image> snapshotScreen(double scale = 0);

// A retained picture of the screen (every visible window, as drawScreen
// draws them) that is brought up to date by drawing again only what
// changed. Each view's drawn content (drawContentIntoSnapshot) is kept as a
// surface of device pixels while its content version, its drawing state
// (addDrawingState), bounds, tint and place in device pixels are the same;
// a view that does not keep its content (keepsDrawnContent) is drawn on
// every update. Every update also notes each visible view's look (geometry
// in device pixels, clips, alphas, background, layer, order): the pixels of
// views whose look or content changed, appeared or went away are cleared
// and composed again from the tree and the kept surfaces; the rest of the
// picture stays. Main thread.
class ScreenCompositor {
 public:
  // A rectangle of device pixels.
  struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
  };
  ScreenCompositor();
  ~ScreenCompositor();
  ScreenCompositor(const ScreenCompositor&) = delete;
  ScreenCompositor& operator=(const ScreenCompositor&) = delete;

  // Brings the picture to the screen's present state on a surface of
  // width x height pixels at `scale` pixels per point (windows are laid
  // out first). Answers the bounding box of the pixels composed again;
  // empty when nothing changed. A new size or scale draws everything.
  PixelRect update(int width, int height, double scale);
  // The picture (premultiplied ARGB32), owned by the compositor; null
  // before the first update.
  cairo_surface_t* surface() const;
  // The next update draws everything again.
  void invalidate();
  // Makes the picture's surface (an ARGB32 image surface of the size, e.g.
  // the display's own kind), used from the next new size on; unset: a
  // plain Cairo image.
  void setSurfaceMaker(std::function<cairo_surface_t*(int width, int height)> make);
  // Number of kept content surfaces (tests).
  size_t keptContentCount() const;

  struct Impl;  // defined with the drawing

 private:
  std::unique_ptr<Impl> impl_;
};

// True while a view tree is being drawn (renderView, snapshots, the
// screen). A web view's draw iterates GLib, where a display's input can
// arrive: input that arrives then waits until the drawing is over.
bool isDrawing();

}  // namespace platform::ui
