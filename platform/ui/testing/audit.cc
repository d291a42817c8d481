/*
 * Inspects the front window's view tree and returns a list of findings about text, controls and
 * the way back. auditScreen first settles and lays out the window, then drops what a full-window
 * layer hides. It next clears the label colours for one snapshot and restores them before any
 * finding is reported, because matching a given look reads the live colours. Label checks, control
 * checks and the search for a way back then run on the same list of views, with rectangles
 * compared in window coordinates.
 */
#include "platform/ui/testing/audit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/testing/driver.h"

namespace platform::ui::testing {

namespace {

// Coordinates are rounded to whole points, giving text such as "(0,20 375x44)".
std::string rectText(const Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.0f,%.0f %.0fx%.0f)", r.x(), r.y(), r.width(), r.height());
  return buf;
}

std::string nameOf(const View& v) {
  std::string t = textOf(v);
  if (auto* b = dynamic_cast<const Button*>(&v); b && t.empty() && b->titleLabel()) t = b->titleLabel()->text();
  return t.empty() ? v.className() : v.className() + " \"" + t + "\"";
}

// Visible views of the tree, front-most last within each parent (drawing order).
void visibleViews(View& v, std::vector<View*>& out) {
  // Returning here drops the whole subtree, since children of a hidden view are not drawn either.
  // The alpha tested is the view's own, not the product with its ancestors'.
  if (v.isHidden() || v.alpha() <= 0.01) return;
  out.push_back(&v);
  for (const auto& s : v.subviews()) visibleViews(*s, out);
}

// The search starts at the superview, so a scroll view does not count as being inside itself.
bool inScrollView(const View& v) {
  for (View* p = v.superview(); p; p = p->superview())
    if (dynamic_cast<ScrollView*>(p)) return true;
  return false;
}

// The part of the view's rectangle `r` (its bounds coordinates) that its
// clipping ancestors and the window leave visible, in window coordinates.
Rect visiblePart(View& v, const Rect& r, Window& w) {
  // The null target means window coordinates, so each clipping ancestor can be intersected in the
  // same space whatever its depth.
  Rect out = v.convertRect_toView(r, nullptr);
  for (View* p = v.superview(); p && p != &w; p = p->superview())
    if (p->clipsToBounds()) out = out.intersection(p->convertRect_toView(p->bounds(), nullptr));
  return out.intersection(w.bounds());
}

// The part clipped by ancestors that do not scroll (or by the window when
// no ancestor scrolls): text or controls cut by a frame a person cannot move.
bool cutByFixedFrame(View& v, const Rect& r, Window& w, std::string* by) {
  const Rect mine = v.convertRect_toView(r, nullptr);
  bool scrolls = false;
  for (View* p = v.superview(); p && p != &w; p = p->superview()) {
    // The walk ends at the nearest scroll view, since scrolling can bring the rest into view.
    // Clipping frames between the view and that scroll view have been tested by then.
    if (dynamic_cast<ScrollView*>(p)) {
      scrolls = true;
      break;
    }
    if (!p->clipsToBounds()) continue;
    Rect frame = p->convertRect_toView(p->bounds(), nullptr);
    if (mine.intersection(frame).isEmpty()) continue;  // wholly out: not shown, not cut
    // Half a point of slack absorbs rounding. In a frame ending at x 100, a view spanning 10 to
    // 120 is cut, and one ending at 100.4 is not.
    if (mine.x() < frame.x() - 0.5 || mine.y() < frame.y() - 0.5 || mine.maxX() > frame.maxX() + 0.5 ||
        mine.maxY() > frame.maxY() + 0.5) {
      *by = nameOf(*p) + " " + rectText(frame);
      return true;
    }
  }
  if (scrolls) return false;
  const Rect wb = w.bounds();
  if (mine.x() < wb.x() - 0.5 || mine.y() < wb.y() - 0.5 || mine.maxX() > wb.maxX() + 0.5 ||
      mine.maxY() > wb.maxY() + 0.5) {
    *by = "the window " + rectText(wb);
    return true;
  }
  return false;
}

// Turns an sRGB component from 0 to 1 into linear light, which the luminance weights require. For
// example 0.5 becomes about 0.214.
double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) { return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b); }

