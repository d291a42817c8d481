// The share menu as a paged grid of platform buttons (icon above name),
// twelve to a page, with a page control: the phone sheet on the bottom edge
// (cancel footer; 6×2 sideways, 4×3 upright), the pad's 320-point panel in
// the middle of the screen, and the same panel as a pop-up tip's content.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/social/KSSocialShareListMenuView.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/value_controls.h"

class KSSocialShareMatrixMenuView : public platform::ui::View, public platform::ui::ScrollViewDelegate {
 public:
  enum Tag {
    kStrip = 601, kPanel = 602, kFooter = 603, kCancel = 604, kHeaderIcon = 605, kHeaderLabel = 606,
    kSplitLine = 607, kScroll = 608, kPageControl = 609, kFirstButton = 700,
  };
  enum class Kind { phone, padLayer, padDirect };

  static std::shared_ptr<KSSocialShareMatrixMenuView> initWithSupportPlatforms(std::vector<std::string> platforms);
  ~KSSocialShareMatrixMenuView() override;

  void layoutSubviews() override;
  void setHorizontalFrame();
  void setVerticalFrame();
  void selectPlatform(size_t index);
  void doClose();
  void scrollViewDidScroll(platform::ui::ScrollView& s) override;

  Kind kind() const { return kind_; }
  // Rows r for n keys with c columns, at most m: the smallest r ≥ 1 with n ≤ c·r.
  static int rowsFor(size_t n, int columns, int cap);

  std::weak_ptr<KSSocialShareMenuViewDelegate> delegate;
  std::vector<std::string> supportPlatforms;

 protected:
  explicit KSSocialShareMatrixMenuView(Kind kind) : kind_(kind) {}
  void build();
  // The pads' height rule: 78·r + 63 (+10 beyond one page).
  double padHeight() const;

 private:
  void frames(bool landscape);
  Kind kind_;
};

class KSSocialShareMatrixMenuView_iPad_Layer : public KSSocialShareMatrixMenuView {
 public:
  static std::shared_ptr<KSSocialShareMatrixMenuView_iPad_Layer> initWithSupportPlatforms(
      std::vector<std::string> platforms);

 protected:
  KSSocialShareMatrixMenuView_iPad_Layer() : KSSocialShareMatrixMenuView(Kind::padLayer) {}
};

// Sized once, when made; no layout of its own.
class KSSocialShareMatrixMenuView_iPad_Direct : public KSSocialShareMatrixMenuView {
 public:
  static std::shared_ptr<KSSocialShareMatrixMenuView_iPad_Direct> initWithSupportPlatforms(
      std::vector<std::string> platforms);
  void layoutSubviews() override { View::layoutSubviews(); }

 protected:
  KSSocialShareMatrixMenuView_iPad_Direct() : KSSocialShareMatrixMenuView(Kind::padDirect) {}
};
