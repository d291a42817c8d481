/*
 * Builds the user's own tab from two child screens: a page with picture, name and totals, and a
 * table of actions below it. Both fill themselves in viewDidLoad and then follow notifications:
 * "ADD-SCORE" adds points to the totals, "refresh-num" replaces the drafts count. Buttons and the
 * help popup reach the page through weak calls, so nothing happens once the page is gone.
 * KQWOpenTaskScreen stands apart and opens a task's step screen on behalf of another screen.
 */
#include "app/screens/user/kqw_user_screens.h"

#include <cstdlib>

#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/qw_parser_calls.h"
#include "kits/social/KSSocialShareContent.h"
#include "platform/ui/alert.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/foundation/json.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/tab_bar_controller.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;
using pf::Value;

namespace {

template <class T>
std::shared_ptr<TaskManageDelegate> delegateOf(T* self) {
  // The aliasing constructor shares the screen's reference count while pointing at its delegate
  // base, so whoever holds the result keeps the whole screen alive.
  return std::shared_ptr<TaskManageDelegate>(self->shared_from_this(), static_cast<TaskManageDelegate*>(self));
}

// The result may be dropped when a parent is given, as the fixed captions do; with a null parent
// the caller holds the only reference.
std::shared_ptr<ui::Label> makeLabel(ui::View* parent, const ui::Rect& frame, double size = 14,
                                     ui::Color color = ui::Color::rgb255(51, 51, 51)) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setFont(ui::Font::systemFontOfSize(size));
  l->setTextColor(color);
  if (parent) parent->addSubview(l);
  return l;
}

std::shared_ptr<ui::Button> makeButton(ui::ViewController& owner, ui::View* parent, const ui::Rect& frame,
                                       const std::string& title, std::function<void()> action) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  // The handler keeps its own copy of `action`, so whatever that captures lives as long as the
  // handler; pass a weakCall for a method of the owning screen.
  b->addTarget_action_forControlEvents(&owner, [action](ui::Control&, unsigned) { action(); },
                                       ui::ControlEventTouchUpInside);
  if (parent) parent->addSubview(b);
  return b;
}

// Weakly held screen calls (controls and timers must not hold the screen).
template <class T>
std::function<void()> weakCall(T* self, void (T::*method)()) {
  // shared_from_this needs a screen that a shared_ptr already owns, so this cannot be used in a
  // constructor.
  std::weak_ptr<ui::ViewController> weak = self->shared_from_this();
  return [weak, method] {
    // The locked pointer keeps the screen alive until the method returns, even if the method
    // closes it.
    if (auto s = std::dynamic_pointer_cast<T>(weak.lock())) ((*s).*method)();
  };
}

const char* const kUnsupported = "当前版本尚未支持该类型的任务，请尝试更新应用至最新版，然后重试";

}  // namespace

std::string KQWUserPictureUrl(int32_t fileId) {
  // File 7 gives the "siteHost" setting followed by "/fernquill/file/showImage/fileid/7". The
  // setting is read at each call, so a changed host applies to the next address.
  return pf::Settings::stringForKey("siteHost") + "/fernquill/file/showImage/fileid/" + std::to_string(fileId);
}

void KQWOpenTaskScreen(ui::ViewController& from, const std::shared_ptr<FQTaskInfo>& info,
                       const std::shared_ptr<FQScene>& scene) {
  // A null `info` and a task for which buildView returns no screen end in the same alert.
  auto screen = info ? KQWTaskBaseStepViewController::buildView(info) : nullptr;
  if (!screen) {
    std::make_shared<ui::AlertView>("出现错误", kUnsupported, nullptr, "确定", std::vector<std::string>{})->show();
    return;
  }
  // The scene is set before the push, so the screen already has it when it appears.
  if (scene) screen->setScene(scene);
  if (auto* nav = from.navigationController()) nav->pushViewController_animated(screen, true);
}

// ---- KQWSelfViewController

KQWSelfViewController::~KQWSelfViewController() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

std::string KQWSelfViewController::scoreHelpText() {
  return "什么是账户余额？\r\n账户余额=Wovenlot+Pellquor平台网站收益-总支出（礼品兑换等）\r\n什么是Pellquor平台网站收益？\r\n"
         "Pellquor平台网站是" +
         pf::Settings::stringForKey("siteHost") + "和Wovenlot一样，也可以通过做任务来赚礼券";
}

void KQWSelfViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::rgb255(70, 125, 60));
  auto user = Env::sharedEnv()->currentUser();
  userAvatarImageView_ = std::make_shared<EMAsyncImageView>(ui::Rect(20, 20, 64, 64));
  userAvatarImageView_->setImage(KQWResourceImage("default_avatar"));
  view()->addSubview(userAvatarImageView_);
  userNameLabel_ = makeLabel(view().get(), ui::Rect(100, 20, 200, 24), 17, ui::Color::whiteColor());
  makeLabel(view().get(), ui::Rect(100, 50, 60, 20), 12, ui::Color::whiteColor())->setText("礼券");
  userScoreLabel_ = makeLabel(view().get(), ui::Rect(140, 50, 60, 20), 14, ui::Color::whiteColor());
  makeLabel(view().get(), ui::Rect(100, 72, 60, 20), 12, ui::Color::whiteColor())->setText("积分");
  quarnWorkScoreLabel_ = makeLabel(view().get(), ui::Rect(140, 72, 60, 20), 14, ui::Color::whiteColor());
  makeButton(*this, view().get(), ui::Rect(view()->bounds().size.width - 70, 20, 50, 28), "分享",
             weakCall(this, &KQWSelfViewController::socialShare));
  makeButton(*this, view().get(), ui::Rect(view()->bounds().size.width - 70, 56, 50, 28), "?",
             weakCall(this, &KQWSelfViewController::showScoreHelp));
  // Without a current user the name and both totals stay empty and the default picture remains.
  if (user) {
    userNameLabel_->setText(user->name);
    userScoreLabel_->setText(std::to_string(user->giftScore));
    quarnWorkScoreLabel_->setText(std::to_string(user->qw_score));
    // Ids below 1 stand for no picture, so no address is built for them.
    if (user->avatar >= 1) userAvatarImageView_->setImageUrl(KQWUserPictureUrl(user->avatar));
  }
  userScoreLabel_->sizeToFit();
  auto self = std::static_pointer_cast<KQWSelfViewController>(shared_from_this());
  // Registered last: refreshScore uses both score labels without a null check, so they must exist
  // before a notification can arrive.
  pf::NotificationCenter::defaultCenter()->addObserver(self, &KQWSelfViewController::refreshScore, "ADD-SCORE");
}

void KQWSelfViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  pf::NotificationCenter::defaultCenter()->postNotificationName("HIDE-REFRESH");
}

namespace {
int integerOf(const pf::Notification& n) {
  // A notification without an object, or with one of another type, counts as 0: it leaves the
  // totals as they are but hides the drafts badge.
  if (auto v = n.objectAs<Value>()) return v->intValue();
  return 0;
}
}  // namespace

void KQWSelfViewController::refreshScore(const pf::Notification& n) {
  const int points = integerOf(n);
  // The sum is made from the text on the label, not from the user object: "120" and 5 points give
  // "125". atoi reads an empty label as 0, so the points alone are shown then.
  for (ui::Label* l : {userScoreLabel_.get(), quarnWorkScoreLabel_.get()})
    l->setText(std::to_string(std::atoi(l->text().c_str()) + points));
  // Fitted to the figure it shows now: a longer one is not cut to dots.
  userScoreLabel_->sizeToFit();
}

void KQWSelfViewController::socialShare() {
  auto sheet = std::make_shared<ui::ActionSheet>("这么多礼券，赶紧分享吧！", nullptr, "取消", "分享", std::vector<std::string>{});
  sheet->onClick = KQWSheetClicks(this, &KQWSelfViewController::actionSheet_clickedButtonAtIndex);
  ui::TabBarController* tabs = tabBarController();
  // The sheet goes over the tab controller's view, or over the page's own view when there is no
  // tab controller.
  sheet->showInView(tabs ? tabs->view().get() : view().get());
}

void KQWSelfViewController::actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
  // The button is recognised by its title, not its index, so this text must stay the same as the
  // one given to the sheet in socialShare.
  if (sheet.buttonTitleAtIndex(index) == "分享") shareAction();
}

void KQWSelfViewController::shareAction() {
  // Name and score come from the labels, so points added since the page loaded are part of the
  // shared text.
  auto content = KSSocialShareContent::shareContentWithDescription_url_title(
      userNameLabel_->text() + " 已经拥有了 " + userScoreLabel_->text() + "的礼券了，小伙伴们快来加入吧！",
      pf::Settings::stringForKey("shareLinkUrl"), "VeskarWovenlot");
  content->addImageWithThumbImage_imageSource(userAvatarImageView_->image(), userAvatarImageView_->image());
  KSSocialShareTheme::setShareMenuStyle(0);
  KSSocialShareSDK_Internal::
      showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
          content, {"sinaweibo", "kaixin", "qqweibo", "qqdenglu", "renren", "weixin_session", "sms", "email"}, true, 26,
          false, nullptr, {}, [](int, const std::string&, const KSSocialError*) {
            // The page does not show how the share ended.
          });
}

void KQWSelfViewController::showScoreHelp() {
  auto& popup = ui::ModalPopupView::shared();
  // The popup is one shared object and can outlive this page, hence the weak call. The close
  // button is switched off below, which leaves closing to this callback.
  auto hide = weakCall(this, &KQWSelfViewController::hideModalView);
  popup.backgroundColor = ui::Color::whiteColor();
  popup.showsCloseButton = false;
  popup.showWithContentView(DynViewHelper::shared()->getScoreHelpWithText_andDelegate(scoreHelpText(), hide));
}

void KQWSelfViewController::hideModalView() { ui::ModalPopupView::shared().hide(true); }

// ---- KQWSelfActionsTableViewController

KQWSelfActionsTableViewController::KQWSelfActionsTableViewController()
    : TableViewController(ui::TableViewStyle::grouped) {}

