// The form components of a task page: the base every component derives
// from, the display components (subtitle, web text, link, image, app
// download), the text and device components and the position components.
// Main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "app/core/fq_models.h"
#include "map/sdk/src/KMKMapView.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_viewer.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"

class KQWStepBaseViewController;

class KQWBaseCom : public platform::ui::View {
 public:
  using View::View;
  ~KQWBaseCom() override;

  // Components made by class answer a new view of their own; the base none.
  virtual std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) { return nullptr; }
  // Stores the component, then initDraw.
  void setCom(std::shared_ptr<FQComponent> com);
  const std::shared_ptr<FQComponent>& com() const { return com_; }
  virtual void initDraw() {}
  // Places the view at y in the parent; the base takes no room (NO).
  virtual bool drawToParent_andDivY(platform::ui::View& parent, float y) { return false; }
  // The answer, numbered by setExtrPropertyWithInput; the base none.
  virtual std::shared_ptr<FQUserInput> inputData() { return nullptr; }
  void setExtraWithPage_andIndex_andName(int32_t page, int32_t index, const std::string& name);
  // extraDesc = {"page":p,"index":i,"name":n} written by the JSON writer.
  void setExtrPropertyWithInput(FQUserInput& input) const;

  void setParCtr(const std::shared_ptr<KQWStepBaseViewController>& page) { parCtr_ = page; }
  std::shared_ptr<KQWStepBaseViewController> parCtr() const { return parCtr_.lock(); }

  bool isActive = false;
  float activePostionY = 0;
  bool finishedInput = false;
  int32_t extra_page = 0, extra_index = 0;
  std::string extra_name;

 protected:
  // Observes a notification of the default centre for as long as the view lives.
  void observe(const std::string& name, std::function<void(const platform::foundation::Notification&)> handler);
  void pageChanged();  // finishedInput set: the page re-checks its buttons
  // Frame (x, y, width, own height) in the parent, added to it; YES.
  bool placeIn(platform::ui::View& parent, double x, float y, double width);
  std::shared_ptr<FQComponent> com_;
  std::weak_ptr<KQWStepBaseViewController> parCtr_;
};

// The main screen's application frame width.
double KQWScreenWidth();

// Factories of the components made by class, by class name. The display and
// position components of this library register themselves; other kinds
// (choices, media lists) add theirs.
class KQWComRegistry {
 public:
  using Make = std::function<std::shared_ptr<KQWBaseCom>(const std::shared_ptr<FQComponent>&)>;
  static void registerClass(const std::string& name, Make make);
  // Null when the class is not registered or makes nothing.
  static std::shared_ptr<KQWBaseCom> make(const std::string& name, const std::shared_ptr<FQComponent>& com);
};

class KQWSubTitleCom : public KQWBaseCom {
 public:
  KQWSubTitleCom();
  void initDraw() override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  std::shared_ptr<platform::ui::Label> lbIndex, lbTitle;
};

class KQWWebViewCom : public KQWBaseCom, public platform::ui::WebViewDelegate {
 public:
  using KQWBaseCom::KQWBaseCom;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& request,
                                                         platform::ui::WebViewNavigationType type) override;
  std::shared_ptr<platform::ui::WebView> webView;
};

class KQWLinkCom : public KQWBaseCom {
 public:
  using KQWBaseCom::KQWBaseCom;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  void click();
  std::string urlString;
  std::shared_ptr<platform::ui::Button> button;
};

class KQWIMGCom : public KQWBaseCom, public platform::ui::ImageViewerDelegate {
 public:
  using KQWBaseCom::KQWBaseCom;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  void tapHandle();
  std::shared_ptr<EMAsyncImageView> smallView;
  std::string urlbigImage;
  std::vector<std::shared_ptr<platform::ui::ImageView>> imageViews;
  std::shared_ptr<platform::ui::ImageViewer> viewer;
};

class KQWAppTest : public KQWBaseCom {
 public:
  KQWAppTest();
  void initDraw() override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  void click();
  std::shared_ptr<platform::ui::Label> lbHint, lbDesc;
  std::shared_ptr<EMAsyncImageView> imgIcon;
};

class KQWRemarkCom : public KQWBaseCom, public platform::ui::TextViewDelegate {
 public:
  KQWRemarkCom();
  void initDraw() override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  std::shared_ptr<FQUserInput> inputData() override;
  bool textViewShouldBeginEditing(platform::ui::TextView& v) override;
  void textViewDidBeginEditing(platform::ui::TextView& v) override;
  void textViewDidChange(platform::ui::TextView& v) override;
  std::shared_ptr<platform::ui::TextView> tvRemark;
  std::shared_ptr<platform::ui::Label> lbTitle;
};

class KQWDeviceInfo : public KQWBaseCom {
 public:
  using KQWBaseCom::KQWBaseCom;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  // Invisible: the base's drawToParent_andDivY (NO) takes no room.
  std::shared_ptr<FQUserInput> inputData() override;
};

class KQWGPSCom : public KQWBaseCom {
 public:
  using KQWBaseCom::KQWBaseCom;
  void initDraw() override;
  // Never shown: the base's drawToParent_andDivY (NO) takes no room.
  void refreshGPS();
  std::shared_ptr<FQUserInput> inputData() override;
  std::shared_ptr<FQGPS> mygps;

 private:
  bool seen_ = false;
};

class KQWAddressCom : public KQWBaseCom, public platform::ui::TextFieldDelegate {
 public:
  KQWAddressCom();
  void initDraw() override;
  void refreshAddress();
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  bool textFieldShouldBeginEditing(platform::ui::TextField& f) override;
  void valueChanged();
  std::shared_ptr<FQUserInput> inputData() override;
  std::shared_ptr<platform::ui::TextField> lbAutoAddress, tfAddress;
};

class KQWMapCom : public KQWBaseCom, public KMKMapViewDelegate {
 public:
  using KQWBaseCom::KQWBaseCom;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  void updateMap(const platform::foundation::Notification& n);
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  std::shared_ptr<KMKMapView> mapView;
};

// Registers the nibs "KQWSubTitleCom", "KQWAppTest", "KQWRemarkCom",
// "KQWGPSCom", "KQWAddressCom" and the component classes of this file.
void KQWRegisterComponents();
