/*
 * Runs a photo task in three steps: the user picks a type, gives an address and a note, then takes
 * photos and saves or submits them. The pager embeds an inner navigation controller holding the
 * steps and keeps one KQWPhotoTask, which each step fetches when it loads and fills in turn. Going
 * back and forward therefore keeps what was entered, although each push makes a new step
 * controller. Positions, street names and the submit answer arrive later through delegate methods,
 * which update the record and the buttons. The storyboard registration at the end joins the scenes
 * by segue names that the steps use to move on.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/biz_facade.h"
#include "app/core/io_util.h"
#include "app/core/util/device_util.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/thread_check.h"
#include "platform/security/crypto.h"
#include "platform/ui/animation.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/notifications.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {

std::shared_ptr<TaskManager> taskManager() { return BizFacade::sharedBizFacade()->taskManager(); }

// Climbs two levels: a step's parent is the inner navigation controller, whose parent is the
// pager. Answers null when the step is shown outside that nesting, so callers must check.
KQWTaskPhotoStepPageViewController* pagerOf(const ui::ViewController& step) {
  ui::ViewController* inner = step.parentViewController();
  return inner ? dynamic_cast<KQWTaskPhotoStepPageViewController*>(inner->parentViewController()) : nullptr;
}

// The handler is added without a target, so `action` itself must cope with a screen that has gone;
// the callers here pass the result of `call`.
std::shared_ptr<ui::Button> orangeButton(const std::string& title, const ui::Rect& frame, std::function<void()> action) {
  auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
  b->setFrame(frame);
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::lightGray(), ui::ControlStateDisabled);
  b->setBackgroundColor(ui::Color::rgb255(214, 90, 0));
  b->addTarget_action_forControlEvents(nullptr, [action](ui::Control&, unsigned) { action(); },
                                       ui::ControlEventTouchUpInside);
  return b;
}

template <class T>
std::function<void()> call(const std::shared_ptr<ui::ViewController>& self, void (T::*m)()) {
  // Held weakly because the screen owns its view, the view its button and the button this
  // function; a strong pointer would close the circle and keep the screen alive for good.
  std::weak_ptr<ui::ViewController> weak = self;
  return [weak, m] {
    if (auto s = std::dynamic_pointer_cast<T>(weak.lock())) ((*s).*m)();
  };
}

const ui::Color kBorderGrey = ui::Color::rgba(227 / 255.0, 227 / 255.0, 227 / 255.0, 1);
// Placed in the note field as ordinary text, not as a placeholder. Step two compares the field's
// text with it to tell the prompt from a real note, so both uses must share this constant.
const char* const kNotePrompt = "记录你的心情~";

}  // namespace

// ---- pager ----

void KQWTaskPhotoStepPageViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWTaskBaseStepViewController::viewDidLoad();  // the "nav_back" button below version 8 comes with it
  view()->setBackgroundColor(ui::Color::whiteColor());
  if (auto info = taskInfo()) navigationItem()->setTitle(info->name);  // named after the task
  photoTask();
  const double W = view()->bounds().width();
  stepProgressView = std::make_shared<KQWStepProgressView>(ui::Rect(20, 8, W - 40, 15));
  stepNumberLabel = std::make_shared<ui::Label>(ui::Rect(W - 60, 24, 50, 20));
  view()->addSubview(stepProgressView);
  view()->addSubview(stepNumberLabel);
  // The bar must exist and know its three steps before the replay below, since the delegate method
  // returns early while stepProgressView is null.
  stepProgressView->initDrawWithCount(3);
  // The embedded controller showed step one before this screen was its delegate.
  if (innerPageViewController && innerPageViewController->topViewController())
    navigationController_willShowViewController_animated(*innerPageViewController,
                                                         *innerPageViewController->topViewController(), false);
  auto help = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
  help->setImage_forState(KQWResourceImage("help_icon"), ui::ControlStateNormal);
  help->addTarget_action_forControlEvents(nullptr, [f = call(shared_from_this(), &KQWTaskPhotoStepPageViewController::onTaskHelpBarButtonClick)](ui::Control&, unsigned) { f(); },
                                          ui::ControlEventTouchUpInside);
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(help));
}

// Makes the record on first use, because an embedded step may ask for it before or after the
// pager's own viewDidLoad. Later calls answer the same object, which is how the steps share their
// data.
std::shared_ptr<KQWPhotoTask> KQWTaskPhotoStepPageViewController::photoTask() {
  if (!task) task = std::make_shared<KQWPhotoTask>();
  return task;
}

void KQWTaskPhotoStepPageViewController::viewDidLayoutSubviews() {
  KQWTaskBaseStepViewController::viewDidLayoutSubviews();
  // The progress and the steps lie below a translucent navigation bar.
  const double top = topLayoutGuideLength();
  const ui::Rect b = view()->bounds();
  if (stepProgressView) {
    // With a top of 64 and a view 320 wide, the bar lies at (20, 72) and is 280 wide, the label
    // lies at (260, 88), and the steps below start at y 110.
    const ui::Rect p(20, top + 8, b.width() - 40, 15), l(b.width() - 60, top + 24, 50, 20);
    // Frames are set only when they differ, so a layout pass that changes nothing does not touch
    // the subviews and cannot set off another one.
    if (stepProgressView->frame() != p) stepProgressView->setFrame(p);
    if (stepNumberLabel->frame() != l) stepNumberLabel->setFrame(l);
  }
  // The inner view is left alone until it is loaded, so that laying out the pager does not itself
  // force the load.
  if (!innerPageViewController || !innerPageViewController->isViewLoaded()) return;
  const ui::Rect f(0, top + 46, b.width(), b.height() - top - 46);
  if (innerPageViewController->view()->frame() != f) innerPageViewController->view()->setFrame(f);
}

void KQWTaskPhotoStepPageViewController::viewDidAppear(bool animated) {
  KQWTaskBaseStepViewController::viewDidAppear(animated);
  // Paired with the stop in viewDidDisappear, so the map manager is started for the time the pager
  // is on screen, which is when steps two and three ask it for positions.
  MapManager::sharedMapManager()->start();
}

void KQWTaskPhotoStepPageViewController::viewDidDisappear(bool animated) {
  KQWTaskBaseStepViewController::viewDidDisappear(animated);
  MapManager::sharedMapManager()->stop();
}

void KQWTaskPhotoStepPageViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  // Meant for the embed segue; any other kind of destination leaves innerPageViewController null,
  // and the methods using it check for that.
  innerPageViewController = std::dynamic_pointer_cast<ui::NavigationController>(segue.destinationViewController());
  if (!innerPageViewController) return;
  innerPageViewController->delegate = this;
  // The outer navigation bar already carries the title, the help button and the way back, so a
  // second bar inside would repeat it.
  innerPageViewController->setNavigationBarHidden(true);
}

void KQWTaskPhotoStepPageViewController::navigationController_willShowViewController_animated(ui::NavigationController&,
                                                                                              ui::ViewController& vc,
                                                                                              bool) {
  auto* step = dynamic_cast<KQWPhotoStepBaseViewController*>(&vc);
  // A controller that is not a step leaves the progress as it was. The bar is also still missing
  // when the embedded controller shows its first step before the pager's views are made.
  if (!step || !stepProgressView) return;
  stepProgressView->setStepProcessValue(step->stepCount);
  char text[32];
  // stepCount counts from 0 and the text from 1: a stepCount of 1 with a stepTotal of 3 reads
  // "2/3".
  std::snprintf(text, sizeof text, "%d/%d", step->stepCount + 1, step->stepTotal);
  stepNumberLabel->setText(text);
}

void KQWTaskPhotoStepPageViewController::onTaskHelpBarButtonClick() {
  auto info = taskInfo();
  std::string desc;
  if (info) {
    // The task's extraDesc is base64 around a JSON object whose "desc" is the help text. When the
    // bytes cannot be decoded, desc stays empty and the alert shows the task's name alone.
    if (auto bytes = platform::security::base64Decode(info->extraDesc, platform::security::Base64Decoding::ignoreUnknownCharacters))
      desc = FQRead::textOf(pf::parseJson(std::string(bytes->begin(), bytes->end())).value["desc"]);
  }
  std::make_shared<ui::AlertView>(info ? info->name : "", desc, nullptr, "确定", std::vector<std::string>{})->show();
}

// Two navigation stacks are involved: on the first step, or when no step is on top, the whole
// pager leaves the outer stack, while on a later step only the inner stack goes back by one.
void KQWTaskPhotoStepPageViewController::onNavigationBackButtonClick() {
  auto* top = innerPageViewController ? innerPageViewController->topViewController() : nullptr;
  auto* step = dynamic_cast<KQWPhotoStepBaseViewController*>(top);
  if (!step || step->stepCount == 0) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  // Reached only with a step on top, which implies that innerPageViewController is set.
  innerPageViewController->popViewControllerAnimated(true);
}

void KQWTaskPhotoStepPageViewController::touchesBegan_withEvent(const ui::TouchSet&, const ui::Event&) {
  view()->endEditing(true);
}

// ---- steps ----

void KQWPhotoStepBaseViewController::viewDidLoad() {
  KQWStepBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  // Works only once the step sits inside the pager. The derived steps call this method before
  // anything else because they read `task` while building their views.
  if (auto* pager = pagerOf(*this)) {
    task = pager->photoTask();
    setTaskInfo(pager->taskInfo());
  }
  // A step shown outside a pager gets a record of its own, so `task` is not null after loading.
  if (!task) task = std::make_shared<KQWPhotoTask>();
}

// Pops the pager from the outer stack, taking all the steps with it. Popping the step's own
// navigation controller would only go back one step. Does nothing outside a pager.
void KQWPhotoStepBaseViewController::leaveTask() {
  auto* pager = pagerOf(*this);
  if (auto* nav = pager ? pager->navigationController() : nullptr) nav->popViewControllerAnimated(true);
}

KQWTaskPhotoTypeCollectionViewCell::KQWTaskPhotoTypeCollectionViewCell() {
  // The 50 wide icon is centred over the 90 wide title (20 + 50 + 20), matching the item width of
  // 90 set in step one's layout.
  iconImageView = std::make_shared<ui::ImageView>(ui::Rect(20, 5, 50, 50));
  contentView()->addSubview(iconImageView);
  titleLabel = std::make_shared<ui::Label>(ui::Rect(0, 60, 90, 20));
  titleLabel->setTextAlignment(ui::TextAlignment::center);
  titleLabel->setFont(ui::Font::systemFontOfSize(13));
  contentView()->addSubview(titleLabel);
}

void KQWTaskPhotoTypeCollectionViewCell::render(const Value& type) {
  const std::string icon = FQRead::textOf(type["icon"]);
  iconImageView->setImage(KQWResourceImage(icon));
  // Each type needs two images, the second named like the first plus "_selected"; setSelected
  // switches between them through the image view's highlight.
  iconImageView->setHighlightedImage(KQWResourceImage(icon + "_selected"));
  titleLabel->setText(FQRead::textOf(type["name"]));
  // Keeps the address and not a copy, so the value passed in must outlive the cell's use of it.
  // Step one passes entries of `types`, which it fills only in its constructor.
  typeInfo = &type;
}

void KQWTaskPhotoTypeCollectionViewCell::setSelected(bool s) {
  CollectionViewCell::setSelected(s);
  iconImageView->setHighlighted(s);
}

KQWPhotoStepOneViewController::KQWPhotoStepOneViewController() {
  stepCount = 0;
  const std::string path = pf::Bundle::main()->pathForResource_ofType("TaskPhotoType", "plist");
  if (!path.empty()) {
    // `types` is taken over only when the file reads well and holds a list; otherwise it keeps its
    // initial value.
    auto read = pf::readPlistFile(path);
    if (read.ok() && read.value.isArray()) types = read.value;
  }
}

void KQWPhotoStepOneViewController::viewDidLoad() {
  KQWPhotoStepBaseViewController::viewDidLoad();
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = {90, 84};
  layout.sectionInset = {20, 10, 10, 10};
  // The types fill each line from edge to edge, however wide the screen.
  const double line = view()->bounds().width() - layout.sectionInset.left - layout.sectionInset.right;
  // n items have n − 1 gaps, hence one spacing added to the line before dividing. For a line of
  // 300 and a starting spacing of 10, floor(310 / 100) gives 3 columns and the spacing becomes
  // floor((300 − 270) / 2) = 15. Rounding down keeps the items from overrunning the line and
  // wrapping early.
  const double columns = std::max(1.0, std::floor((line + layout.minimumInteritemSpacing) /
                                                  (layout.itemSize.width + layout.minimumInteritemSpacing)));
  // A single column has no gap to widen, and the division below would be by zero.
  if (columns > 1)
    layout.minimumInteritemSpacing = std::floor((line - columns * layout.itemSize.width) / (columns - 1));
  typeCollectionView = std::make_shared<ui::CollectionView>(view()->bounds(), layout);
  typeCollectionView->setBackgroundColor(ui::Color::whiteColor());
  typeCollectionView->registerClass_forCellWithReuseIdentifier(
      [] { return std::make_shared<KQWTaskPhotoTypeCollectionViewCell>(); }, "TaskPhotoTypeCollectionViewCell");
  typeCollectionView->dataSource = this;
  typeCollectionView->collectionDelegate = this;
  view()->addSubview(typeCollectionView);
}

long KQWPhotoStepOneViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  return long(types.count());
}

ui::CollectionViewCellPtr KQWPhotoStepOneViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                              ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWTaskPhotoTypeCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath("TaskPhotoTypeCollectionViewCell", ip));
  if (cell) cell->render(types[size_t(ip.row)]);
  return cell;
}

void KQWPhotoStepOneViewController::collectionView_didSelectItemAtIndexPath(ui::CollectionView& c, ui::IndexPath ip) {
  // The selection has to be in place before the segue, because prepareForSegue_sender reads the
  // chosen type back from the collection view.
  c.selectItemAtIndexPath(ip);
  performSegueWithIdentifier_sender("steptwo", std::any());
}

void KQWPhotoStepOneViewController::prepareForSegue_sender(ui::StoryboardSegue&, const std::any&) {
  auto selected = typeCollectionView->indexPathsForSelectedItems();
  // Without a valid selection the record keeps its earlier type. A negative row turns into a huge
  // number in the cast and is refused by the same test.
  if (selected.empty() || size_t(selected.front().row) >= types.count()) return;
  const Value& type = types[size_t(selected.front().row)];
  task->type = FQRead::textOf(type["id"]);
  task->typeName = FQRead::textOf(type["name"]);
}

// ---- step two ----

KQWPhotoStepTwoViewController::~KQWPhotoStepTwoViewController() {
  // The member's address serves as the observer's identity, so this removes both keyboard
  // observers should the screen go away without viewWillDisappear having run.
  pf::NotificationCenter::defaultCenter()->removeObserver(&keyboardObserver_);
}

void KQWPhotoStepTwoViewController::viewDidLoad() {
  KQWPhotoStepBaseViewController::viewDidLoad();
  const double W = view()->bounds().width();
  addressLocationTextField = std::make_shared<ui::TextField>(ui::Rect(20, 20, W - 40, 36));
  // Filled by the street lookup and not by the user; the detailed address goes into the field
  // below it.
  addressLocationTextField->setUserInteractionEnabled(false);
  addressTextField = std::make_shared<ui::TextField>(ui::Rect(20, 66, W - 40, 36));
  addressTextField->placeholder = "详细地址";
  addressTextField->delegate = this;
  addressTextField->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { textFieldDidChange(); },
                                                      ui::ControlEventEditingChanged);
  noteTextView = std::make_shared<ui::TextView>(ui::Rect(20, 112, W - 40, 100));
  noteTextView->textViewDelegate = this;
  for (ui::View* v : std::initializer_list<ui::View*>{addressLocationTextField.get(), addressTextField.get(), noteTextView.get()}) {
    v->layer().borderColor = kBorderGrey;
    v->layer().borderWidth = 1;
  }
  nextStepButton = orangeButton("下一步", ui::Rect(20, 230, W - 40, 40),
                                call(shared_from_this(), &KQWPhotoStepTwoViewController::clickNext));
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{addressLocationTextField, addressTextField, noteTextView,
                                                               nextStepButton})
    view()->addSubview(v);
  addressTextField->setText(task->address);  // as saved, or typed before going back
  // An empty note shows the prompt, yet task->note stays empty, so an untouched prompt is not sent
  // along as the user's note.
  if (task->note.empty()) {
    noteTextView->textColor = ui::Color::lightGray();  // the prompt's colour
    noteTextView->setText(kNotePrompt);
  } else {
    noteTextView->textColor = ui::Color::gray();
    noteTextView->setText(task->note);
  }
  initRect = view()->frame();
  // Starts a chain each time the step loads: the position arrives in completeLocalGPS, which asks
  // for the street, and completeStreetName then decides through updateNext whether the next button
  // opens.
  ui::ProgressDisplay::showWithStatus("正在获取当前位置");
  MapManager::sharedMapManager()->getLocationPointWithDelegate(
      std::dynamic_pointer_cast<QWMapGPSDelegate>(shared_from_this()));
  nextStepButton->setEnabled(false);
}

void KQWPhotoStepTwoViewController::viewWillAppear(bool animated) {
  KQWPhotoStepBaseViewController::viewWillAppear(animated);
  // Observing only between appearing and disappearing keeps keyboards raised on other screens from
  // moving this view.
  auto center = pf::NotificationCenter::defaultCenter();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  center->addObserver(&keyboardObserver_, [weak](const pf::Notification& n) {
    auto self = std::dynamic_pointer_cast<KQWPhotoStepTwoViewController>(weak.lock());
    if (!self) return;
    self->initRect = self->view()->frame();
    const ui::Rect keyboard = ui::keyboardFrameFromUserInfo(n.userInfo);
    const double duration = n.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue();
    for (const auto& v : self->view()->subviews()) {
      // Only direct subviews are searched, which suffices because the input fields are added
      // straight to the view.
      if (!v->isFirstResponder()) continue;
      // The field's top to 16 below the view's, at most the keyboard's height.
      const double up = std::min(std::max(v->frame().origin.y - 16, 0.0), std::max(keyboard.height(), 0.0));
      // For the note field at y 112 and a keyboard 216 high, `up` is min(96, 216) = 96; for the
      // address field at y 66 it is 50.
      ui::Animator::beginAnimations_context("ResizeView", nullptr);
      ui::Animator::setAnimationDuration(duration);
      const ui::Rect f = self->view()->frame();
      // The origin is set to −up outright and not moved by it, so a second show notification, as
      // when the user changes fields, does not add up with the first.
      self->view()->setFrame(ui::Rect(f.origin.x, -up, f.width(), f.height()));
      ui::Animator::commitAnimations();
      break;
    }
  }, ui::KeyboardWillShowNotification);
  center->addObserver(&keyboardObserver_, [weak](const pf::Notification& n) {
    auto self = std::dynamic_pointer_cast<KQWPhotoStepTwoViewController>(weak.lock());
    if (!self) return;
    ui::Animator::beginAnimations_context("ResizeView", nullptr);
    ui::Animator::setAnimationDuration(n.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue());
    const ui::Rect f = self->view()->frame();
    self->view()->setFrame(ui::Rect(f.origin.x, 0, f.width(), f.height()));
    ui::Animator::commitAnimations();
  }, ui::KeyboardWillHideNotification);
}

void KQWPhotoStepTwoViewController::viewWillDisappear(bool animated) {
  KQWPhotoStepBaseViewController::viewWillDisappear(animated);
  pf::NotificationCenter::defaultCenter()->removeObserver(&keyboardObserver_);
}

void KQWPhotoStepTwoViewController::completeLocalGPS(const std::shared_ptr<FQGPS>& gps) {
  if (!gps) {
    // A zero position stands for "none", so the record does not keep a position from an earlier
    // visit. No street is looked up in this case.
    task->gps = FQGPS::buildQuickWithX_andY_andAccuray(0, 0, 0);
    ui::ProgressDisplay::showErrorWithStatus("无法获取位置");
    addressLocationTextField->setText("暂无位置信息");
    return;
  }
  task->gps = gps;
  MapManager::sharedMapManager()->getAddrInfoWithGps_andDelegate(
      gps, std::dynamic_pointer_cast<QWMapAddressInfoDelegate>(shared_from_this()));
}

void KQWPhotoStepTwoViewController::completeStreetName(const std::shared_ptr<FQAddress>& address) {
  // adderTitle only decides whether the lookup counts as successful; the text shown is put
  // together from province, city and district.
  if (!address || address->adderTitle.empty()) {
    addressLocationTextField->setText("暂无位置信息");
    ui::ProgressDisplay::showErrorWithStatus("无法获取位置");
    isMapSucc = false;
  } else {
    ui::ProgressDisplay::showSuccessWithStatus("获取成功");
    addressLocationTextField->setText(address->province + " " + address->city + " " + address->district);
    isMapSucc = true;
  }
  updateNext();
}

// Needs both a typed address and a found street, whichever comes last, so each event that changes
// one of them calls this. The note is optional and plays no part.
void KQWPhotoStepTwoViewController::updateNext() { nextStepButton->setEnabled(!task->address.empty() && isMapSucc); }

void KQWPhotoStepTwoViewController::textFieldDidChange() {
  // Written to the record on each change and not on leaving, so the text survives going back, when
  // this controller is dropped.
  task->address = addressTextField->text();
  updateNext();
}

void KQWPhotoStepTwoViewController::textViewDidChange(ui::TextView& v) {
  task->note = v.text();
  updateNext();
}

void KQWPhotoStepTwoViewController::textViewDidBeginEditing(ui::TextView& v) {
  // Clears the field only while it still shows the prompt; a real note stays for further editing.
  if (v.text() != kNotePrompt) return;
  v.setText("");
  v.textColor = ui::Color::gray();
}

void KQWPhotoStepTwoViewController::touchesBegan_withEvent(const ui::TouchSet&, const ui::Event&) {
  view()->endEditing(true);
}

void KQWPhotoStepTwoViewController::clickNext() { performSegueWithIdentifier_sender("stepthree", std::any()); }

// ---- step three ----

bool& KQWPhotoStepThreeViewController::photoWanted() {
  // Shared by all instances of step three. True from the tap on the add tile until the next
  // position answer, it tells completeLocalGPS that the answer should lead to the camera.
  static bool* wanted = new bool(false);  // never destroyed
  return *wanted;
}

std::weak_ptr<ui::View>& KQWPhotoStepThreeViewController::chooserView() {
  // Weak, so that once the screen's collection view has gone, openChooser finds nothing to show
  // the sheet in and stops.
  static auto* view = new std::weak_ptr<ui::View>();  // never destroyed
  return *view;
}

void KQWPhotoStepThreeViewController::viewDidLoad() {
  KQWPhotoStepBaseViewController::viewDidLoad();
  // The lists are emptied only on the first visit. Coming again from step two makes a new
  // controller with the same record, whose hasPhotos is then set, and the photos stay.
  if (!task->hasPhotos) {
    task->hasPhotos = true;
    task->photos.clear();
    task->photos_gps.clear();
  }
  const double W = view()->bounds().width(), H = view()->bounds().height();
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = {70, 70};
  layout.sectionInset = {10, 10, 10, 10};
  photoContainerCollectionView = std::make_shared<ui::CollectionView>(ui::Rect(0, 0, W, H - 70), layout);
  photoContainerCollectionView->setBackgroundColor(ui::Color::whiteColor());
  photoContainerCollectionView->registerClass_forCellWithReuseIdentifier(
      [] { return std::make_shared<KQWPhotoCollectionViewCell>(); }, "TaskPhotoAddCollectionCell");
  photoContainerCollectionView->dataSource = this;
  photoContainerCollectionView->collectionDelegate = this;
  view()->addSubview(photoContainerCollectionView);
  // Margins of 20 at both sides and a gap of 10 make the 50. At a width of 320 each button is 135
  // wide, one from 20 to 155 and the other from 165 to 300.
  const double half = (W - 50) / 2;
  btnSave = orangeButton("保存", ui::Rect(20, H - 60, half, 40), call(shared_from_this(), &KQWPhotoStepThreeViewController::onSaveButtonClick));
  btnSubmit = orangeButton("提交", ui::Rect(30 + half, H - 60, half, 40),
                           call(shared_from_this(), &KQWPhotoStepThreeViewController::onSubmitButtonClick));
  photoContainerCollectionView->setAutoresizingMask(ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth);
  for (const auto& b : {btnSave, btnSubmit}) {
    // A flexible top margin keeps the buttons at the bottom edge when the view's height changes,
    // while the photo grid above takes up the difference.
    b->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin);
    view()->addSubview(b);
  }
  setButtons(false);
}

void KQWPhotoStepThreeViewController::setButtons(bool enabled) {
  btnSave->setEnabled(enabled);
  btnSubmit->setEnabled(enabled);
}

long KQWPhotoStepThreeViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  // One more than the photos: the last tile is the add tile, so an empty list still offers a way
  // to take a photo.
  return long(task->photos.size()) + 1;
}

ui::CollectionViewCellPtr KQWPhotoStepThreeViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                                ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWPhotoCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath("TaskPhotoAddCollectionCell", ip));
  if (!cell) return nullptr;
  cell->imgPhoto->setImage(size_t(ip.row) < task->photos.size() ? task->photos[size_t(ip.row)]
                                                               : KQWResourceImage("photograph"));
  return cell;
}

void KQWPhotoStepThreeViewController::collectionView_didSelectItemAtIndexPath(ui::CollectionView& c, ui::IndexPath ip) {
  const size_t i = size_t(ip.row);
  if (i >= task->photos.size()) {  // the add tile
    photoWanted() = true;
    chooserView() = photoContainerCollectionView;
    // The position is asked for before the camera opens, so that a poor signal can be reported
    // first; completeLocalGPS carries on from here.
    MapManager::sharedMapManager()->getLocationPointWithDelegate(
        std::dynamic_pointer_cast<QWMapGPSDelegate>(shared_from_this()));
    return;
  }
  // Tapping a photo removes it at once, without asking.
  task->photos.erase(task->photos.begin() + long(i));
  // Photo and position share an index, so both go together. With 3 photos and 2 positions,
  // removing index 2 finds no position to erase, and its late answer is dropped because the lists
  // are then equally long.
  if (i < task->photos_gps.size()) task->photos_gps.erase(task->photos_gps.begin() + long(i));
  c.reloadData();
  if (task->photos.empty()) setButtons(false);
}

void KQWPhotoStepThreeViewController::completeLocalGPS(const std::shared_ptr<FQGPS>& gps) {
  // Answers to two requests arrive here: the one made by the add tile, marked by the flag, and the
  // one made after a photo was taken.
  if (photoWanted()) {
    if (gps && !KQWIsWeakFix(*gps)) {
      openChooser();
    } else {
      std::weak_ptr<ui::ViewController> weak = shared_from_this();
      alert = std::make_shared<ui::AlertView>(
          "当前GPS信号较差，继续拍照将使任务的审核周期更长，审核通过率降低，您可以等待GPS信号变好时再进行拍照，是否继续？", "",
          nullptr, "继续拍照", std::vector<std::string>{"等待GPS..."});
      alert->onClick = [weak](ui::AlertView& a, long index) {
        auto s = std::dynamic_pointer_cast<KQWPhotoStepThreeViewController>(weak.lock());
        // The cancel button of this alert is titled "继续拍照", so its index means going on with a
        // weak or missing fix. The other button just closes the alert, and the user has to tap the
        // add tile again.
        if (s && index == a.cancelButtonIndex()) s->openChooser();
      };
      alert->show();
    }
    // Cleared whichever way the user goes, so that the answer to the request made after the photo
    // does not open the chooser again.
    photoWanted() = false;
  }
  // A position goes to the first photo still without one, and is ignored when each photo has its
  // own. A null answer adds nothing; makeTask fills such gaps.
  if (gps && task->photos_gps.size() < task->photos.size()) task->photos_gps.push_back(gps);
}

void KQWPhotoStepThreeViewController::openChooser() {
  auto where = chooserView().lock();
  if (!where) return;
  // Checked before offering the sheet, since a device without a camera could not present the
  // picker.
  if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::camera)) {
    alert = std::make_shared<ui::AlertView>("无法拍照", "未能检测到相机", nullptr, "确定", std::vector<std::string>{});
    alert->show();
    return;
  }
  sheet = std::make_shared<ui::ActionSheet>("选择", nullptr, "取消", "拍照", std::vector<std::string>{});
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  sheet->onClick = [weak](ui::ActionSheet& s, long index) {
    auto self = std::dynamic_pointer_cast<KQWPhotoStepThreeViewController>(weak.lock());
    // The sheet has just one other button, "拍照", so any index but cancel means the camera.
    if (!self || index == s.cancelButtonIndex()) return;
    self->picker = std::make_shared<ui::ImagePickerController>();
    self->picker->sourceType = ui::ImagePickerSourceType::camera;
    self->picker->setDelegate(std::dynamic_pointer_cast<ui::ImagePickerControllerDelegate>(self));
    self->presentViewController_animated_completion(self->picker, true, nullptr);
  };
  sheet->showInView(where.get());
}

void KQWPhotoStepThreeViewController::imagePickerControllerDidCancel(ui::ImagePickerController& p) {
  p.dismissViewControllerAnimated_completion(true, nullptr);
}

void KQWPhotoStepThreeViewController::imagePickerController_didFinishPickingMediaWithInfo(ui::ImagePickerController& p,
                                                                                        const ui::PickedMediaInfo& info) {
  // Keeps the screen alive to the end of the method, even if dismissing the picker lets go of
  // other references.
  auto keep = shared_from_this();
  p.dismissViewControllerAnimated_completion(true, nullptr);
  if (!info.originalImage) return;
  // Encoding again at quality 0.6 makes the photo smaller. If the result cannot be read back, the
  // original image is used.
  auto jpeg = ui::Image::fromData(info.originalImage->jpegData(0.6));
  auto upright = IOUtil::fixOrientation(jpeg ? jpeg : info.originalImage);
  if (!upright) return;
  // The photo must be in the list before its position is requested: completeLocalGPS accepts a
  // position only while there are fewer positions than photos.
  task->photos.push_back(std::const_pointer_cast<ui::Image>(upright));
  MapManager::sharedMapManager()->getLocationPointWithDelegate(std::dynamic_pointer_cast<QWMapGPSDelegate>(keep));
  photoContainerCollectionView->reloadData();
  setButtons(true);
}

std::shared_ptr<FQTask> KQWPhotoStepThreeViewController::makeTask() {
  std::vector<std::shared_ptr<FQUserInput>> inputs;
  // The inputs go in a fixed order: type, address, note, then the photos if a list could be built.
  inputs.push_back(FQUserInput::buildUserInputWithType_andDetail(FQInputKindChoice, task->typeName));
  inputs.push_back(FQUserInput::buildUserInputWithType_andDetail(FQInputKindAddress, task->address));
  inputs.push_back(FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, task->note));
  // Photos whose own position never came get the one from step two, or a zero position without
  // that. With 3 photos and 1 position, two copies are added, and the loop below can then index
  // both lists alike. The filling changes the shared record, so a later answer is no longer added.
  auto stepTwo = task->gps ? task->gps : FQGPS::buildQuickWithX_andY_andAccuray(0, 0, 0);
  while (task->photos_gps.size() < task->photos.size()) task->photos_gps.push_back(stepTwo);
  std::vector<FQMediaItem> items;
  for (size_t i = 0; i < task->photos.size(); ++i) {
    FQMediaItem item;
    item.photo = task->photos[i];
    item.gps = task->photos_gps[i];
    items.push_back(std::move(item));
  }
  if (auto photos = FQUserInput::buildGPSPhotoUrlListWithArray(items)) inputs.push_back(photos);
  return FQTask::buildTaskWithTaskId_andUserIputList(0, std::move(inputs));
}

void KQWPhotoStepThreeViewController::onSaveButtonClick() {
  // Saving is refused while a submission is under way, because it would leave the screen before
  // the answer arrives.
  if (submitting_) return;
  ui::ProgressDisplay::showWithStatus("保存中。。。");
  taskManager()->saveTask_andTaskInfoId(*makeTask(), taskInfo() ? taskInfo()->mid : 0);
  ui::ProgressDisplay::showSuccessWithStatus("保存成功");
  leaveTask();
}

void KQWPhotoStepThreeViewController::onSubmitButtonClick() {
  if (submitting_) return;  // one submission at a time
  // Set before the call, so that an answer coming back during it still finds the flag to clear.
  submitting_ = true;
  taskManager()->submitTask_andTaskInfoId_andDelegate(makeTask(), taskInfo() ? taskInfo()->mid : 0,
                                                      std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()));
  ui::ProgressDisplay::showWithStatus("正在提交...");
}

void KQWPhotoStepThreeViewController::completeWithState_andData(int32_t state, const std::any& data) {
  // Released on success and failure alike. After a failure the screen stays open with its photos,
  // and the user can submit again.
  submitting_ = false;
  if (state != TaskManageStateSuccess) {
    ui::ProgressDisplay::showErrorWithStatus("提交失败");
    return;
  }
  ui::ProgressDisplay::showSuccessWithStatus("提交成功");
  // The score is announced while the screen is still in place; leaving comes last because it pops
  // the pager.
  KQWAnnounceEarnedScore(data);
  leaveTask();
}

// ---- storyboard ----

void KQWRegisterTaskPhotoStoryboard() {
  // The destinations are functions, so each segue makes a fresh step and only the pager's record
  // carries data between them. The identifiers "steptwo" and "stepthree" must match those the
  // steps pass to performSegueWithIdentifier_sender.
  ui::Storyboard::registerScene("TaskPhoto_iPhone", "TaskPhotoViewController", [] {
    auto pager = std::make_shared<KQWTaskPhotoStepPageViewController>();
    ui::SegueDefinition embed;
    embed.identifier = "embedSteps";
    embed.kind = ui::SegueKind::embed;
    embed.destination = [] {
      auto one = std::make_shared<KQWPhotoStepOneViewController>();
      ui::SegueDefinition toTwo;
      toTwo.identifier = "steptwo";
      toTwo.kind = ui::SegueKind::push;
      toTwo.destination = [] {
        auto two = std::make_shared<KQWPhotoStepTwoViewController>();
        ui::SegueDefinition toThree;
        toThree.identifier = "stepthree";
        toThree.kind = ui::SegueKind::push;
        toThree.destination = [] { return std::make_shared<KQWPhotoStepThreeViewController>(); };
        two->addSegue(toThree);
        return two;
      };
      one->addSegue(toTwo);
      // The steps get their own navigation controller as the embed's destination, which the
      // pager's prepareForSegue_sender expects and pagerOf relies on.
      return std::make_shared<ui::NavigationController>(one);
    };
    pager->addSegue(embed);
    return pager;
  });
}
