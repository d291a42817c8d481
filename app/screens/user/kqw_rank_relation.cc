/*
 * Builds two list screens, a ranking with the user's own standing above it and a list of followers
 * with a text on what the next level needs. Each builds its views in viewDidLoad, sends its calls
 * with itself as the delegate, and shows a progress display until completeWithState_andData fills
 * the labels and reloads the table. The ranking waits for one answer; the follower screen waits
 * for two, in either order, and tells them apart by the state code. Rows are recycled cells, so
 * each one is filled again from the kept answer whenever the table asks for it.
 */
#include <cctype>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/qw_parser_calls.h"
#include "app/screens/user/kqw_user_answers.h"
#include "app/screens/user/kqw_user_screens.h"
#include "platform/foundation/text.h"
#include "platform/ui/navigation_controller.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;
using pf::Value;

namespace {

std::shared_ptr<ui::Label> addLabel(ui::View& parent, const ui::Rect& frame, double size = 14,
                                    ui::Color color = ui::Color::rgb255(51, 51, 51)) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setFont(ui::Font::systemFontOfSize(size));
  l->setTextColor(color);
  parent.addSubview(l);
  return l;
}

const ui::Color kBorderGrey = ui::Color::rgb255(207, 207, 207);

// The pointer made here shares ownership with the screen but points at its TaskManageDelegate
// part, so the screen lives as long as a call holds it. The screen must already be owned by a
// shared_ptr, which rules out use in a constructor.
template <class T>
std::shared_ptr<TaskManageDelegate> delegateOf(T* self) {
  return std::shared_ptr<TaskManageDelegate>(self->shared_from_this(), static_cast<TaskManageDelegate*>(self));
}

// Byte offset to UTF-16 offset.
size_t utf16At(const std::string& s, size_t byte) {
  // Text runs count UTF-16 units while std::string counts bytes. In "想a" the letter is at byte 3
  // but at unit 1. The offset must lie on a character boundary, or the cut leaves half a character
  // to measure.
  return pf::text::utf16Length(std::string_view(s).substr(0, byte));
}

// A picture address to load; none for an empty one.
std::optional<std::string> pictureUrl(const std::string& url) {
  return url.empty() ? std::nullopt : std::optional<std::string>(url);
}

// A user without a picture of their own shows the default one.
void showPortrait(EMAsyncImageView& view, const std::string& url) {
  view.setImageUrl(pictureUrl(url));
  if (url.empty()) view.setImage(KQWResourceImage("default_avatar"));
}

