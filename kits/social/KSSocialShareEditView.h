// The edit-before-share view: a header with Cancel and Share, the share text
// with its remaining-character count, the content's picture (which the user
// may leave out), the position's address (which the user may switch off) and
// the server platforms with their switches. Share hands the edited text, the
// choices and the selected platforms to the delegate once the checks pass.
// Main thread only; server answers hold the view weakly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/social/KSSocialShareContent.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

class KSSocialSwitch;

class KSSocialShareEditViewDelegate {
 public:
  enum Operation { DidCancel, DidShare, OpenAuth };
  virtual ~KSSocialShareEditViewDelegate() = default;
  virtual bool responds(Operation op) const { return true; }
  virtual void editViewDidCancel() {}
  virtual void editViewDidShareWithDescription_takeImage_takeLocation_forPlatfroms(
      const std::string& text, bool takeImage, bool takeLocation, std::vector<std::string>& platforms) {}
  virtual void editViewOpenAuthWithPlatform(const std::string& platform) {}
};

class KSSocialShareEditView : public platform::ui::View,
                              public platform::ui::TextViewDelegate,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
 public:
  // Tags of the subviews.
  enum Tag {
    kHeaderBar = 400, kHeaderLine = 401, kTextView = 402, kCancel = 403, kShare = 404,
    kImageBadge = 406, kInputBox = 407, kThumbnail = 408, kCount = 409, kLocation = 410,
    kTable = 415, kImageButton = 416, kContent = 417, kTitle = 419, kShareTo = 420, kThumbFrame = 421,
  };

  // Builds the view and starts the address lookup.
  static std::shared_ptr<KSSocialShareEditView> initWithShareContent(
      const std::shared_ptr<KSSocialShareContent>& content);
  ~KSSocialShareEditView() override;

  void layoutSubviews() override;
  void setHorizontalFrame();
  void setVerticalFrame();
  void doClose();
  void doShare();
  void doCancelImage();
  void closeLocationInfo();
  void doUpdateLocationInfo(const std::optional<std::string>& address);
  void updateCharCount();
  void deviceOrientationDidChange(const platform::foundation::Notification&);

  // The platform list.
  void switchChanged(KSSocialSwitch& s);
  void firstLoadPlatform(const std::optional<std::string>& platform);
  void updateStatusForAddPlatform(const std::string& platform);
  void updateShareTip();
  void showInputLimitTip();
  // The limit of the selection: 80, 110 or 140.
  int charLimit() const;

  bool textView_shouldChangeTextInRange_replacementText(platform::ui::TextView& v, platform::ui::TextRange r,
                                                        const std::string& s) override;
  void textViewDidChange(platform::ui::TextView& v) override;
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;

  bool showImage = false;
  bool hasImage = false;
  std::weak_ptr<KSSocialShareEditViewDelegate> delegate;
  int locationInfoStatus = 0;
  std::vector<std::string> selectedPlatforms;
  std::vector<std::string> supportPlatforms;
  bool isShareing = false;
  bool isAuthing = false;
  std::optional<std::string> geoInfo;

 private:
  KSSocialShareEditView() = default;
  void build(const std::shared_ptr<KSSocialShareContent>& content);
  void buildPicture(const KSSocialImageObject& object);
  void setPicture(platform::ui::ImagePtr image);
  void applyFrames(bool landscape);
  void showMessage(const std::string& message);
  void reloadRowOf(const std::string& platform);
  bool isBound(const std::string& platform) const;
  template <class T>
  T* find(int tag) { return viewWithTagAs<T>(tag); }

  std::shared_ptr<KSSocialShareContent> content_;
  std::shared_ptr<platform::foundation::Timer> tipTimer_;
  // The platform table's background picture, laid under the table.
  std::shared_ptr<platform::ui::View> tableBackground_;
};
