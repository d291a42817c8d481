/*
 * Runs the settings screens of an app: a menu with an unread badge, a notice list with a detail
 * page, a feedback form and an about page. Notices come from the server through the menu screen,
 * which writes them to the local store, recounts the badge and posts a notification; the list then
 * reloads from the store. The list holds the menu screen weakly and uses it to ask for a sync or
 * to lower the badge after a notice is opened. Server replies arrive through
 * completeWithState_andData, and alert and sheet clicks are routed back to the screen that showed
 * them.
 */
#include "app/screens/user/kqw_settings_screens.h"

#include "app/screens/user/kqw_user_answers.h"

#include <cstdlib>

#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/kqw_dao.h"
#include "app/core/util/strings.h"
#include "app/shell/kqw_main_view_controller.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/push/KPush.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/web_view.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;
using pf::Value;

namespace {

std::shared_ptr<KQWMessageDAO> messages() { return KQWDAOFactory::createDAOWithType<KQWMessageDAO>(); }

// Builds a delegate pointer that shares ownership with the screen but points at its
// TaskManageDelegate base, using shared_ptr's aliasing constructor. The screen must already be
// owned by a shared_ptr, because shared_from_this throws otherwise; so it can't be called from a
// constructor.
template <class T>
std::shared_ptr<TaskManageDelegate> delegateOf(T* self) {
  return std::shared_ptr<TaskManageDelegate>(self->shared_from_this(), static_cast<TaskManageDelegate*>(self));
}

const ui::Color kBorderGrey = ui::Color::rgb255(207, 207, 207);

}  // namespace

// ---- KQWLogisticsViewController

KQWLogisticsViewController::KQWLogisticsViewController() : TableViewController(ui::TableViewStyle::grouped) {}

// Builds the static cells and, in the same order, the flat id list rows_. Row taps are resolved by
// position in rows_, so a cell added without its id, or in another order, would shift the actions
// of the rows after it.
void KQWLogisticsViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  const double width = view()->bounds().size.width;
  const std::vector<std::vector<std::pair<const char*, const char*>>> rows = {
      {{"通知", "notelist"}}, {{"发送日志", "log"}, {"检查更新", "update"}}, {{"意见反馈", "feedback"}, {"关于", "about"}},
      {{"退出登录", "logout"}}};
  std::vector<StaticSection> sections;
  for (const auto& group : rows) {
    StaticSection section;
    for (auto [title, id] : group) {
      auto cell = std::make_shared<ui::TableViewCell>();
      cell->setFrame(ui::Rect(0, 0, width, 44));
      cell->textLabel()->setText(title);
      if (std::string(id) == "notelist") {
        // The badge lives inside the notice row and stays hidden until setBadge gets a count of at
        // least 1.
        noticeCount_ = std::make_shared<ui::Label>(ui::Rect(width - 70, 12, 24, 20));
        noticeCount_->setBackgroundColor(ui::Color::rgb255(228, 83, 20));
        noticeCount_->setTextColor(ui::Color::whiteColor());
        noticeCount_->setTextAlignment(ui::TextAlignment::center);
        noticeCount_->setHidden(true);
        cell->contentView()->addSubview(noticeCount_);
      }
      if (std::string(id) == "logout") cell->setBackgroundColor(ui::Color::clear());
      rows_.push_back(id);
      section.cells.push_back(cell);
    }
    sections.push_back(section);
  }
  setStaticSections(sections);
}

// Gives the start time for the next notice request in whole epoch seconds: the publish date of the
// first message the store returns. With an empty store, or a first message without a date, it
// falls back to 1 November 2013, and to 0 if that text can't be parsed.
long KQWLogisticsViewController::syncSince() {
  auto all = messages()->getAllMessage();
  if (!all.empty() && all.front()->publishDate) return long(all.front()->publishDate->epochSeconds);
  return long(pf::text::parseDate("2013-11-01 00:00:00", "yyyy-MM-dd HH:mm:ss").value_or(0));
}

// The text is kept even while the label doesn't exist yet, so a call before viewDidLoad does no
// harm. A count of 3 shows "3"; a count of 0 stores "0" but hides the label and leaves its old
// text in place.
void KQWLogisticsViewController::setBadge(long n) {
  noticeCountClone_ = std::to_string(n);
  if (!noticeCount_) return;
  noticeCount_->setHidden(n < 1);
  if (n >= 1) noticeCount_->setText(noticeCountClone_);
}

