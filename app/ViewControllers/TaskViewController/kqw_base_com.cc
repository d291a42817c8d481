/*
 * Builds the components of a task page, such as titles, web text, links, images, remarks,
 * position, address and map, each from an FQComponent. Some lay out their subviews in the
 * constructor and fill them in initDraw once setCom is called; others are built around the data in
 * initWithCom. drawToParent_andDivY then places a visible one at a given height through placeIn.
 * Components that take input keep finishedInput up to date, tell the page through pageChanged, and
 * return their answer from inputData stamped with page, index and name. Position, address and map
 * updates arrive as notifications, and the base destructor ends those subscriptions.
 */
#include "app/ViewControllers/TaskViewController/kqw_base_com.h"

#include <cstdio>

#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/util/device_util.h"
#include "app/core/util/strings.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

double KQWScreenWidth() { return ui::Screen::bounds().width(); }

// ---- KQWBaseCom ----

KQWBaseCom::~KQWBaseCom() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

// Stores the component before drawing because the initDraw overrides read com_. It may be null, so
// each override has to cope with that.
void KQWBaseCom::setCom(std::shared_ptr<FQComponent> com) {
  com_ = std::move(com);
  initDraw();
}

void KQWBaseCom::setExtraWithPage_andIndex_andName(int32_t page, int32_t index, const std::string& name) {
  extra_page = page;
  extra_index = index;
  extra_name = name;
}

// Puts the component's place on the page into extraDesc as JSON; page 2, index 0 and name ab give
// {"page":2,"index":0,"name":"ab"}. An empty result from toJson is taken as failure, and the text
// built by hand then has the same three keys.
void KQWBaseCom::setExtrPropertyWithInput(FQUserInput& input) const {
  std::string text = pf::toJson(Value::dict({{"page", extra_page}, {"index", extra_index}, {"name", extra_name}}));
  if (text.empty())  // a name that is not UTF-8: escaped byte by byte
    text = "{\"page\":" + std::to_string(extra_page) + ",\"index\":" + std::to_string(extra_index) + ",\"name\":\"" +
           QWJSONString::QWJSONString(extra_name) + "\"}";
  input.extraDesc = text;
}

// Handlers may capture a raw this: the weak pointer is locked first, so they run only while the
// view exists and it stays alive until they return. Needs a shared_ptr owner, so it cannot be
// called from a constructor. The view itself is the observer key, so one removeObserver(this) ends
// its subscriptions.
void KQWBaseCom::observe(const std::string& name, std::function<void(const pf::Notification&)> handler) {
  std::weak_ptr<ui::View> weak = shared_from_this();
  pf::NotificationCenter::defaultCenter()->addObserver(
      this,
      [weak, handler](const pf::Notification& n) {
        if (auto keep = weak.lock()) handler(n);
      },
      name);
}

// Keeps the component's own height and changes only position and width. The new width is what
// stretches autoresizing subviews: a 260-point title in a 320-point row becomes 315 wide on a
// 375-point page.
bool KQWBaseCom::placeIn(ui::View& parent, double x, float y, double width) {
  setFrame(ui::Rect(x, y, width, frame().height()));
  parent.addSubview(shared_from_this());
  return true;
}

// Asks the page to check again whether the user may go on, so finishedInput has to be set before
// this call. Does nothing without a page.
void KQWBaseCom::pageChanged() {
  if (auto page = parCtr()) page->canNextStep();
}

// ---- registry ----

namespace {
// A static inside the function is built on first use, so registration works even if it runs before
// this file's own globals are set up.
std::map<std::string, KQWComRegistry::Make>& classes() {
  static std::map<std::string, KQWComRegistry::Make> made;
  return made;
}

// The first object exists only so that initWithCom can be called on it. The classes registered
// this way build and return another object there, and the first is dropped.
template <typename T>
void registerByClass(const std::string& name) {
  KQWComRegistry::registerClass(name, [](const std::shared_ptr<FQComponent>& com) {
    return std::make_shared<T>()->initWithCom(com);
  });
}

std::shared_ptr<ui::Label> label(const ui::Rect& r, double size) {
  auto l = std::make_shared<ui::Label>(r);
  l->setFont(ui::Font::systemFontOfSize(size));
  l->setBackgroundColor(ui::Color::clear());
  return l;
}
}  // namespace