KQWSelfActionsTableViewController::~KQWSelfActionsTableViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void KQWSelfActionsTableViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  struct Row { const char* title; const char* scene; };
  const std::vector<std::vector<Row>> rows = {
      {{"待提交任务", "PendingTaskViewController"}},
      {{"我的礼券", "KQWScoreViewController"}, {"排行榜", "KQWInnerRankViewController"}, {"我的粉丝", "RelationViewController"}},
      {{"绑定手机号", "KQWPhoneBindViewController"}, {"社交账号绑定", "KQWSocialShareViewController"}}};
  std::vector<StaticSection> sections;
  const double width = view()->bounds().size.width;
  for (const auto& group : rows) {
    StaticSection section;
    // Rows are numbered through all sections while they are built, so cells and targets_ grow
    // together, one entry per cell. tableView_didSelectRowAtIndexPath relies on that match.
    for (const Row& r : group) {
      auto cell = std::make_shared<ui::TableViewCell>();
      cell->setFrame(ui::Rect(0, 0, width, 44));
      cell->textLabel()->setText(r.title);
      cell->accessoryType = ui::TableViewCellAccessoryType::disclosureIndicator;
      // targets_ is empty only while the very first cell is built, so the drafts row alone gets
      // the count label. The test must stay ahead of the push_back below.
      if (targets_.empty()) {
        pendingTaskCountLabel_ = makeLabel(cell->contentView(), ui::Rect(width - 70, 12, 24, 20), 12, ui::Color::whiteColor());
        pendingTaskCountLabel_->setBackgroundColor(ui::Color::rgb255(228, 83, 20));
        pendingTaskCountLabel_->setTextAlignment(ui::TextAlignment::center);
      }
      targets_.push_back(r.scene);
      section.cells.push_back(cell);
    }
    sections.push_back(section);
  }
  setStaticSections(sections);
  // Hides the still empty badge until viewWillAppear has counted the drafts.
  setPendingTaskCount(0);
  auto self = std::static_pointer_cast<KQWSelfActionsTableViewController>(shared_from_this());
  pf::NotificationCenter::defaultCenter()->addObserver(self, &KQWSelfActionsTableViewController::refreshNum, "refresh-num");
}

void KQWSelfActionsTableViewController::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  // The count is read again at each appearance and replaces whatever "refresh-num" set before.
  setPendingTaskCount(long(BizFacade::sharedBizFacade()->taskManager()->getDraftTaskList().size()));
}

void KQWSelfActionsTableViewController::refreshNum(const pf::Notification& n) { setPendingTaskCount(integerOf(n)); }

void KQWSelfActionsTableViewController::setPendingTaskCount(long count) {
  // Nothing is shown before viewDidLoad has made the label.
  if (!pendingTaskCountLabel_) return;
  pendingTaskCountLabel_->setHidden(count <= 0);
  // For 0 or less the old text stays on the hidden label; it is replaced before the label is shown
  // again.
  if (count > 0) pendingTaskCountLabel_->setText(std::to_string(count));
}

std::optional<double> KQWSelfActionsTableViewController::tableView_heightForHeaderInSection(ui::TableView&, long s) {
  if (s == 0) return 15.0;
  // No value leaves the height of the other headers to the table.
  return std::nullopt;
}

void KQWSelfActionsTableViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  size_t flat = 0;
  // Adds up the rows of the sections above: section 1, row 2 gives 1 + 2 = 3,
  // "RelationViewController"; section 2, row 0 gives 1 + 3 = 4, "KQWPhoneBindViewController".
  for (long s = 0; s < ip.section; ++s) flat += staticSections()[size_t(s)].cells.size();
  flat += size_t(ip.row);
  if (flat >= targets_.size()) return;
  auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
  // A scene that the storyboard does not have makes the tap do nothing, since the check comes
  // before instantiation.
  if (!board || !board->hasScene(targets_[flat])) return;
  auto screen = board->instantiateViewControllerWithIdentifier(targets_[flat]);
  if (auto* nav = navigationController()) nav->pushViewController_animated(screen, true);
}

void KQWSelfTabViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  const ui::Rect b = view()->bounds();
  page_ = std::make_shared<KQWSelfViewController>();
  actions_ = std::make_shared<KQWSelfActionsTableViewController>();
  // The containment order of view controllers: add the child first, then its view, and call
  // didMoveToParentViewController last.
  for (const auto& child : std::vector<std::shared_ptr<ui::ViewController>>{page_, actions_}) addChildViewController(child);
  page_->view()->setFrame(ui::Rect(0, 0, b.size.width, 110));
  // The page takes the top 110 points and the table the rest: a height of 480 leaves 370. A change
  // of one number needs the same change in the other two.
  actions_->view()->setFrame(ui::Rect(0, 110, b.size.width, b.size.height - 110));
  // The table takes up later size changes of the tab; the page above keeps its 110 points.
  actions_->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(page_->view());
  view()->addSubview(actions_->view());
  page_->didMoveToParentViewController(this);
  actions_->didMoveToParentViewController(this);
}