void KQWLogisticsViewController::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  synchroniseNotices();
  pf::NotificationCenter::defaultCenter()->postNotificationName("HIDE-REFRESH");
}

// Sends the request and then sets the badge from what the store holds at that point. When the
// reply brings changes, completeWithState_andData writes them and counts again.
void KQWLogisticsViewController::synchroniseNotices() {
  BizFacade::sharedBizFacade()->messageManager()->getNoticesList_andUpdateTime(delegateOf(this),
                                                                              std::to_string(syncSince()));
  setBadge(long(messages()->getNewMessage().size()));
}

void KQWLogisticsViewController::completeWithState_andData(int32_t state, const std::any& data) {
  // The pointer form of any_cast yields null for an empty or differently typed payload instead of
  // throwing, so such a reply ends in the early return below.
  const Value* reply = std::any_cast<Value>(&data);
  // The log upload's answer and failures: the progress display goes.
  if (state != TaskManageStateNotices || !reply) {
    ui::ProgressDisplay::dismiss();
    return;
  }
  auto dao = messages();
  // Applies the changes one at a time: a known notice id is updated, an unknown one inserted, and
  // a removal is carried out when the notice is stored and skipped otherwise. Receiving the same
  // change twice therefore updates the notice rather than adding a second copy.
  for (const KQWNoticeChange& c : KQWNoticeChanges(*reply, pf::nowEpochSeconds())) {
    auto stored = dao->finddMessageByNoticeId(c.message.noticeId);
    if (!c.remove) {
      if (stored) dao->updateMessage(c.message);
      else dao->insertNewMessage(c.message);
    } else if (stored) {
      dao->delMessage(c.message);
    }
  }
  // Counted after the loop so the badge reflects the whole reply. The notification follows the
  // writes too, since the notice list answers it by re-reading the store.
  setBadge(long(dao->getNewMessage().size()));
  pf::NotificationCenter::defaultCenter()->postNotificationName(kNoticesStoredNotification);
}

std::optional<double> KQWLogisticsViewController::tableView_heightForHeaderInSection(ui::TableView&, long s) {
  if (s == 0) return 15.0;
  return std::nullopt;
}

// Turns section and row into an index into rows_ by adding the sizes of the sections before it.
// With sections of 1, 2, 2 and 1 cells, section 2 row 1 gives 1 + 1 + 2 = 4, which is "about". An
// index past the end is ignored.
void KQWLogisticsViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  size_t flat = size_t(ip.row);
  for (long s = 0; s < ip.section; ++s) flat += staticSections()[size_t(s)].cells.size();
  if (flat >= rows_.size()) return;
  const std::string& id = rows_[flat];
  if (id == "log") {
    Env::sharedEnv()->zip();  // the log folder as it is now
    BizFacade::sharedBizFacade()->sysManager()->uploadLogZipWithDelegate(delegateOf(this));
    ui::ProgressDisplay::showWithStatus("正在提交...");
  } else if (id == "update") {
    ui::ProgressDisplay::showWithStatus("正在检查更新。。。");
    checkNewVersion();
  } else if (id == "logout") {
    logout();
  } else {
    // Three ids are left at this point, so whatever is neither "notelist" nor "feedback" opens the
    // about screen. A new row id needs its own branch above or a scene name here, or it would open
    // that screen as well.
    const char* scene = id == "notelist" ? "KQWNoticesListViewController"
                        : id == "feedback" ? "KQWFeedbackViewController"
                                           : "KQWAboutViewController";
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    // Asking hasScene first leaves the screen null when the storyboard or the scene is absent, and
    // then nothing is pushed.
    auto screen = board && board->hasScene(scene) ? board->instantiateViewControllerWithIdentifier(scene) : nullptr;
    // Must be set before the push, because the list uses this link when it appears to start a
    // sync.
    if (auto list = std::dynamic_pointer_cast<KQWNoticesListViewController>(screen))
      list->logViewController = std::static_pointer_cast<KQWLogisticsViewController>(shared_from_this());
    if (screen && navigationController()) navigationController()->pushViewController_animated(screen, true);
  }
}