// Registering a name again replaces the earlier maker.
void KQWComRegistry::registerClass(const std::string& name, Make make) { classes()[name] = std::move(make); }

// Null means either an unknown name or a maker that refused, as the link, image and map components
// do without an FQComponent.
std::shared_ptr<KQWBaseCom> KQWComRegistry::make(const std::string& name, const std::shared_ptr<FQComponent>& com) {
  auto it = classes().find(name);
  return it == classes().end() ? nullptr : it->second(com);
}

// ---- KQWSubTitleCom ----

KQWSubTitleCom::KQWSubTitleCom() : KQWBaseCom(ui::Rect(0, 0, 320, 36)) {
  lbIndex = label(ui::Rect(15, 6, 30, 24), 16);
  lbIndex->setTextColor(ui::Color::rgb255(214, 90, 0));
  lbTitle = label(ui::Rect(45, 6, 260, 24), 16);
  // Made 320 points wide, then given the page's width: the title takes it.
  lbTitle->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  addSubview(lbIndex);
  addSubview(lbTitle);
}

// Splits the hint at the first semicolon into index and title, so "1;Name" shows 1 and Name. The
// full-width semicolon is looked for only if there is no ASCII one. Without either, the whole hint
// is the title.
void KQWSubTitleCom::initDraw() {
  // The conditional yields a temporary string, and binding it to a const reference keeps it alive
  // to the end of the method.
  const std::string& hint = com_ ? com_->hint : std::string();
  size_t at = hint.find(';');
  size_t width = 1;
  if (at == std::string::npos) {
    at = hint.find("；");
    // The full-width mark takes several bytes in UTF-8, so the title must start that many bytes
    // further on; skipping just one would leave broken characters in front.
    width = std::string("；").size();
  }
  if (at != std::string::npos) {
    lbIndex->setHidden(false);
    lbIndex->setText(hint.substr(0, at));
    lbTitle->setText(hint.substr(at + width));
  } else {
    lbIndex->setHidden(true);
    lbTitle->setText(hint);
  }
}

bool KQWSubTitleCom::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 0, y, parent.frame().width());
}

// ---- KQWWebViewCom ----

std::shared_ptr<KQWBaseCom> KQWWebViewCom::initWithCom(const std::shared_ptr<FQComponent>& com) {
  const double w = KQWScreenWidth();
  auto v = std::make_shared<KQWWebViewCom>(ui::Rect(0, 0, w, 0));
  // 1000 points is only a starting height until webViewDidFinishLoad has measured the content.
  v->webView = std::make_shared<ui::WebView>(ui::Rect(0, 0, w, 1000.0));
  // A raw pointer, set before the load starts so that its end is reported here. The view owns
  // webView, not the other way round.
  v->webView->delegate = v.get();
  v->webView->setBackgroundColor(ui::Color::clear());
  v->setFrame(v->webView->frame());
  v->addSubview(v->webView);
  // The div with id view is the element webViewDidFinishLoad measures, so the two ids must match.
  // The hint is inserted as HTML, not as plain text.
  v->webView->loadHTMLString_baseURL("<div id='view'>" + (com ? com->hint : std::string()) + "</div>", "");
  return v;
}

bool KQWWebViewCom::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 0, y, frame().width());
}

// Fits the view to its content: a measured height of 240 gives 256 with the 16 points added. An
// answer that is no number counts as 0 and leaves 16. The outer view keeps its own y, which
// placement has set, and RESIZE tells listeners that the height has changed.
void KQWWebViewCom::webViewDidFinishLoad(ui::WebView& w) {
  const std::string answer = w.stringByEvaluatingJavaScriptFromString("document.getElementById('view').offsetHeight");
  const double h = std::atoi(answer.c_str()) + 16;
  const ui::Rect f = w.frame();
  w.setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), h));
  setFrame(ui::Rect(f.origin.x, frame().origin.y, f.width(), h));
  w.setScrollEnabled(false);
  pf::NotificationCenter::defaultCenter()->postNotificationName("RESIZE");
}

