/*
 * Places a holder's direct subviews by walking its constraints once, in list order. Each
 * constraint becomes a target number, is stored with the earlier ones for that view and axis, and
 * solve turns them into a new frame at once. Nothing is solved simultaneously, so a constraint
 * that refers to another view sees its frame as of that moment, and the list order matters.
 */
#include "platform/ui/layout_constraint.h"

#include <map>
#include <optional>

#include "platform/ui/view.h"

namespace platform::ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(
    View* first, LayoutAttribute a1, LayoutRelation rel, View* second, LayoutAttribute a2,
    double multiplier, double constant) {
  auto c = std::make_shared<LayoutConstraint>();
  c->firstItem = first;
  c->firstAttribute = a1;
  c->relation = rel;
  c->secondItem = second;
  c->secondAttribute = a2;
  c->multiplier = multiplier;
  c->constant = constant;
  return c;
}

namespace {
// A frame in the holder's coordinates (the holder's own bounds for itself).
Rect frameIn(View& holder, View* v) {
  if (v == &holder) return holder.bounds();
  // A direct subview's frame is already in the holder's coordinates; other views are converted.
  return v->superview() == &holder ? v->frame() : v->convertRect_toView(v->bounds(), &holder);
}

double valueOf(const Rect& r, LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::left:
    case LayoutAttribute::leading: return r.minX();
    case LayoutAttribute::right:
    case LayoutAttribute::trailing: return r.maxX();
    case LayoutAttribute::top: return r.minY();
    case LayoutAttribute::bottom: return r.maxY();
    case LayoutAttribute::width: return r.width();
    case LayoutAttribute::height: return r.height();
    case LayoutAttribute::centerX: return r.midX();
    case LayoutAttribute::centerY: return r.midY();
    default: return 0;
  }
}

struct Axis {
  std::optional<double> lead, trail, size, center;
};

// pos and len arrive with the current values, which stand where nothing is wanted. Two edges beat
// a size: lead 10 and trail 110 give length 100. With trail 110 and size 40, pos is 70. A centre
// counts only without edges.
void solve(const Axis& a, double& pos, double& len) {
  if (a.size) len = *a.size;
  if (a.lead && a.trail) {
    pos = *a.lead;
    len = *a.trail - *a.lead;
  } else if (a.lead) {
    pos = *a.lead;
  } else if (a.trail) {
    pos = *a.trail - len;
  } else if (a.center) {
    pos = *a.center - len / 2;
  }
  if (!a.lead && !a.trail && a.center && a.size) pos = *a.center - len / 2;
  // Crossed edges give an empty length, with pos left at the leading edge.
  if (len < 0) len = 0;
}
}  // namespace

void applyConstraints(View& holder, const std::vector<LayoutConstraintPtr>& constraints) {
  std::map<View*, std::pair<Axis, Axis>> want;
  std::vector<View*> order;
  // Items are compared with the subviews before use, so a view that has
  // left the tree is never touched.
  auto isChild = [&](const View* v) {
    for (auto& s : holder.subviews())
      if (s.get() == v) return true;
    return false;
  };
  for (const auto& c : constraints) {
    if (!c || !c->active || !c->firstItem || c->firstItem == &holder) continue;
    View* v = c->firstItem;
    if (!isChild(v)) continue;
    // A constraint whose other view is neither the holder nor its subview is skipped whole, not
    // applied with its constant alone.
    if (c->secondItem && c->secondItem != &holder && !isChild(c->secondItem)) continue;
    // Target is value * multiplier + constant: half of a width of 200 plus 10 gives 110.
    double target = c->constant;
    if (c->secondItem && c->secondAttribute != LayoutAttribute::notAnAttribute)
      target += valueOf(frameIn(holder, c->secondItem), c->secondAttribute) * c->multiplier;
    // Inequalities hold the current value when it already satisfies them.
    if (c->relation != LayoutRelation::equal) {
      // An inequality that does not hold falls through and is applied as if it were an equality.
      double cur = valueOf(v->frame(), c->firstAttribute);
      if ((c->relation == LayoutRelation::greaterThanOrEqual && cur >= target) ||
          (c->relation == LayoutRelation::lessThanOrEqual && cur <= target))
        continue;
    }
    if (!want.count(v)) order.push_back(v);
    // Targets add up across constraints: left 10 first moves the view, then right 110 stretches it
    // between both. A later target for the same attribute replaces the earlier one.
    auto& [h, vert] = want[v];
    switch (c->firstAttribute) {
      case LayoutAttribute::left:
      case LayoutAttribute::leading: h.lead = target; break;
      case LayoutAttribute::right:
      case LayoutAttribute::trailing: h.trail = target; break;
      case LayoutAttribute::width: h.size = target; break;
      case LayoutAttribute::centerX: h.center = target; break;
      case LayoutAttribute::top: vert.lead = target; break;
      case LayoutAttribute::bottom: vert.trail = target; break;
      case LayoutAttribute::height: vert.size = target; break;
      case LayoutAttribute::centerY: vert.center = target; break;
      default: break;
    }
    // Later constraints see this view where its earlier ones put it.
    Rect f = v->frame();
    double x = f.x(), w = f.width(), y = f.y(), hgt = f.height();
    solve(h, x, w);
    solve(vert, y, hgt);
    v->setFrame(Rect(x, y, w, hgt));
  }
}

}  // namespace platform::ui