// Alphas multiply up the tree: a label at 0.5 inside a view at 0.5 is drawn at 0.25.
double effectiveAlpha(const View& v) {
  double a = 1;
  for (const View* p = &v; p; p = p->superview()) a *= p->alpha();
  return a;
}

// What is needed to put a label's colours back after the snapshot. The label pointer is borrowed,
// so the view tree must stay as it is until the restore.
struct TextColours {
  Label* label;
  Color colour;
  std::vector<TextRun> runs;
  bool hadRunColours = false;
};

bool isControlInteractive(View& v) {
  // Interaction switched off on an ancestor also blocks the control, so the whole chain must allow
  // it.
  for (View* p = &v; p; p = p->superview())
    if (!p->isUserInteractionEnabled()) return false;
  auto* c = dynamic_cast<Control*>(&v);
  return c && c->isEnabled();
}

}  // namespace

double contrastRatio(double r1, double g1, double b1, double r2, double g2, double b2) {
  double l1 = luminance(r1, g1, b1), l2 = luminance(r2, g2, b2);
  // Putting the lighter colour on top makes the argument order irrelevant and keeps the ratio at 1
  // or more. Black and white give 1.05 / 0.05 = 21, equal colours give 1.
  if (l1 < l2) std::swap(l1, l2);
  return (l1 + 0.05) / (l2 + 0.05);
}

Window* frontWindow() {
  Window* front = nullptr;
  // There is no early exit: a later visible window replaces an earlier one, so the last, highest
  // one wins.
  for (Window* w : Window::allWindows())
    if (!w->isHidden() && w->alpha() > 0.01) front = w;  // lowest level first
  return front;
}

namespace {
struct Shown {
  ViewController* controller = nullptr;
  bool needsWayBack = false;
};
Shown findShown(Window* w) {
  Shown s;
  if (!w) return s;
  ViewController* vc = w->rootViewController().get();
  while (vc) {
    // Recorded before descending, so a container with no selected or top child is itself the
    // answer. needsWayBack stays set once a level sets it: the root of a navigation stack that was
    // presented still needs a way back.
    s.controller = vc;
    // Presentation is followed before the container's own children because the presented screen
    // lies over them.
    if (const auto& p = vc->presentedViewController()) {
      s.needsWayBack = true;
      vc = p.get();
      continue;
    }
    if (auto* nav = dynamic_cast<NavigationController*>(vc)) {
      // A screen that hides its back button is a root by intent.
      if (nav->viewControllers().size() > 1 && !nav->topViewController()->navigationItem()->hidesBackButton())
        s.needsWayBack = true;
      vc = nav->topViewController();
      continue;
    }
    if (auto* tabs = dynamic_cast<TabBarController*>(vc)) {
      vc = tabs->selectedViewController();
      continue;
    }
    break;
  }
  return s;
}
}  // namespace

ViewController* shownController(Window* w) { return findShown(w ? w : frontWindow()).controller; }

std::string screenName(Window* w) {
  w = w ? w : frontWindow();
  Shown s = findShown(w);
  if (!s.controller) {
    if (!w) return "no window";
    // A window of its own (a pop-up): named by its first texts.
    std::string name = w->className();
    auto texts = visibleTexts(w);
    for (size_t i = 0; i < texts.size() && i < 2; ++i) name += " '" + texts[i] + "'";
    return name;
  }
  // The navigation title wins over the controller's own title, and the parents are asked last,
  // nearest first.
  std::string title = s.controller->navigationItem()->title();
  if (title.empty()) title = s.controller->title();
  // A container shows the title of its screen inside: the outer bar's.
  for (ViewController* p = s.controller->parentViewController(); title.empty() && p; p = p->parentViewController())
    title = p->navigationItem()->title();
  std::string name = s.controller->className();
  if (!title.empty()) name += " '" + title + "'";
  return name;
}