// False keeps the request out of the web view. Loads that are not link taps, including the initial
// HTML, pass. A tapped http, https or mailto link goes to the system, and loads here only if
// openURL reports failure.
bool KQWWebViewCom::webView_shouldStartLoadWithRequest_navigationType(ui::WebView&, const platform::network::URLRequest& r,
                                                                      ui::WebViewNavigationType type) {
  if (type != ui::WebViewNavigationType::linkClicked) return true;
  const std::string& url = r.URLString();
  // Without a colon find returns npos and substr yields the whole URL, which matches none of the
  // schemes below.
  const std::string scheme = url.substr(0, url.find(':'));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return true;
  return !ui::Application::sharedApplication().openURL(url);
}

// ---- KQWLinkCom ----

std::shared_ptr<KQWBaseCom> KQWLinkCom::initWithCom(const std::shared_ptr<FQComponent>& com) {
  if (!com) return nullptr;
  const double w = KQWScreenWidth();
  auto v = std::make_shared<KQWLinkCom>(ui::Rect(0, 0, w, com->height));
  v->urlString = com->url;
  // Centres the button: 200 points wide on a 375-point screen starts at 87.5.
  v->button = std::make_shared<ui::Button>(ui::Rect((w - com->width) / 2, 0, com->width, com->height));
  v->button->setBackgroundColor(ui::Color::whiteColor());
  v->button->setTitle_forState(com->hint, ui::ControlStateNormal);
  v->button->setTitleColor_forState(ui::Color::black(), ui::ControlStateNormal);
  // The view owns the button and the button owns this action, so a shared_ptr captured here would
  // keep the view alive for good.
  KQWLinkCom* raw = v.get();
  v->button->addTarget_action_forControlEvents(raw, [raw](ui::Control&, unsigned) { raw->click(); },
                                               ui::ControlEventTouchUpInside);
  v->addSubview(v->button);
  return v;
}

bool KQWLinkCom::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 0, y, frame().width());
}

// A bare | is not a legal URL character, so it is replaced by its percent form before the system
// sees the address. The result is stored back; a second tap finds no | and changes nothing.
void KQWLinkCom::click() {
  std::string out;
  for (char c : urlString) out += c == '|' ? std::string("%7C") : std::string(1, c);
  urlString = out;
  auto& app = ui::Application::sharedApplication();
  if (app.canOpenURL(urlString))
    app.openURL(urlString);
  else
    ui::ProgressDisplay::showErrorWithStatus("不能打开该应用");
}

// ---- KQWIMGCom ----

std::shared_ptr<KQWBaseCom> KQWIMGCom::initWithCom(const std::shared_ptr<FQComponent>& com) {
  if (!com) return nullptr;
  const double w = KQWScreenWidth();
  auto v = std::make_shared<KQWIMGCom>(ui::Rect(0, 0, w, com->height));
  v->smallView = std::make_shared<EMAsyncImageView>(ui::Rect((w - com->width) / 2, 0, com->width, com->height));
  v->smallView->setContentMode(ui::ViewContentMode::scaleAspectFit);
  v->addSubview(v->smallView);
  // Only the thumbnail is loaded at first; tapHandle asks for the large picture when the user
  // taps.
  v->smallView->setImageUrl(com->thumbnailUrl);
  v->urlbigImage = com->url;
  // Weak, because the view owns smallView, which owns the recogniser, which owns this callback.
  std::weak_ptr<ui::View> weak = v;
  v->smallView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = std::dynamic_pointer_cast<KQWIMGCom>(weak.lock())) self->tapHandle();
  }));
  // Image views on iOS ignore touches by default, so without this the tap would not arrive.
  v->smallView->setUserInteractionEnabled(true);
  v->setUserInteractionEnabled(true);
  v->imageViews = {v->smallView};
  return v;
}

bool KQWIMGCom::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 0, y, parent.frame().width());
}