// The cast matters for Chinese text: where char is signed its bytes are negative, and std::tolower
// is undefined for such values.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Every occurrence of `name` in `text` as it stands (its characters are not a
// pattern), ASCII letters matched in any case; byte offsets.
std::vector<std::pair<size_t, size_t>> occurrences(const std::string& text, const std::string& name) {
  std::vector<std::pair<size_t, size_t>> out;
  // An empty name would match at every position with a length of 0, so the step i += name.size()
  // would never advance and the loop would not end.
  if (name.empty()) return out;
  // Adding on the left keeps the test right when the text is shorter than the name; text.size() -
  // name.size() would wrap round to a huge number.
  for (size_t i = 0; i + name.size() <= text.size();) {
    size_t k = 0;
    while (k < name.size() && lower(text[i + k]) == lower(name[k])) ++k;
    if (k == name.size()) {
      out.emplace_back(i, name.size());
      // The search goes on after the match, so results do not overlap: "aa" in "aaa" gives just
      // (0, 2), since position 2 leaves too little text for another.
      i += name.size();
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

// ---- KQWRankCell

KQWRankCell::KQWRankCell() : TableViewCell(ui::TableViewCellStyle::defaultStyle, "rankCell") {
  rankId = addLabel(*contentView(), ui::Rect(8, 20, 40, 24), 16, ui::Color::rgb255(210, 90, 30));
  userImage = std::make_shared<EMAsyncImageView>(ui::Rect(50, 10, 44, 44));
  contentView()->addSubview(userImage);
  userName = addLabel(*contentView(), ui::Rect(104, 10, 200, 22), 15);
  taskCount = addLabel(*contentView(), ui::Rect(104, 34, 200, 18), 12, ui::Color::rgb255(118, 118, 118));
  for (const auto& l : {userName, taskCount}) l->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
}

// Sets every label and the portrait on each call, because a recycled cell still carries the texts
// of its last row. An entry without a user gets an empty name and the default picture.
void KQWRankCell::initWithRank(const FQRank& rank) {
  rankId->setText(std::to_string(rank.rank));
  userName->setText(rank.user ? rank.user->name : "");
  taskCount->setText("通过审核数:" + std::to_string(rank.passCount));
  showPortrait(*userImage, rank.user ? rank.user->urlPortrait : "");
}

// Drops the address and the picture, so that a recycled row does not start with the previous
// user's portrait while the new one is loading.
void KQWRankCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  userImage->setImageUrl(std::nullopt);
  userImage->setImage(nullptr);
}

// ---- KQWInnerRankViewController

void KQWInnerRankViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("排行榜");
  view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  const ui::Rect b = view()->bounds();
  selfRankView_ = std::make_shared<ui::View>(ui::Rect(0, 0, b.size.width, 80));
  selfRankView_->setBackgroundColor(ui::Color::whiteColor());
  view()->addSubview(selfRankView_);
  selfRank_ = addLabel(*selfRankView_, ui::Rect(8, 28, 60, 24), 16, ui::Color::rgb255(210, 90, 30));
  selfImage_ = std::make_shared<EMAsyncImageView>(ui::Rect(70, 12, 56, 56));
  selfRankView_->addSubview(selfImage_);
  selfName_ = addLabel(*selfRankView_, ui::Rect(136, 16, 180, 22), 15);
  selfSubmitCount_ = addLabel(*selfRankView_, ui::Rect(136, 42, 180, 18), 12, ui::Color::rgb255(118, 118, 118));
  // The frame starts at 88, below the 80-point header and a gap of 8, and leaves 8 points at the
  // sides and the bottom. On a 320 by 480 view it is 304 by 384 and ends at 472.
  rankView_ = std::make_shared<ui::View>(ui::Rect(8, 88, b.size.width - 16, b.size.height - 96));
  rankView_->layer().borderWidth = 0.5;
  rankView_->layer().borderColor = kBorderGrey;
  rankView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(rankView_);
  rankTable_ = std::make_shared<ui::TableView>(rankView_->bounds());
  rankTable_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  rankTable_->dataSource = this;
  rankTable_->tableDelegate = this;
  rankTable_->rowHeight = 64;
  // The identifier must match the one used in tableView_cellForRowAtIndexPath, which fills the
  // dequeued cell as a KQWRankCell without checking that the cast worked.
  rankTable_->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWRankCell>(); }, "rankCell");
  rankView_->addSubview(rankTable_);
  selfRank_->setText("加载中");
  selfSubmitCount_->setText("加载中");
  // Sent after the labels and the table exist, because the answer writes to them. The user's own
  // name and picture do not wait for it: they come from Env, with an empty name and picture number
  // 0 when nobody is signed in.
  BizFacade::sharedBizFacade()->userManager()->getUserRank(delegateOf(this));
  ui::ProgressDisplay::showWithStatus("等待");
  auto user = Env::sharedEnv()->currentUser();
  selfName_->setText(user ? user->name : "");
  selfImage_->setImageUrl(KQWUserPictureUrl(user ? user->avatar : 0));
}

// The progress display is not part of this view, so it has to be taken down here or it could stay
// up over the next screen.
void KQWInnerRankViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  ui::ProgressDisplay::dismiss();
}

void KQWInnerRankViewController::completeWithState_andData(int32_t state, const std::any& data) {
  // The pointer form of any_cast gives null for another type instead of throwing, so an answer of
  // an unexpected type takes the same path as a failed call. The name and picture set at load stay
  // as they are.
  const auto* answer = std::any_cast<QWRankList>(&data);
  if (state != TaskManageStateSuccess || !answer) {
    selfRank_->setText("加载失败");
    selfSubmitCount_->setText("加载失败");
    ui::ProgressDisplay::showErrorWithStatus("获取失败");
    return;
  }
  ui::ProgressDisplay::showSuccessWithStatus("获取成功");
  rankData_ = answer->list;
  // The user's own standing is taken from the answer's extra part, not searched for in the list,
  // so it does not depend on the user being among the rows.
  KQWOwnRank own = KQWOwnRankOf(answer->extra);
  selfRank_->setText(own.rank);
  selfSubmitCount_->setText(own.count);
  rankTable_->reloadData();
}

long KQWInnerRankViewController::tableView_numberOfRowsInSection(ui::TableView&, long) { return long(rankData_.size()); }

ui::TableViewCellPtr KQWInnerRankViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWRankCell>(t.dequeueReusableCellWithIdentifier("rankCell"));
  if (rankData_[size_t(ip.row)]) cell->initWithRank(*rankData_[size_t(ip.row)]);
  return cell;
}

