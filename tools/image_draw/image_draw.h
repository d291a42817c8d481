// Drawing helpers for the tools that draw the resources' images with Cairo.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>

namespace image_draw {

// A colour of three components from 0 to 1.
struct Rgb {
  double r, g, b;
};

// Makes the colour, with the alpha, the source.
void set(cairo_t* cr, Rgb c, double a = 1);

// A filled disc of radius r centred on (cx, cy).
void disc(cairo_t* cr, double cx, double cy, double r, Rgb c, double a = 1);

// A rounded rectangle as a new sub-path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Text in the toy font `face` centred on (cx, cy).
void centredText(cairo_t* cr, const char* face, const char* t, double cx, double cy, double size,
                 bool bold = true);

// Draws a w × h canvas at `scale` pixels a point and writes it as a PNG;
// false if the file cannot be written.
bool writePng(const std::filesystem::path& path, int w, int h, const std::function<void(cairo_t*)>& draw,
              int scale = 1);

// The same as an opaque baseline JPEG of that quality (1 to 100).
bool writeJpeg(const std::filesystem::path& path, int w, int h, const std::function<void(cairo_t*)>& draw,
               int quality = 80);

}  // namespace image_draw