// Switches the small view to the large picture before the viewer opens on it. The viewer is kept
// in a member so that it outlives this call.
void KQWIMGCom::tapHandle() {
  smallView->setImageUrl(urlbigImage);
  viewer = std::make_shared<ui::ImageViewer>(this);
  viewer->showWithImageViews_selectedView(imageViews, smallView.get());
}

// ---- KQWAppTest ----

KQWAppTest::KQWAppTest() : KQWBaseCom(ui::Rect(0, 0, 320, 70)) {
  imgIcon = std::make_shared<EMAsyncImageView>(ui::Rect(15, 10, 50, 50));
  lbHint = label(ui::Rect(75, 10, 230, 24), 16);
  lbDesc = label(ui::Rect(75, 36, 230, 24), 13);
  auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 320, 70));
  button->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { click(); }, ui::ControlEventTouchUpInside);
  // Made 320 points wide, then given the page's width: the whole row stays a
  // button and the texts take the width.
  button->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  lbHint->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  lbDesc->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  // Added first, so the button lies behind the icon and texts while covering the whole row.
  addSubview(button);
  addSubview(imgIcon);
  addSubview(lbHint);
  addSubview(lbDesc);
}

void KQWAppTest::initDraw() {
  if (!com_) return;
  lbHint->setText(com_->hint);
  lbDesc->setText(com_->descStr);
  imgIcon->setImageUrl(com_->url);
}

bool KQWAppTest::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 0, y, parent.frame().width());
}

// The address opened here is downloadUrl; url on the same component is the icon's.
void KQWAppTest::click() {
  if (com_) ui::Application::sharedApplication().openURL(com_->downloadUrl);
}

// ---- KQWRemarkCom ----

KQWRemarkCom::KQWRemarkCom() : KQWBaseCom(ui::Rect(0, 0, 290, 110)) {
  lbTitle = label(ui::Rect(0, 0, 290, 20), 14);
  tvRemark = std::make_shared<ui::TextView>(ui::Rect(0, 20, 290, 90));
  tvRemark->font = ui::Font::systemFontOfSize(14);
  tvRemark->textColor = ui::Color::lightGray();  // the hint's colour
  tvRemark->layer().borderWidth = 1;
  tvRemark->layer().borderColor = ui::Color::lightGray();
  tvRemark->textViewDelegate = this;
  lbTitle->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  tvRemark->setAutoresizingMask(ui::AutoresizingFlexibleWidth);  // the page's width, once placed
  addSubview(lbTitle);
  addSubview(tvRemark);
}

// A positive height applies to the text box alone, and the view gets 20 more for the title line:
// 150 gives a 150-point box in a 170-point view. Otherwise the constructor's 90 and 110 stay.
void KQWRemarkCom::initDraw() {
  if (!com_) return;
  tvRemark->setText(com_->hint);
  lbTitle->setText(com_->descStr);
  if (com_->height > 0) {
    ui::Rect f = frame();
    setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), com_->height + 20));
    ui::Rect t = tvRemark->frame();
    tvRemark->setFrame(ui::Rect(t.origin.x, t.origin.y, t.width(), com_->height));
  }
}

bool KQWRemarkCom::drawToParent_andDivY(ui::View& parent, float y) {
  // Leaves 15 points on each side, so a 375-point page gives a width of 345.
  return placeIn(parent, 15, y, parent.frame().width() - 30);
}

// The page's components are deactivated before this one marks itself active, so that call cannot
// undo the flag.
bool KQWRemarkCom::textViewShouldBeginEditing(ui::TextView&) {
  if (auto page = parCtr()) page->disableAllComActive();
  isActive = true;
  return true;
}

// The hint is ordinary text in the box and is recognised only by comparison. Text that differs
// from it is kept when editing starts again.
void KQWRemarkCom::textViewDidBeginEditing(ui::TextView& v) {
  if (!com_ || v.text() != com_->hint) return;
  v.textColor = ui::Color::gray();
  v.setText("");
}

