// Drawing view trees into images and PNG files.
#pragma once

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

// True while a view tree is being drawn (renderView, snapshots, the
// screen). A web view's draw iterates GLib, where a display's input can
// arrive: input that arrives then waits until the drawing is over.
bool isDrawing();

}  // namespace platform::ui