std::shared_ptr<ui::View> KQWInnerRankViewController::tableView_viewForFooterInSection(ui::TableView&, long) {
  return std::make_shared<ui::View>();
}

// ---- KQWFollowCell

KQWFollowCell::KQWFollowCell() : TableViewCell(ui::TableViewCellStyle::defaultStyle, "followcell") {
  userImage = std::make_shared<EMAsyncImageView>(ui::Rect(10, 10, 44, 44));
  contentView()->addSubview(userImage);
  lbUserName = addLabel(*contentView(), ui::Rect(64, 10, 160, 22), 15);
  lbGiftScore = addLabel(*contentView(), ui::Rect(64, 34, 160, 18), 12, ui::Color::rgb255(210, 90, 30));
  lbFollowNum = addLabel(*contentView(), ui::Rect(230, 20, 70, 22), 13, ui::Color::rgb255(118, 118, 118));
  // Laid out on a 320-point row: the names take the extra width, the count
  // keeps to the right edge.
  for (const auto& l : {lbUserName, lbGiftScore}) l->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  // On a 375-point row the 55 extra points go to the left margin, which moves the count from x 230
  // to 285 and keeps its width of 70.
  lbFollowNum->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
}

// The two numbers are easy to mix up: giftScore is shown as coupons (礼券), while score is shown as
// a number of people (人).
void KQWFollowCell::initWithRank(const FQUser& user) {
  lbGiftScore->setText(std::to_string(user.giftScore) + "礼券");
  lbUserName->setText(user.name);
  lbFollowNum->setText(std::to_string(user.score) + "人");
  showPortrait(*userImage, user.urlPortrait);
}

void KQWFollowCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  userImage->setImageUrl(std::nullopt);
  userImage->setImage(nullptr);
}

// ---- KQWRelationViewController

void KQWRelationViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("我的粉丝");
  view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  const ui::Rect b = view()->bounds();
  lbTitle_ = addLabel(*view(), ui::Rect(12, 10, b.size.width - 24, 24), 17, ui::Color::rgb255(210, 90, 30));
  lbText_ = addLabel(*view(), ui::Rect(12, 40, b.size.width - 24, 44), 13);
  // Zero lifts the limit on lines. The text set later has a line break of its own and may wrap as
  // well.
  lbText_->setNumberOfLines(0);
  lbFollowNum_ = addLabel(*view(), ui::Rect(12, 90, 120, 20), 13);
  btnMoreRelation_ = std::make_shared<ui::Button>(ui::Rect(b.size.width - 120, 86, 108, 28));
  btnMoreRelation_->setTitle_forState("邀请更多粉丝", ui::ControlStateNormal);
  btnMoreRelation_->setBackgroundColor(ui::Color::rgb255(210, 90, 30));
  KQWConnect(this, *btnMoreRelation_, &KQWRelationViewController::toMoreRelation);
  view()->addSubview(btnMoreRelation_);
  myTableView_ = std::make_shared<ui::TableView>(ui::Rect(8, 120, b.size.width - 16, b.size.height - 128));
  myTableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  myTableView_->dataSource = this;
  myTableView_->tableDelegate = this;
  myTableView_->rowHeight = 64;
  myTableView_->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWFollowCell>(); }, "followcell");
  myTableView_->layer().borderWidth = 0.5;
  myTableView_->layer().borderColor = kBorderGrey;
  view()->addSubview(myTableView_);
  auto user = Env::sharedEnv()->currentUser();
  // Both calls go out together and answer to this same screen. Without a signed-in user the id
  // sent is 0.
  BizFacade::sharedBizFacade()->userManager()->bindUserRelationWithDelegate_andUserId_andParentId(
      delegateOf(this), user ? user->serverId : 0, 0);
  BizFacade::sharedBizFacade()->taskManager()->getChannelTask(delegateOf(this));
  btnMoreRelation_->setHidden(true);
  // These resets follow the calls, so the code counts on both answers arriving after this method
  // has returned: an answer handled inside a call would have its flag, texts and button undone
  // here.
  isRelationLoaded_ = isTaskInfoLoaded_ = false;
  for (ui::Label* l : {lbTitle_.get(), lbText_.get(), lbFollowNum_.get()}) l->setText("");
  ui::ProgressDisplay::showWithStatus("加载中");
}