void KQWRemarkCom::textViewDidChange(ui::TextView& v) {
  size_t units = 0;  // UTF-16 code units
  // Continuation bytes (10xxxxxx) are skipped, and a lead byte of 0xF0 or more counts as two,
  // since such characters need a surrogate pair. One ASCII letter, one Chinese character and one
  // emoji take 1 + 3 + 4 bytes and count 1 + 1 + 2 = 4 units. The count is used only in the log
  // line.
  for (unsigned char c : v.text())
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  pf::Console::logf("tvremark is %s -->%zu", v.text().c_str(), units);
  finishedInput = !v.text().empty();
  pageChanged();
}

// The builder's result is checked before it is stamped, and a null one is passed on, so callers
// must expect null here and from the other inputData methods.
std::shared_ptr<FQUserInput> KQWRemarkCom::inputData() {
  // A remark never touched still shows its hint, and answers with it.
  auto input = FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, tvRemark->text());
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// ---- KQWDeviceInfo ----

std::shared_ptr<KQWBaseCom> KQWDeviceInfo::initWithCom(const std::shared_ptr<FQComponent>& com) {
  auto v = std::make_shared<KQWDeviceInfo>();
  v->setCom(com);
  // The user has nothing to enter, so the component counts as finished from the start.
  v->finishedInput = true;
  return v;
}

std::shared_ptr<FQUserInput> KQWDeviceInfo::inputData() {
  char os[32];
  // One decimal is kept, so version 9.3 reads iOS 9.3.
  std::snprintf(os, sizeof os, "iOS %.1f", static_cast<double>(DeviceUtil::getIOSVersion()));
  auto detail = QWJSONString::QWJSONString(Value::dict({{"os", os}, {"device", DeviceUtil::getDeviceType()}}));
  // If the values cannot be turned into JSON, the detail is an empty object rather than no text.
  auto input = FQUserInput::buildUserInputWithType_andDetail(FQInputKindDeviceInfo, detail.value_or("{}"));
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// ---- KQWGPSCom ----

void KQWGPSCom::initDraw() {
  observe("GPS", [this](const pf::Notification&) { refreshGPS(); });
}

// Only the first GPS notification counts. seen_ is set before anything else, so a further one
// arriving while the alert is shown or the observer is removed has no effect. The point is taken
// from the page at that moment and later positions do not change it.
void KQWGPSCom::refreshGPS() {
  if (seen_) return;
  seen_ = true;
  auto page = parCtr();
  mygps = page ? page->gps : nullptr;
  auto alert = std::make_shared<ui::AlertView>("GPS定位成功！", "", nullptr, "确定", std::vector<std::string>{});
  alert->show();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  finishedInput = true;
  pageChanged();
}

// mygps is filled by refreshGPS, so until the first notification this passes whatever the member
// started with.
std::shared_ptr<FQUserInput> KQWGPSCom::inputData() {
  auto input = FQUserInput::buildGPSUserInputWithPoint(mygps);
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// ---- KQWAddressCom ----

KQWAddressCom::KQWAddressCom() : KQWBaseCom(ui::Rect(0, 0, 290, 80)) {
  lbAutoAddress = std::make_shared<ui::TextField>(ui::Rect(0, 0, 290, 36));
  lbAutoAddress->setEnabled(false);
  // valueChanged compares against this exact text to tell that no address has arrived, so the two
  // must be changed together.
  lbAutoAddress->setText("暂无位置信息");
  tfAddress = std::make_shared<ui::TextField>(ui::Rect(0, 40, 290, 36));
  tfAddress->borderStyle = ui::TextBorderStyle::roundedRect;
  tfAddress->delegate = this;
  // Runs on each edit, so finishedInput follows the typed text character by character.
  tfAddress->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { valueChanged(); },
                                               ui::ControlEventEditingChanged);
  lbAutoAddress->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  tfAddress->setAutoresizingMask(ui::AutoresizingFlexibleWidth);  // the page's width, once placed
  addSubview(lbAutoAddress);
  addSubview(tfAddress);
}

void KQWAddressCom::initDraw() {
  if (com_) tfAddress->placeholder = com_->hint;
  observe("ADDRESS", [this](const pf::Notification&) { refreshAddress(); });
}

// Copies the page's address into the read-only field; without a page the old text stays.
void KQWAddressCom::refreshAddress() {
  if (auto page = parCtr()) lbAutoAddress->setText(page->address);
}

bool KQWAddressCom::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 15, y, parent.frame().width() - 30);
}