// The version request runs on a background queue and its result is handled on the main queue,
// where the alerts are shown. Both blocks capture the screen weakly, so a slow request doesn't
// keep a closed screen alive.
void KQWLogisticsViewController::checkNewVersion() {
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  pf::DispatchQueue::globalQueue()->async([weak] {
    std::optional<Value> record = CheckVersion::sharedController()->requestVersionXML();
    pf::DispatchQueue::mainQueue()->async([weak, record] {
      auto self = std::dynamic_pointer_cast<KQWLogisticsViewController>(weak.lock());
      // Dismissed before the checks, so the progress display goes away even if the screen is gone
      // or no version record came back. In those two cases no alert follows.
      ui::ProgressDisplay::dismiss();
      if (!self || !record) return;
      std::string local = pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
      if (CheckVersion::isNewerVersion((*record)["version"].string(), local))
        self->alertUpdate((*record)["releaseNotes"].string());
      else
        self->alertNoNewVersion();
    });
  });
}

// Empty release notes end the check without an alert, even though a newer version was found.
void KQWLogisticsViewController::alertUpdate(const std::string& notes) {
  ui::ProgressDisplay::dismiss();
  if (notes.empty()) return;
  auto alert = std::make_shared<ui::AlertView>("有新版本啦", notes, nullptr, "取消", std::vector<std::string>{"升级吧"});
  alert->onClick = KQWAlertClicks(this);
  alert->messageAlignment = ui::TextAlignment::left;
  alert->show();
}

void KQWLogisticsViewController::alertNoNewVersion() {
  ui::ProgressDisplay::dismiss();
  std::make_shared<ui::AlertView>("检查更新", "当前版本已经是最新版本，无需更新。", nullptr, "确定", std::vector<std::string>{})
      ->show();
}

// Serves the update alert, whose one button besides cancel opens the store page from the settings.
// The "no new version" alert sets no click handler, so its button doesn't lead here.
void KQWLogisticsViewController::alertView_clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (index == alert.cancelButtonIndex()) return;
  ui::Application::sharedApplication().openURL(pf::Settings::stringForKey("storePageUrl"));
}

void KQWLogisticsViewController::logout() {
  auto sheet = std::make_shared<ui::ActionSheet>("退出登陆吗?", nullptr, "取消", "退出", std::vector<std::string>{});
  sheet->onClick = KQWSheetClicks(this, &KQWLogisticsViewController::actionSheet_didDismissWithButtonIndex);
  // The sheet is shown in the tab bar controller's view when there is one, and in this screen's
  // own view otherwise.
  ui::TabBarController* tabs = tabBarController();
  sheet->showInView(tabs ? tabs->view().get() : view().get());
}

// The choice is recognised by its button title, so the text compared here must stay identical to
// the one logout() gives the sheet. Cancel or any other title does nothing.
void KQWLogisticsViewController::actionSheet_didDismissWithButtonIndex(ui::ActionSheet& sheet, long index) {
  if (sheet.buttonTitleAtIndex(index) != "退出") return;
  auto manager = PEXOMainManager::sharedManager();
  std::shared_ptr<PEXOMainManagerDelegate> self(shared_from_this(), static_cast<PEXOMainManagerDelegate*>(this));
  // The delegate is set before the logout starts, so that pexoManager_didLogOut on this screen can
  // receive the result. The pointer shares ownership with the screen, in the same way as
  // delegateOf.
  manager->setDelegate(self);
  if (auto model = manager->currentLoginModel()) {
    manager->loginService()->logout(model);
    return;
  }
  // Without a current login model there is no session to end; a short hint, hidden after 2
  // seconds, says so.
  PEXOHudHelper::getInstance()->showHudOnView_caption_image_acitivity_autoHideTime(view().get(), std::string("还没有登录~"),
                                                                                  nullptr, false, 2.0);
}

// Runs once the account service reports the logout: the navigation stack returns to its root, then
// the push channel is unbound and the social login state is reset.
void KQWLogisticsViewController::pexoManager_didLogOut(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) {
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(false);
  KPush::unbindChannel();
  // The social accounts the person bound go with their session: the next
  // account on the device starts unbound.
  KSSocialShareSDK_Internal::loginStatusChangedWithKsuss_result(std::nullopt, {});
}