// The channel state marks the answer of getChannelTask; any other state is taken as the
// relation's. Each good answer sets its flag and takes the progress display down only if the other
// flag is already set, so the later one ends it. An answer that fits neither case ends it at once.
void KQWRelationViewController::completeWithState_andData(int32_t state, const std::any& data) {
  if (state == TaskManageStateChannel) {
    const auto* info = std::any_cast<std::shared_ptr<FQTaskInfo>>(&data);
    // Without a task the button stays hidden, as it would have nothing to open, but the flag is
    // still set so that the progress display can end.
    taskInfo_ = info ? *info : nullptr;
    if (taskInfo_) btnMoreRelation_->setHidden(false);
    isTaskInfoLoaded_ = true;
    if (isRelationLoaded_) ui::ProgressDisplay::dismiss();
    return;
  }
  const auto* relation = std::any_cast<std::shared_ptr<FQRelation>>(&data);
  if (state == TaskManageStateSuccess && relation && *relation) {
    // Must be stored before refreshUI, which reads relation_ without a null check.
    relation_ = *relation;
    refreshUI();
    myTableView_->reloadData();
    isRelationLoaded_ = true;
    if (isTaskInfoLoaded_) ui::ProgressDisplay::dismiss();
    return;
  }
  ui::ProgressDisplay::dismiss();
}

void KQWRelationViewController::refreshUI() {
  lbTitle_->setText(relation_->title);
  lbText_->setAttributedText(getAttributeString());
  lbFollowNum_->setText(std::to_string(relation_->follows.size()) + "人");
}

ui::AttributedText KQWRelationViewController::getAttributeString() const {
  return relation_ ? attributeString(*relation_) : ui::AttributedText{};
}

// Writes the whole text first and then marks the numbers and titles in it red. With next title 金牌
// and one condition 粉丝, total 10 and current 3, the first line is "想要升级为金牌,需要拥有10个粉丝 " and the
// second "当前拥有粉丝3/10人 ". Null conditions are skipped in the text and in the names alike.
ui::AttributedText KQWRelationViewController::attributeString(const FQRelation& relation) {
  std::string text = "想要升级为" + relation.nextTitle + ",需要";
  for (const auto& c : relation.conditions)
    if (c) text += "拥有" + std::to_string(c->total) + "个" + c->title + " ";
  text += "\r\n当前";
  for (const auto& c : relation.conditions)
    if (c) text += "拥有" + c->title + std::to_string(c->current) + "/" + std::to_string(c->total) + "人 ";
  ui::AttributedText out{text, {}};
  // Takes bytes and stores UTF-16 units. In the example above the first "10" starts at byte 34,
  // after eleven 3-byte characters and a comma, and becomes location 12, length 2.
  auto red = [&](size_t byte, size_t length) {
    ui::TextRun run;
    run.location = utf16At(text, byte);
    run.length = utf16At(text, byte + length) - run.location;
    run.color = ui::Color::red();
    out.runs.push_back(run);
  };
  // Each unbroken row of digits becomes one run, so "3/10" gives two runs and the slash keeps its
  // colour.
  for (size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    red(i, j - i);
    i = j;
  }
  // Titles are searched for in the finished text, so they are marked in both lines. A title
  // containing digits, or one listed twice, yields overlapping runs, which does no harm because
  // all runs have the same colour.
  std::vector<std::string> names{relation.nextTitle};
  for (const auto& c : relation.conditions)
    if (c) names.push_back(c->title);
  for (const auto& name : names)
    for (auto [at, length] : occurrences(text, name)) red(at, length);
  return out;
}

// When the screen directly below is a task step, the user came from the task, so this goes back to
// it instead of opening the task a second time on top.
void KQWRelationViewController::toMoreRelation() {
  auto* nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  // Starts at 1 because each step looks at the entry below, i - 1; the bottom screen has none.
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i].get() == this && dynamic_cast<KQWTaskBaseStepViewController*>(stack[i - 1].get())) {
      nav->popViewControllerAnimated(true);
      return;
    }
  KQWOpenTaskScreen(*this, taskInfo_, nullptr);
}

// Gives 0 rows until the relation has arrived, which is what lets tableView_cellForRowAtIndexPath
// use relation_ unchecked.
long KQWRelationViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return relation_ ? long(relation_->follows.size()) : 0;
}

ui::TableViewCellPtr KQWRelationViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWFollowCell>(t.dequeueReusableCellWithIdentifier("followcell"));
  if (const auto& u = relation_->follows[size_t(ip.row)]) cell->initWithRank(*u);
  return cell;
}

std::shared_ptr<ui::View> KQWRelationViewController::tableView_viewForFooterInSection(ui::TableView&, long) {
  return std::make_shared<ui::View>();
}
