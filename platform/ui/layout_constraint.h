// Layout constraints: linear relations between the edges and sizes of a
// view and its superview or siblings, held by their common superview and
// applied, in order, before it lays out its subviews. Equalities only;
// priorities order nothing (every constraint is required).
#pragma once

#include <memory>
#include <vector>

namespace platform::ui {

class View;

enum class LayoutAttribute {
  notAnAttribute, left, right, top, bottom, leading, trailing, width, height, centerX, centerY
};
enum class LayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// first.attribute = second.attribute * multiplier + constant. Views are not
// owned; a constraint naming a view no longer in the tree is skipped.
struct LayoutConstraint {
  View* firstItem = nullptr;
  LayoutAttribute firstAttribute = LayoutAttribute::notAnAttribute;
  LayoutRelation relation = LayoutRelation::equal;
  View* secondItem = nullptr;
  LayoutAttribute secondAttribute = LayoutAttribute::notAnAttribute;
  double multiplier = 1;
  double constant = 0;
  float priority = 1000;
  bool active = true;

  static std::shared_ptr<LayoutConstraint> constraintWithItem(
      View* first, LayoutAttribute a1, LayoutRelation rel, View* second, LayoutAttribute a2,
      double multiplier, double constant);
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

// Applies the constraints held by `holder` to its subviews' frames.
void applyConstraints(View& holder, const std::vector<LayoutConstraintPtr>& constraints);

}  // namespace platform::ui