// ---- KQWNoticesListViewController

namespace {

// A notice row with an icon, title, summary and date. The subviews are created once in the
// constructor, and initWithNotices refills them whenever the cell is used for another notice.
class KQWNoticeListTableViewCell : public ui::TableViewCell {
 public:
  KQWNoticeListTableViewCell() : TableViewCell(ui::TableViewCellStyle::defaultStyle, "cell") {
    image = std::make_shared<ui::ImageView>(ui::Rect(10, 20, 32, 32));
    contentView()->addSubview(image);
    auto add = [&](const ui::Rect& r, double size) {
      auto l = std::make_shared<ui::Label>(r);
      l->setFont(ui::Font::systemFontOfSize(size));
      contentView()->addSubview(l);
      return l;
    };
    title = add(ui::Rect(52, 8, 180, 22), 15);
    summary = add(ui::Rect(52, 34, 250, 30), 12);
    // The date spans 230 to 310 on a 320-point row, which leaves a 10-point margin. The flexible
    // left margin set below keeps that gap on wider rows while title and summary stretch.
    time = add(ui::Rect(230, 8, 80, 18), 11);
    // Laid out on a 320-point row: the date keeps to the right edge.
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    summary->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    time->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  }
  // Sets every visible part, because a reused cell still shows its previous notice. A missing
  // publish date therefore writes an empty string rather than leaving the old date standing.
  void initWithNotices(const std::shared_ptr<FQMessage>& n) {
    notice = n;
    title->setText(n->title);
    summary->setText(n->desc);
    time->setText(n->publishDate ? NSDate_QW::toStandardYYYYMMDD(*n->publishDate) : "");
    pf::Console::logf("notice_type %d", n->type);
    image->setImage(KQWResourceImage(KQWNoticesListViewController::iconName(*n)));
  }
  std::shared_ptr<ui::ImageView> image;
  std::shared_ptr<ui::Label> title, summary, time;
  std::shared_ptr<FQMessage> notice;
};

}  // namespace

// Picks the icon from two facts: type 1 marks an unread notice, and a non-empty url marks one that
// opens a link. An unread notice with a link gives "notice_link_new"; once opened, its type is 0
// and it gives "notice_link".
std::string KQWNoticesListViewController::iconName(const FQMessage& n) {
  const bool link = !n.url.empty();
  if (n.type == 1) return link ? "notice_link_new" : "notice_new";
  return link ? "notice_link" : "notice";
}

KQWNoticesListViewController::~KQWNoticesListViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void KQWNoticesListViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("通知");
  noticeList_ = std::make_shared<ui::TableView>(view()->bounds());
  noticeList_->dataSource = this;
  noticeList_->tableDelegate = this;
  noticeList_->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWNoticeListTableViewCell>(); }, "cell");
  view()->addSubview(noticeList_);
  // The first fill comes from the local store, so saved notices are listed without waiting for the
  // server. Later fills come through the notification observed below.
  readStore();
  ui::ProgressDisplay::dismiss();
  auto self = std::static_pointer_cast<KQWNoticesListViewController>(shared_from_this());
  pf::NotificationCenter::defaultCenter()->addObserver(self, &KQWNoticesListViewController::noticesStored,
                                                       KQWLogisticsViewController::kNoticesStoredNotification);
}

void KQWNoticesListViewController::noticesStored(const pf::Notification&) { readStore(); }

void KQWNoticesListViewController::readStore() {
  noticeData_ = messages()->getAllMessage();
  if (noticeList_) noticeList_->reloadData();
}

// Appearing inside a tab bar controller asks the menu screen for a fresh sync, provided that
// screen still exists. The list isn't touched here; it reloads when the stored-notices
// notification arrives.
void KQWNoticesListViewController::viewWillAppear(bool animated) {
  KQWViewController::viewWillAppear(animated);
  if (!tabBarController()) return;
  if (auto settings = logViewController.lock()) settings->synchroniseNotices();
}

// An empty list still reports one row, which carries the "no notices" text. The height, cell and
// selection methods test the same emptiness and must keep agreeing with this count, since indexing
// noticeData_ for that row would run past its end.
long KQWNoticesListViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return noticeData_.empty() ? 1 : long(noticeData_.size());
}