namespace {

bool sameColour(const Color& a, const Color& b) {
  // Half of one 8-bit step per component, so colours that differ just by float rounding match
  // while neighbouring byte values do not.
  return std::abs(a.r - b.r) < 0.5 / 255 && std::abs(a.g - b.g) < 0.5 / 255 && std::abs(a.b - b.b) < 0.5 / 255 &&
         std::abs(a.a - b.a) < 0.5 / 255;
}

// The given look that accounts for a finding of `check` about `v`, if `v`
// has it.
const GivenLook* givenLookOf(const AuditOptions& options, View& v, const std::string& check,
                             const std::string& screen) {
  // The first entry that matches wins, so its reason is the one listed. The returned pointer
  // points into options.given and lives as long as that list does.
  for (const GivenLook& g : options.given) {
    if (g.check != check || (!g.screen.empty() && g.screen != screen)) continue;
    std::string text = textOf(v);
    auto* button = dynamic_cast<Button*>(&v);
    if (button && text.empty() && button->titleLabel()) text = button->titleLabel()->text();
    // A given text ending in "*" names the texts that begin with the rest.
    const bool prefix = !g.text.empty() && g.text.back() == '*';
    // "*" alone leaves an empty prefix and matches any text, while an empty given text matches
    // just views without text.
    if (prefix ? text.rfind(g.text.substr(0, g.text.size() - 1), 0) != 0 : text != g.text) continue;
    if (g.textColour) {
      std::optional<Color> colour;
      if (button) colour = button->titleColorForState(ControlStateNormal);
      else if (auto* l = dynamic_cast<Label*>(&v)) colour = l->textColor();
      // A view that is neither a button nor a label has no colour to compare, so an entry that
      // sets textColour does not match it.
      if (!colour || !sameColour(*colour, *g.textColour)) continue;
    }
    if (g.background) {
      const auto& bg = v.backgroundColor();
      if (!bg || !sameColour(*bg, *g.background)) continue;
    }
    if (g.frame) {
      const Rect f = v.frame();
      if (std::abs(f.x() - g.frame->x()) > 0.5 || std::abs(f.y() - g.frame->y()) > 0.5 ||
          std::abs(f.width() - g.frame->width()) > 0.5 || std::abs(f.height() - g.frame->height()) > 0.5)
        continue;
    }
    return &g;
  }
  return nullptr;
}

}  // namespace