bool KQWAddressCom::textFieldShouldBeginEditing(ui::TextField&) {
  if (auto page = parCtr()) page->disableAllComActive();
  isActive = true;
  return true;
}

// Finished needs both a typed part and a located address. The two strings stand for no position
// yet and position not available, so typing alone is not enough while either is shown.
void KQWAddressCom::valueChanged() {
  const std::string& automatic = lbAutoAddress->text();
  finishedInput = !tfAddress->text().empty() && automatic != "暂无位置信息" && automatic != "无法获取位置";
  pageChanged();
}

// The located address and the typed part are joined without a separator: Main Street and 12 give
// Main Street12.
std::shared_ptr<FQUserInput> KQWAddressCom::inputData() {
  auto input =
      FQUserInput::buildUserInputWithType_andDetail(FQInputKindAddress, lbAutoAddress->text() + tfAddress->text());
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// ---- KQWMapCom ----

std::shared_ptr<KQWBaseCom> KQWMapCom::initWithCom(const std::shared_ptr<FQComponent>& com) {
  if (!com) return nullptr;
  const double h = com->height;
  // Without a width of its own the map gets the screen's less 20: 355 on a 375-point screen, drawn
  // from 10 to 365.
  const double w = com->width > 0 ? com->width : KQWScreenWidth() - 20;
  auto v = std::make_shared<KQWMapCom>(ui::Rect(0, 0, w, h));
  v->mapView = std::make_shared<KMKMapView>(ui::Rect(10, 0, w, h));
  v->mapView->setZoomLevel(16.0f);
  // The location display is off while the tracking mode is set and comes on after it, so it starts
  // in follow mode.
  v->mapView->setShowsUserLocation(false);
  v->mapView->setUserTrackingMode(KMKUserTrackingModeFollow);
  v->mapView->setShowsUserLocation(true);
  // The cast is not checked at run time, so whoever fills annotation must store a
  // KMKPointAnnotation there. Null is skipped.
  if (auto a = std::static_pointer_cast<KMKPointAnnotation>(com->annotation)) v->mapView->addAnnotations({a});
  v->mapView->setDelegate(v);
  v->addSubview(v->mapView);
  KQWMapCom* raw = v.get();
  v->observe("LOADING", [raw](const pf::Notification& n) { raw->updateMap(n); });
  return v;
}

// A notification carrying some other object, or none, is ignored.
void KQWMapCom::updateMap(const pf::Notification& n) {
  if (auto u = n.objectAs<KMKUserLocation>()) mapView->updateLocationData(*u);
}

bool KQWMapCom::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 0, y, frame().width());
}

// ---- registration ----

void KQWRegisterComponents() {
  // These five are registered as nib views, made without data, and get their FQComponent later
  // through setCom. The names are lookup keys and must match those asked for.
  ui::Nib::registerView("KQWSubTitleCom", [] { return std::make_shared<KQWSubTitleCom>(); });
  ui::Nib::registerView("KQWAppTest", [] { return std::make_shared<KQWAppTest>(); });
  ui::Nib::registerView("KQWRemarkCom", [] { return std::make_shared<KQWRemarkCom>(); });
  // A height of 0 means the position component takes up no room on the page.
  ui::Nib::registerView("KQWGPSCom", [] { return std::make_shared<KQWGPSCom>(ui::Rect(0, 0, 290, 0)); });
  ui::Nib::registerView("KQWAddressCom", [] { return std::make_shared<KQWAddressCom>(); });
  // These five go into KQWComRegistry instead and receive their FQComponent as they are made.
  registerByClass<KQWWebViewCom>("KQWWebViewCom");
  registerByClass<KQWLinkCom>("KQWLinkCom");
  registerByClass<KQWIMGCom>("KQWIMGCom");
  registerByClass<KQWDeviceInfo>("KQWDeviceInfo");
  registerByClass<KQWMapCom>("KQWMapCom");
  KQWRegisterChoiceComponents();
}