std::optional<double> KQWNoticesListViewController::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return noticeData_.empty() ? 273.0 : 75.0;
}

ui::TableViewCellPtr KQWNoticesListViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  if (noticeData_.empty()) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "nonecell");
    cell->textLabel()->setText("暂无通知");
    cell->textLabel()->setTextAlignment(ui::TextAlignment::center);
    return cell;
  }
  // The identifier must match the one registered in viewDidLoad; the cast relies on that
  // registration creating this cell class.
  auto cell = std::dynamic_pointer_cast<KQWNoticeListTableViewCell>(t.dequeueReusableCellWithIdentifier("cell"));
  cell->initWithNotices(noticeData_[size_t(ip.row)]);
  return cell;
}

std::shared_ptr<ui::View> KQWNoticesListViewController::tableView_viewForFooterInSection(ui::TableView&, long) {
  return std::make_shared<ui::View>();
}

void KQWNoticesListViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  if (noticeData_.empty()) return;
  // This is the same object the list holds, so changing its type also changes the row: the reload
  // below shows the read icon without a new read of the store.
  auto notice = noticeData_[size_t(ip.row)];
  // Opened, its link or its detail, the notice is read: its dot and its
  // share of the settings badge go for good.
  notice->type = 0;
  messages()->updateMessage(*notice);
  noticeList_->reloadData();
  // Counted after the update has been stored, so the opened notice is no longer included and the
  // menu badge drops at once if it was unread.
  const long n = long(messages()->getNewMessage().size());
  pf::Console::logf("messageloag count %ld", n);
  if (auto settings = logViewController.lock()) settings->setBadge(n);
  // A notice with a link leaves for that address and gets no detail page; the others push a detail
  // screen with their stored content.
  if (!notice->url.empty()) {
    ui::Application::sharedApplication().openURL(notice->url);
    return;
  }
  auto detail = std::make_shared<KQWNoticeDetailViewController>();
  detail->notice = notice;
  if (auto* nav = navigationController()) nav->pushViewController_animated(detail, true);
}

// The notice has to be assigned before the view loads, because its fields are read once here.
// Without one, the labels and the web view stay empty.
void KQWNoticeDetailViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  const ui::Rect b = view()->bounds();
  auto frame = std::make_shared<ui::View>(ui::Rect(8, 8, b.size.width - 16, b.size.height - 16));
  frame->layer().borderWidth = 0.5;
  frame->layer().borderColor = kBorderGrey;
  frame->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(frame);
  noticeTitle_ = std::make_shared<ui::Label>(ui::Rect(8, 8, b.size.width - 32, 24));
  time_ = std::make_shared<ui::Label>(ui::Rect(8, 34, b.size.width - 32, 18));
  // Coordinates are relative to the bordered frame, which is inset by 8 points. In a view 480 high
  // the frame is 464 high and the web view runs from 58 to 448, leaving 16 points at the bottom.
  auto web = std::make_shared<ui::WebView>(ui::Rect(8, 58, b.size.width - 32, b.size.height - 90));
  web->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{noticeTitle_, time_, web}) frame->addSubview(v);
  if (notice) {
    noticeTitle_->setText(notice->title);
    time_->setText(notice->publishDate ? NSDate_QW::toStandardYYYYMMDD(*notice->publishDate) : "");
    web->loadHTMLString_baseURL(notice->content, "");
  }
}

// ---- KQWFeedbackViewController

void KQWFeedbackViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("意见反馈");
  const ui::Rect b = view()->bounds();
  content_ = std::make_shared<ui::TextView>(ui::Rect(10, 10, b.size.width - 20, 160));
  // The prompt is ordinary text in the field, not a separate hint, so submit() has to compare
  // against it to turn down an untouched form.
  content_->setText(kPlaceholder);
  content_->textViewDelegate = this;
  content_->layer().borderWidth = 0.5;
  content_->layer().borderColor = kBorderGrey;
  view()->addSubview(content_);
  auto submit = std::make_shared<ui::Button>(ui::Rect(0, 0, 44, 32));
  submit->setTitle_forState("提交", ui::ControlStateNormal);
  submit->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  submit->setBackgroundColor(ui::Color::clear());
  KQWConnect(this, *submit, &KQWFeedbackViewController::submit);
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(submit));
}

