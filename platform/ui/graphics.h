// The 2D drawing context of drawRect and of image contexts, on Cairo.
// Coordinates have their origin at the top left, y going down, in points.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/text_layout.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class PathDrawingMode { fill, eoFill, stroke, fillStroke, eoFillStroke };
enum class BlendMode { normal, multiply, screen, overlay, clear, copy };

// A path kept apart from any context (the stand-in of a retained path
// object): sub-paths of lines and cubic curves, added to a context with
// GraphicsContext::addPath. Shared read-only once built.
class Path {
 public:
  enum class Op { move, line, curve, close };
  struct Element {
    Op op;
    Point points[3];  // move and line: [0]; curve: two controls, then the end
  };
  void moveToPoint(double x, double y);
  // Starts a sub-path at the point when there is no current point.
  void addLineToPoint(double x, double y);
  void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
  // A move to the first point and lines through the rest.
  void addLines(const std::vector<Point>& points);
  void closeSubpath();
  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  // The smallest rect holding every point, curve controls included; zero
  // for an empty path.
  Rect boundingBox() const;

 private:
  std::vector<Element> elements_;
  bool open_ = false;  // a sub-path has a current point
};

// A drawing context. Not thread-safe; one per drawing. Borrowed Cairo
// contexts stay owned by their creator.
class GraphicsContext {
 public:
  // Wraps a Cairo context without taking it over.
  explicit GraphicsContext(cairo_t* cr);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  cairo_t* cairo() const { return cr_; }

  // State.
  void saveGState();
  void restoreGState();
  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double radians);
  void concatCTM(const AffineTransform& t);
  AffineTransform getCTM() const;
  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setLineWidth(double w);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  // Empty lengths: solid lines.
  void setLineDash(double phase, const std::vector<double>& lengths);
  void setAlpha(double alpha);
  void setBlendMode(BlendMode mode);
  void setShouldAntialias(bool on);

  // Paths.
  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
  void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
  void addArc(double x, double y, double radius, double startAngle, double endAngle,
              bool clockwise);
  void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
  void addRect(const Rect& r);
  void addEllipseInRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void closePath();
  // Appends the sub-paths of `path` to the current path.
  void addPath(const Path& path);
  bool isPathEmpty() const;
  Rect pathBoundingBox() const;

  // Painting; the path is consumed.
  void fillPath();
  void eoFillPath();
  void strokePath();
  void drawPath(PathDrawingMode mode);
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void strokeRectWithWidth(const Rect& r, double width);
  void clearRect(const Rect& r);
  void fillEllipseInRect(const Rect& r);
  void strokeEllipseInRect(const Rect& r);
  void strokeLineSegments(const std::vector<Point>& points);

  // Clipping (intersects the current clip).
  void clip();
  void eoClip();
  void clipToRect(const Rect& r);
  Rect clipBoundingBox() const;

  // Images: drawn upright into `rect`, honouring orientation and stretchable
  // caps; alpha multiplies.
  void drawImage(const Image& image, const Rect& rect, double alpha = 1);
  // Linear gradient between two points.
  void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                          Point start, Point end);

  // Text, top-aligned in rect.
  void drawText(const std::string& text, const Rect& rect, const TextStyle& style);
  void drawTextAtPoint(const std::string& text, Point p, const Font& font, const Color& color);

 private:
  void applyDash();
  cairo_t* cr_;
  Color fill_ = Color::black();
  Color stroke_ = Color::black();
  double alpha_ = 1;
  struct Saved {
    Color fill, stroke;
    double alpha;
  };
  std::vector<Saved> stack_;
};

// Makes c the source of cr, its alpha multiplied by alpha; a pattern colour
// tiles its image from the current origin.
void setCairoSource(cairo_t* cr, const Color& c, double alpha = 1);
// Fills the current path of cr with c (a pattern colour under alpha too),
// keeping the path when preserve is set.
void fillCairoPath(cairo_t* cr, const Color& c, double alpha = 1, bool preserve = false);

// The number of images, pattern colours and gradients drawn so far (any
// context) whose pixels are not whole source pixels copied to whole device
// pixels: filtered, scaled or placed between pixels. Such pixels depend on
// where the drawing lies in the device (a compositor keeps drawings free of
// them). Main thread.
uint64_t resampledDrawCount();

// The context drawRect draws into (the top of the current-context stack),
// or null outside drawing. Main thread.
GraphicsContext* currentContext();
void pushContext(GraphicsContext* ctx);
void popContext();

// An image context: a bitmap of size*scale pixels to draw into. A scale of 0
// takes the main screen's scale (2).
class ImageContext {
 public:
  ImageContext(Size size, bool opaque, double scale);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;
  GraphicsContext& context() { return *ctx_; }
  Size size() const { return size_; }
  double scale() const { return scale_; }
  // The pixels drawn so far, premultiplied, at the context's scale.
  std::shared_ptr<Image> image() const;

 private:
  Size size_;
  double scale_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<GraphicsContext> ctx_;
};

// The begin/get/end form: begin pushes a new image context as current.
void beginImageContextWithOptions(Size size, bool opaque, double scale);
// The image of the current image context; null when none.
std::shared_ptr<Image> getImageFromCurrentImageContext();
void endImageContext();

// The scale image contexts with scale 0 use (set from the device profile by
// the application; 2 by default).
double mainScreenScale();
void setMainScreenScale(double scale);

}  // namespace platform::ui