std::vector<AuditFinding> auditScreen(const AuditOptions& options, std::vector<AuditFinding>* given) {
  std::vector<AuditFinding> found;
  // Pending work runs before the front window is chosen, as it may change which window that is.
  pump();
  Window* w = frontWindow();
  if (!w) return {{"no window", "", ""}};
  const ViewController* shownVc = findShown(w).controller;
  const std::string shownClass = shownVc ? shownVc->className() : "";
  // A finding about a view: failed, or listed when its look is given.
  auto report = [&](View& v, const std::string& check, AuditFinding finding) {
    if (const GivenLook* g = givenLookOf(options, v, check, shownClass)) {
      finding.detail += " (given: " + g->why + ")";
      if (given) given->push_back(std::move(finding));
      return;
    }
    found.push_back(std::move(finding));
  };
  w->layoutIfNeeded();
  std::vector<View*> all;
  visibleViews(*w, all);
  // A layer over the whole window (a pop-up's dimming, an overlay) hides
  // what was drawn before it: the screen is that layer and what follows.
  size_t from = 0;
  // Index 0 is the window itself, and keeping it as the default start means that without a
  // covering layer everything is checked.
  for (size_t i = 1; i < all.size(); ++i) {
    View* v = all[i];
    // A layer that lets touches through or is mostly clear does not hide what is behind it, so it
    // cannot become the new start.
    if (!v->isUserInteractionEnabled() || v->alpha() < 0.3) continue;
    const auto& bg = v->backgroundColor();
    if (!bg || bg->a < 0.3) continue;
    const Rect r = v->convertRect_toView(v->bounds(), nullptr);
    // The last match wins. With a dimming view at index 12 and its panel after it, the checks
    // start at 12 and skip the screen behind.
    if (r.x() <= 0.5 && r.y() <= 0.5 && r.maxX() >= w->bounds().maxX() - 0.5 && r.maxY() >= w->bounds().maxY() - 0.5)
      from = i;
  }
  std::vector<View*> views(all.begin() + long(from), all.end());
  const Rect wf = w->frame();

  // Text: the pixels under every text, drawn once with all texts clear.
  std::vector<Label*> labels;
  for (View* v : views)
    if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty()) labels.push_back(l);
  std::vector<TextColours> kept;
  for (Label* l : labels) {
    // The original colour and runs are copied before anything is changed, since the restore below
    // relies on them.
    TextColours k{l, l->textColor(), l->attributedText().runs};
    AttributedText clear = l->attributedText();
    for (auto& r : clear.runs)
      if (r.color) {
        r.color = Color::rgba(0, 0, 0, 0);
        k.hadRunColours = true;
      }
    kept.push_back(k);
    // Coloured runs carry their own colour, so clearing the label's text colour alone would leave
    // them in the snapshot.
    if (k.hadRunColours) l->setAttributedText(clear);
    l->setTextColor(Color::rgba(0, 0, 0, 0));
  }
  // Scale 1 gives one pixel per point, which lets the contrast check below use point coordinates
  // as pixel indexes.
  auto under = snapshotScreen(1);
  // This must finish before the first report, because givenLookOf compares the live text colour
  // and would otherwise see the clear one.
  for (const auto& k : kept) {
    if (k.hadRunColours) k.label->setAttributedText({k.label->text(), k.runs});
    k.label->setTextColor(k.colour);
  }
  w->layoutIfNeeded();

  for (Label* l : labels) {
    const Rect text = l->textRectForBounds(l->bounds()).intersection(l->bounds());
    const Rect shown = visiblePart(*l, text, *w);
    // Text that is scrolled away or wholly clipped is not judged at all.
    if (shown.isEmpty()) continue;
    // The owner: a button's title is the button's.
    View* owner = dynamic_cast<Button*>(l->superview()) ? l->superview() : l;

    // Clipping: the text needs more room than it has, or a frame cuts it.
    const Rect b = l->bounds();
    // A single line is measured with practically unlimited width to learn its full length, other
    // labels at their own width to learn their height.
    Size need = l->numberOfLines() == 1 ? l->sizeThatFits({1e6, 1e6}) : l->sizeThatFits({b.width(), 1e6});
    // Text that may shrink fits if its smallest size does: a need of 120 at scale 0.5 is 60, which
    // passes in a label 59 wide thanks to the one point of slack.
    bool shrinks = l->adjustsFontSizeToFitWidth && l->minimumScaleFactor > 0 &&
                   need.width * l->minimumScaleFactor <= b.width() + 1;
    std::string cut;
    // The tests form one chain, so a label yields at most one clipping finding, with the first
    // cause that applies.
    if (l->numberOfLines() == 1 && need.width > b.width() + 1 && !shrinks)
      report(*owner, "clipped", {"clipped", nameOf(*owner), "needs width " + std::to_string(int(std::ceil(need.width))) +
                                                                 ", has " + rectText(b)});
    else if (l->numberOfLines() > 1 && l->displayedLineCount() > l->numberOfLines())
      report(*owner, "clipped", {"clipped", nameOf(*owner), std::to_string(l->displayedLineCount()) + " lines in " +
                                                                 std::to_string(l->numberOfLines())});
    else if (need.height > b.height() + 2 && !(l->numberOfLines() == 1 && need.height <= b.height() * 1.35))
      report(*owner, "clipped", {"clipped", nameOf(*owner),
                                 "needs height " + std::to_string(int(std::ceil(need.height))) + ", has " + rectText(b)});
    else if (cutByFixedFrame(*l, text, *w, &cut))
      report(*owner, "clipped", {"clipped", nameOf(*owner), "cut by " + cut});

    // Contrast of the text's colour against the pixels under it (a disabled
    // control's title is exempt).
    if (!under) continue;
    if (auto* c = dynamic_cast<Control*>(owner); c && !c->isEnabled()) continue;
    Color c = l->highlighted && l->highlightedTextColor ? *l->highlightedTextColor : l->textColor();
    // The colour's own alpha and that of the view chain both thin the text, so their product is
    // what gets blended over the pixels.
    const double a = c.a * effectiveAlpha(*l);
    if (a <= 0.01) {
      report(*owner, "contrast", {"contrast", nameOf(*owner), "text is transparent"});
      continue;
    }
    const int W = under->pixelWidth(), H = under->pixelHeight();
    const auto& px = under->rgba();
    std::vector<double> ratios;
    // Adding the window's origin turns window coordinates into screen pixels. Rounding outwards
    // includes partly covered pixels, and clamping keeps the indexes inside the image.
    const int x0 = std::max(0, int(std::floor(shown.x() + wf.x()))), x1 = std::min(W, int(std::ceil(shown.maxX() + wf.x())));
    const int y0 = std::max(0, int(std::floor(shown.y() + wf.y()))), y1 = std::min(H, int(std::ceil(shown.maxY() + wf.y())));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &px[(size_t(y) * W + x) * 4];
        double br = p[0] / 255.0, bg = p[1] / 255.0, bb = p[2] / 255.0;
        // The text colour is blended over the pixel first and then compared with that same pixel.
        // Black at alpha 0.5 on white becomes mid grey, about 3.98:1 instead of 21:1.
        ratios.push_back(contrastRatio(a * c.r + (1 - a) * br, a * c.g + (1 - a) * bg, a * c.b + (1 - a) * bb, br, bg, bb));
      }
    // Empty when the text lies outside the snapshot. Leaving here protects the size minus one
    // below and guarantees that the middle pixel exists.
    if (ratios.empty()) continue;
    std::sort(ratios.begin(), ratios.end());
    // Picks the ratio that the required share of pixels reaches. With 103 pixels and a share of
    // 0.8, 102 * 0.2 = 20.4 gives index 20, and 83 of the 103 ratios are at least that high.
    // pixelShare must lie between 0 and 1 for the index to stay in the list.
    const double at = ratios[size_t(double(ratios.size() - 1) * (1 - options.pixelShare))];
    if (at < options.minContrast) {
      char buf[160];
      // The pixel in the middle of the text stands for the background in the message; it need not
      // be the one that gave the ratio.
      const uint8_t* mid = &px[(size_t((y0 + y1) / 2) * W + (x0 + x1) / 2) * 4];
      std::snprintf(buf, sizeof buf, "%.2f:1 (text #%02x%02x%02x on #%02x%02x%02x)", at, int(c.r * 255),
                    int(c.g * 255), int(c.b * 255), mid[0], mid[1], mid[2]);
      report(*owner, "contrast", {"contrast", nameOf(*owner), buf});
    }
  }

  // Controls: shown, inside the window, not covered. A button that shows
  // nothing (a clear area catching taps) is no control a person sees.
  for (View* v : views) {
    if (!isControlInteractive(*v)) continue;
    if (v->bounds().isEmpty()) continue;
    if (auto* b = dynamic_cast<Button*>(v)) {
      const auto& bg = b->backgroundColor();
      // Up to two subviews are tolerated here, which leaves room for a title label and an image
      // view that are both empty.
      bool showsNothing = (!b->titleLabel() || b->titleLabel()->text().empty()) && !b->currentImage() &&
                          !b->currentBackgroundImage() && !(bg && bg->a > 0.05) && b->layer().borderWidth <= 0 &&
                          b->subviews().size() <= 2;
      if (showsNothing) continue;
      bool titled = b->titleLabel() && !b->titleLabel()->isHidden() && !b->titleLabel()->text().empty();
      bool pictured = b->currentImage() || b->currentBackgroundImage();
      bool drawnInside = false;
      for (const auto& s : b->subviews())
        if (s.get() != b->titleLabel() && s.get() != b->imageView() && !s->isHidden()) drawnInside = true;
      // A shape a person sees but cannot read.
      bool shaped = (bg && bg->a > 0.05) || b->layer().borderWidth > 0;
      // There is no continue after this report, so the same button can also be found outside or
      // covered.
      if (!titled && !pictured && !drawnInside && shaped)
        report(*b, "unlabelled", {"unlabelled", nameOf(*b), "button without title or picture at " +
                                                                rectText(b->convertRect_toView(b->bounds(), nullptr))});
    }
    const Rect shown = visiblePart(*v, v->bounds(), *w);
    if (shown.isEmpty()) {
      // Scrolling may bring a control inside a scroll view back, so it is skipped silently, while
      // one elsewhere is reported.
      if (!inScrollView(*v))
        report(*v, "outside", {"outside", nameOf(*v), "not in view: " + rectText(v->convertRect_toView(v->bounds(), nullptr))});
      continue;
    }
    std::string cut;
    if (cutByFixedFrame(*v, v->bounds(), *w, &cut)) {
      report(*v, "outside", {"outside", nameOf(*v), rectText(v->convertRect_toView(v->bounds(), nullptr)) + " cut by " + cut});
      continue;
    }
    // The probe is the centre of the visible part, not of the whole control: if scrolling leaves x
    // 0 to 60 of a button 100 wide, the touch goes to 30.
    const Point c{shown.midX(), shown.midY()};
    // A hit on the control or on a view inside it counts as reached; anything else, or no hit,
    // means it is covered.
    View* hit = w->hitTest_withEvent(c, nullptr);
    if (!hit || !(hit == v || hit->isDescendantOfView(v)))
      report(*v, "covered", {"covered", nameOf(*v), "at " + rectText(shown) + " by " + (hit ? nameOf(*hit) : "nothing")});
  }

  // A way back from a pushed or presented screen.
  Shown s = findShown(w);
  // A class listed in rootScreens cancels the need for a way back, even when the screen was pushed
  // or presented.
  if (s.controller && std::find(options.rootScreens.begin(), options.rootScreens.end(),
                                s.controller->className()) != options.rootScreens.end())
    s.needsWayBack = false;
  if (options.checkWayBack && s.needsWayBack) {
    bool back = false;
    for (View* v : views) {
      if (!isControlInteractive(*v) || v->bounds().isEmpty()) continue;
      const Rect r = visiblePart(*v, v->bounds(), *w);
      if (r.isEmpty()) continue;
      View* hit = w->hitTest_withEvent({r.midX(), r.midY()}, nullptr);
      // A covered control cannot lead back, so it must win the hit test before its title or place
      // is considered.
      if (!hit || !(hit == v || hit->isDescendantOfView(v))) continue;
      std::string t = textOf(*v);
      if (auto* b = dynamic_cast<Button*>(v); b && t.empty() && b->titleLabel()) t = b->titleLabel()->text();
      // A title counts when it equals a listed one or begins with one of the two prefixes, so
      // "<Home" passes without being listed.
      bool named = std::find(options.backTitles.begin(), options.backTitles.end(), t) != options.backTitles.end() ||
                   t.rfind("<", 0) == 0 || t.rfind("返回", 0) == 0;
      // The bar's leading corner, where the back item sits.
      bool leading = r.midX() < 80 && r.midY() < 80;
      bool inBar = false;
      for (View* p = v->superview(); p; p = p->superview())
        if (dynamic_cast<NavigationBar*>(p)) inBar = true;
      // One match is enough. Place alone can qualify: in a window 375 wide, a navigation bar
      // control centred at x 120 lies left of 187.5 and counts without a known title.
      if (named || leading || (inBar && r.midX() < w->bounds().width() / 2)) back = true;
    }
    // Added directly instead of through report, so no given look can account for it; rootScreens
    // and checkWayBack are the ways to exempt a screen.
    if (!back) found.push_back({"no way back", screenName(w), "no visible control leads back"});
  }
  return found;
}

std::string describe(const std::vector<AuditFinding>& findings) {
  std::ostringstream out;
  // Each finding becomes an indented line ending in a newline, and an empty list gives an empty
  // string.
  for (const auto& f : findings) out << "  " << f.check << ": " << f.view << " " << f.detail << "\n";
  return out.str();
}

}  // namespace platform::ui::testing