bool KQWFeedbackViewController::textViewShouldBeginEditing(ui::TextView& v) {
  // The prompt stands in the field until the first editing empties it.
  if (v.tag() == 0) {
    v.setText("");
    // Tag 1 records that the prompt has been cleared. Without it, returning to the field would
    // wipe what the person had already typed.
    v.setTag(1);
  }
  return true;
}

// A touch that reaches the screen itself ends editing in its subviews, which lets the text field
// give up focus.
void KQWFeedbackViewController::touchesBegan_withEvent(const ui::TouchSet& touches, const ui::Event& event) {
  KQWViewController::touchesBegan_withEvent(touches, event);
  view()->endEditing(true);
}

void KQWFeedbackViewController::submit() {
  content_->resignFirstResponder();
  const std::string text = content_->text();
  // Length is counted in UTF-16 units. A common Chinese character counts as 1 and most emoji as 2
  // or more, so 200 such characters pass while 101 two-unit emoji, 202 units, are refused.
  const size_t length = pf::text::utf16Length(text);
  if (!text.empty() && length <= 200 && text != kPlaceholder) {
    ui::ProgressDisplay::showWithStatus("正在提交...");
    BizFacade::sharedBizFacade()->sysManager()->feedbackWithDelegate_andContent(delegateOf(this), text);
    return;
  }
  auto alert = std::make_shared<ui::AlertView>("提交失败", "您的反馈字数需要大于0小于200，谢谢配合", nullptr, "好的",
                                               std::vector<std::string>{});
  // Uses the same click handler as the success alert, but this button isn't titled "OK", so the
  // form stays open with its text for another try.
  alert->onClick = KQWAlertClicks(this);
  alert->show();
}

// Success shows an alert whose "OK" button closes the form. Any other state reports an error and
// leaves the form and its text in place.
void KQWFeedbackViewController::completeWithState_andData(int32_t state, const std::any&) {
  if (state == TaskManageStateSuccess) {
    ui::ProgressDisplay::showSuccessWithStatus("提交成功");
    auto alert = std::make_shared<ui::AlertView>("反馈成功", "感谢您的反馈，我们会及时处理", nullptr, "OK",
                                                 std::vector<std::string>{});
    alert->onClick = KQWAlertClicks(this);
    alert->show();
    return;
  }
  ui::ProgressDisplay::showErrorWithStatus("提交失败");
}

// The title decides which alert was answered: "OK" belongs to the success alert and goes back one
// screen. Renaming that button means changing this comparison as well.
void KQWFeedbackViewController::alertView_clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (alert.buttonTitleAtIndex(index) != "OK") return;
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- KQWAboutViewController

std::function<void()>& KQWAboutViewController::terminator() {
  // Created on the first call and returned by reference, so a caller can replace the function that
  // ends the process. The default asks the application to terminate, and exits directly if that
  // call returns.
  static std::function<void()> end = [] {
    ui::Application::sharedApplication().terminate();
    std::exit(0);
  };
  return end;
}

std::string KQWAboutViewController::introductionText() const {
  return "       VeskarWovenlot是由VeskarPellquor联手Veskar地图一期开发的基于任务奖励模式的App。\r\n"
         "VeskarWovenlot的玩法十分简单，用户只需要根据任务引导，一步步完成任务要求，最后保存、提交任务，待任务审核通过后就可拿到对应的礼券奖励；礼券可以在" +
         pf::Settings::stringForKey("siteHost") + "兑换礼品，U盘、T恤、单反等应有尽有。";
}

std::string KQWAboutViewController::contactText() const {
  return "邮箱：" + pf::Settings::stringForKey("contactMail") + "\nRavlo群：VeskarWovenlot\nQQ群：" +
         pf::Settings::stringForKey("contactQQGroup") + "\n平台：" + pf::Settings::stringForKey("siteHost");
}

