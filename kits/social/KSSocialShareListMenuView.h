// The phone share menu for few platforms: a full-width sheet on the bottom
// edge, one row per platform (icon and name) and a cancel button; picks and
// the cancel go to the menu delegate. Look by the theme's "kss_style_menu".
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

class KSSocialShareMenuViewDelegate {
 public:
  enum Operation { DidCancel, SelectPlatform };
  virtual ~KSSocialShareMenuViewDelegate() = default;
  virtual bool responds(Operation op) const { return true; }
  virtual void shareMenuDidCancel() = 0;
  virtual void selectPlatformWithShareType(const std::string& platform) = 0;
};

class KSSocialShareListMenuView : public platform::ui::View,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  enum Tag { kStrip = 501, kPanel = 502, kFooter = 503, kCancel = 504, kTable = 505, kSeparator = 506 };
  static std::shared_ptr<KSSocialShareListMenuView> initWithSupportPlatforms(std::vector<std::string> platforms);
  ~KSSocialShareListMenuView() override;

  void layoutSubviews() override;
  void setHorizontalFrame();
  void setVerticalFrame();
  void doClose();

  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;

  std::vector<std::string> supportPlatforms;
  std::weak_ptr<KSSocialShareMenuViewDelegate> delegate;

 private:
  KSSocialShareListMenuView() = default;
  void build();
};

namespace platform::ui { class ImageView; }

// Pictures of the kit's bundle for the menus: as stored, stretchable with
// `caps`, or a view tiled with one (its background a pattern colour; clear
// when the picture is missing).
platform::ui::ImagePtr KSSocialMenuImage(const std::string& name);
platform::ui::ImagePtr KSSocialMenuStretchedImage(const std::string& name, platform::ui::EdgeInsets caps);
std::shared_ptr<platform::ui::View> KSSocialMenuFilledView(const std::string& name, int tag);

// The theme's menu style: the integer value of "kss_style_menu" (a number
// or a text), 0 when unset.
long KSSocialMenuStyle();