// Builds a bordered block with a heading, a rule and read-only text. The body starts at 40 and the
// block is textHeight + 42 high, so 2 points remain below it. The introduction, at y 10 with text
// height 143, is 185 high and ends at 195; the next block starts at 205.
std::shared_ptr<ui::View> KQWAboutViewController::buildBlock(double y, const std::string& title, const std::string& text,
                                                             double textHeight) {
  const double width = view()->bounds().size.width - 20;
  auto block = std::make_shared<ui::View>(ui::Rect(10, y, width, textHeight + 42));
  block->setBackgroundColor(ui::Color::whiteColor());
  block->layer().borderWidth = 0.5;
  block->layer().borderColor = kBorderGrey;
  auto label = std::make_shared<ui::Label>(ui::Rect(10, 8, width - 20, 22));
  label->setFont(ui::Font::boldSystemFontOfSize(15));
  label->setText(title);
  block->addSubview(label);
  auto rule = std::make_shared<ui::View>(ui::Rect(0, 36, width, 1));
  rule->setBackgroundColor(kBorderGrey);
  block->addSubview(rule);
  auto body = std::make_shared<ui::TextView>(ui::Rect(6, 40, width - 12, textHeight));
  body->font = ui::Font::systemFontOfSize(13);
  body->textColor = ui::Color::rgb255(102, 102, 102);
  body->editable = false;
  body->setText(text);
  block->addSubview(body);
  return block;
}

std::shared_ptr<ui::View> KQWAboutViewController::buildIntroductionView() {
  auto bundle = pf::Bundle::main();
  std::string title = bundle->objectForInfoDictionaryKey("CFBundleDisplayName").stringValue() + " " +
                      bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
  // Outside the production environment the heading also carries an internal-test label after the
  // app name and version.
  if (!Env::sharedEnv()->isProd()) title += " 内测版";
  return buildBlock(10, title, introductionText(), 143);
}

std::shared_ptr<ui::View> KQWAboutViewController::buildLawView() {
  const std::string site = pf::Settings::stringForKey("siteHost");
  // Placed by hand below the introduction: 225 + 42 makes it 267 high, ending at 472, 10 points
  // above the contact block at 482. A change to one block's text height means moving the blocks
  // after it.
  return buildBlock(205, "用户协议",
                    "1.  您完成并提交任务即视为允许VeskarWovenlot及Veskar旗下产品使用搜集您的数据；\n2.  "
                    "VeskarWovenlot通过发布任务获取您的部分数据用以提高Veskar产品为您提供更好服务；\n3.  "
                    "数据将仅被用于提升Veskar产品提供更好服务，VeskarWovenlot不会主动泄露信息或在未征得用户同意的情况下将信息公布或部分公布；\n4.  "
                    "我们将对提供有价值数据的用户予以礼券奖励，礼券可以在" +
                        site + "兑换礼品；\n5.  在法律允许范围内Veskar享有本协议的最终修改权及解释权；",
                    225);
}

std::shared_ptr<ui::View> KQWAboutViewController::buildContactView() {
  auto contact = buildBlock(482, "联系方式", contactText(), 80);
  // A button without a title, added last so that it lies over the heading at the block's top left
  // corner. Its taps go to singleTap.
  auto secret = std::make_shared<ui::Button>(ui::Rect(0, 0, 180, 40));
  KQWConnect(this, *secret, &KQWAboutViewController::singleTap);
  contact->addSubview(secret);
  return contact;
}

void KQWAboutViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("关于");
  auto scroll = std::make_shared<ui::ScrollView>(view()->bounds());
  // The contact block ends at 482 + 80 + 42 = 604, so a content height of 710 leaves 106 points
  // beneath it. Taller blocks need this number raised, or their end can't be scrolled into view.
  scroll->setContentSize(ui::Size{view()->bounds().size.width, 710});
  scroll->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  scroll->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(scroll);
  auto introduction = buildIntroductionView();
  introductionView_ = introduction;
  scroll->addSubview(introduction);
  scroll->addSubview(buildLawView());
  auto contact = buildContactView();
  contactView_ = contact;
  scroll->addSubview(contact);
}

// Taps are ignored until the count reaches 10. That tap flips the stored "revert" flag, 0 to 1 or
// 1 to 0, and ends the app.
void KQWAboutViewController::singleTap() {
  if (++tapCount_ < 10) return;
  auto defaults = pf::UserDefaults::standard();
  defaults->setInteger_forKey(defaults->boolForKey("revert") ? 0 : 1, "revert");
  // Written out before the terminator runs, since the process is about to end and an unsaved
  // change could be lost.
  defaults->synchronize();
  terminator()();
}
