/*
 * Shows the user's coupon scores in one table with two views, grouped by task or by month, and a
 * second screen with the records of one task. The score screen asks for the task groups at load
 * and for the months when that view is first chosen; a month's records are fetched when its header
 * opens it, and at most one month is open. Its requests go through ask(), which ties each answer
 * to its question. The detail screen gets its scene through the segue, then loads the records and
 * the scene list one after the other, the second deciding whether its task button appears.
 */
#include <cctype>
#include <cstdlib>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/qw_parser_calls.h"
#include "app/screens/user/kqw_user_answers.h"
#include "app/screens/user/kqw_user_screens.h"
#include "platform/foundation/json.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/navigation_controller.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;
using pf::Value;

namespace {

// Returned by reference, so the value has to outlive the call; one shared static array does that
// for every month without records.
const Value& emptyValue() {
  static const Value none = Value::array();
  return none;
}

// Null when the answer holds another type. The pointer leads into `data`, so it must not be kept
// after the answer has been handled.
const Value* valueOf(const std::any& data) { return std::any_cast<Value>(&data); }

std::shared_ptr<ui::Label> cellLabel(ui::TableViewCell& cell, const ui::Rect& frame, double size,
                                     ui::Color color = ui::Color::rgb255(51, 51, 51)) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setFont(ui::Font::systemFontOfSize(size));
  l->setTextColor(color);
  cell.contentView()->addSubview(l);
  return l;
}

// For "a-b-c" and '-' the result is "c". A text without the character comes back whole, and one
// that ends with it gives an empty string.
std::string afterLast(const std::string& s, char c) {
  size_t at = s.rfind(c);
  return at == std::string::npos ? s : s.substr(at + 1);
}

// A row's icon: the "icon" of its "extra" JSON, else by title.
void showIcon(EMAsyncImageView& view, const KQWRowIcon& icon) {
  view.setImageUrl(icon.url);
  // The bundled picture is set only when there is no address, so it does not replace one that is
  // being loaded.
  if (!icon.url) view.setImage(KQWResourceImage(icon.image));
}
void rowIcon(EMAsyncImageView& view, const Value& extra, const std::string& title) {
  showIcon(view, KQWRowIconOf(extra, title));
}

// Rows are laid out on 320 points: the title takes the extra width, the
// score keeps to the right edge.
void keepToTheRight(ui::View& title, ui::View& score) {
  title.setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  score.setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
}

const char* const kTaskCell = "scoretaskcell";
const char* const kDayCell = "scoremonthcell";

// A row of the view by task: icon, title and total score. Its 64-point height comes from the
// screen's tableView_heightForRowAtIndexPath, not from the table's rowHeight.
class KQWScoreTaskCell : public ui::TableViewCell {
 public:
  KQWScoreTaskCell() : TableViewCell(ui::TableViewCellStyle::defaultStyle, kTaskCell) {
    imgIcon = std::make_shared<EMAsyncImageView>(ui::Rect(12, 12, 40, 40));
    contentView()->addSubview(imgIcon);
    lbTitle = cellLabel(*this, ui::Rect(62, 20, 180, 24), 15);
    lbScore = cellLabel(*this, ui::Rect(240, 20, 70, 24), 15, ui::Color::rgb255(210, 90, 30));
    keepToTheRight(*lbTitle, *lbScore);
  }
  void initWithData(const Value& d) {
    data = d;
    rowIcon(*imgIcon, d["extra"], d["title"].stringValue());
    lbTitle->setText(d["title"].stringValue());
    lbScore->setText("+" + std::to_string(d["total_score"].intValue()));
  }
  Value data;
  std::shared_ptr<EMAsyncImageView> imgIcon;
  std::shared_ptr<ui::Label> lbTitle, lbScore;
};

// A row of the view by month, with the day of the month on the left. The day and the line below
// the row can each be hidden, as KQWDayRowOf decides.
class KQWScoreDayCell : public ui::TableViewCell {
 public:
  KQWScoreDayCell() : TableViewCell(ui::TableViewCellStyle::defaultStyle, kDayCell) {
    lbDay = cellLabel(*this, ui::Rect(8, 12, 30, 24), 18, ui::Color::rgb255(210, 90, 30));
    lbRi = cellLabel(*this, ui::Rect(8, 36, 30, 16), 11);
    lbRi->setText("日");
    imgIcon = std::make_shared<EMAsyncImageView>(ui::Rect(44, 12, 40, 40));
    contentView()->addSubview(imgIcon);
    lbTitle = cellLabel(*this, ui::Rect(92, 10, 150, 22), 15);
    lbDesc = cellLabel(*this, ui::Rect(92, 34, 150, 20), 12, ui::Color::rgb255(118, 118, 118));
    lbScore = cellLabel(*this, ui::Rect(250, 20, 60, 24), 15, ui::Color::rgb255(210, 90, 30));
    // The last point of a 64-point row: it starts at 63 and is 1 high, so a change of row height
    // has to move it too.
    splite3 = std::make_shared<ui::View>(ui::Rect(0, 63, 320, 1));
    splite3->setBackgroundColor(ui::Color::rgb255(207, 207, 207));
    contentView()->addSubview(splite3);
    keepToTheRight(*lbTitle, *lbScore);
    lbDesc->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    splite3->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  }
  // Row `row` of a month's records.
  void initWithData(const Value& records, size_t row) {
    data = records[row];
    // Gets the month's whole list and the row number rather than the single record.
    KQWDayRow r = KQWDayRowOf(records, row);
    showIcon(*imgIcon, r.icon);
    lbTitle->setText(r.title);
    lbDesc->setText(r.desc);
    lbScore->setText(r.score);
    lbDay->setText(r.day);
    // Visibility is set both ways on every fill; otherwise a recycled cell would keep the hidden
    // day or line of its previous row.
    splite3->setHidden(!r.showSeparator);
    lbDay->setHidden(!r.showDay);
    lbRi->setHidden(!r.showDay);
  }
  Value data;
  std::shared_ptr<EMAsyncImageView> imgIcon;
  std::shared_ptr<ui::Label> lbTitle, lbDesc, lbScore, lbDay, lbRi;
  std::shared_ptr<ui::View> splite3;
};

// A row of the detail screen: what the score was for, when it was given and how much it was.
class KQWScoreDetailCell : public ui::TableViewCell {
 public:
  KQWScoreDetailCell() : TableViewCell(ui::TableViewCellStyle::defaultStyle, "scoredetailcell") {
    lbTitle = cellLabel(*this, ui::Rect(12, 8, 220, 22), 15);
    lbTime = cellLabel(*this, ui::Rect(12, 32, 220, 18), 12, ui::Color::rgb255(118, 118, 118));
    lbScore = cellLabel(*this, ui::Rect(240, 16, 70, 24), 15, ui::Color::rgb255(210, 90, 30));
    keepToTheRight(*lbTitle, *lbScore);
    lbTime->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  }
  void initWithData(const Value& d) {
    data = d;
    // Keeps just the part of the description after its last '-'.
    lbTitle->setText(afterLast(d["description"].stringValue(), '-'));
    std::string updated = d["updated"].stringValue();
    // Cuts the last three characters, which turns a time such as "12:30:45" into "12:30". A text
    // of three characters or fewer is shown whole instead of ending up empty.
    lbTime->setText(updated.size() > 3 ? updated.substr(0, updated.size() - 3) : updated);
    lbScore->setText("+" + std::to_string(d["score"].intValue()));
  }
  Value data;
  std::shared_ptr<ui::Label> lbTitle, lbTime, lbScore;
};

}  // namespace

// ---- KQWScoreViewController

std::shared_ptr<TaskManageDelegate> KQWScoreViewController::asDelegate() {
  return std::shared_ptr<TaskManageDelegate>(shared_from_this(), static_cast<TaskManageDelegate*>(this));
}

// Turns "2020-03" into "2020年03月". Each '-' is replaced, so the text is expected to hold just a
// year and a month.
std::string KQWScoreViewController::monthTitle(const std::string& month) {
  std::string out;
  for (char c : month) {
    if (c == '-') out += "年";
    else out += c;
  }
  return out + "月";
}

void KQWScoreViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("我的礼券");
  const ui::Rect b = view()->bounds();
  imgHeadView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.size.width, 100));
  imgHeadView_->setImage(KQWResourceImage("total_score_head1"));
  view()->addSubview(imgHeadView_);
  lbTotalScore_ = std::make_shared<ui::Label>(ui::Rect(20, 30, 200, 40));
  lbTotalScore_->setFont(ui::Font::boldSystemFontOfSize(28));
  // Dark on the header's orange: readable.
  lbTotalScore_->setTextColor(ui::Color::rgb255(80, 25, 0));
  view()->addSubview(lbTotalScore_);
  btnChange_ = std::make_shared<ui::Button>(ui::Rect(b.size.width - 80, 35, 60, 30));
  btnChange_->setImage_forState(KQWResourceImage("btn_score_task"), ui::ControlStateNormal);
  KQWConnect(this, *btnChange_, &KQWScoreViewController::changeShowType);
  view()->addSubview(btnChange_);
  deltaView_ = std::make_shared<ui::View>(ui::Rect(0, 100, b.size.width, 8));
  view()->addSubview(deltaView_);
  // Starts at 108, below the 100-point header picture and the 8-point strip, and takes the rest of
  // the height.
  myTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 108, b.size.width, b.size.height - 108));
  myTableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  myTableView_->dataSource = this;
  myTableView_->tableDelegate = this;
  // Both row types are registered on the one table because a switch of view changes the rows and
  // not the table. The notice for an empty list is not registered and is made by hand when needed.
  myTableView_->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWScoreTaskCell>(); }, kTaskCell);
  myTableView_->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWScoreDayCell>(); }, kDayCell);
  myTableView_->setTableFooterView(std::make_shared<ui::View>());
  view()->addSubview(myTableView_);
  const ui::Color grey = ui::Color::rgb255(249, 249, 249);
  myTableView_->setBackgroundColor(grey);
  deltaView_->setBackgroundColor(grey);
  showType_ = 0;
  netstate_ = 1;
  // The first request goes out last, when the label and the table that its answer fills exist.
  ask({1, ""});
  ui::ProgressDisplay::showWithStatus("加载中");
}

void KQWScoreViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  ui::ProgressDisplay::dismiss();
}

// Each call's answer goes to what it asked for (the month it named), however
// the answers and later taps interleave.
void KQWScoreViewController::ask(Asked asked) {
  // Holds the screen weakly, so a pending call does not keep a closed screen alive and its late
  // answer is dropped. The lock in completeWithState_andData keeps the screen alive while the
  // answer is handled.
  struct Answer : TaskManageDelegate {
    std::weak_ptr<ui::ViewController> screen;
    Asked asked;
    void completeWithState_andData(int32_t state, const std::any& data) override {
      if (auto s = std::dynamic_pointer_cast<KQWScoreViewController>(screen.lock())) s->answer(asked, state, data);
    }
  };
  auto a = std::make_shared<Answer>();
  a->screen = shared_from_this();
  a->asked = asked;
  auto users = BizFacade::sharedBizFacade()->userManager();
  // Call 1 asks for the scores by task, 2 for the list of months, and any other number for the
  // records of asked.month.
  if (asked.call == 1) users->getScoreByTask(a);
  else if (asked.call == 2) users->getScoreByMonth(a);
  else users->getScoreDetailByMonth_andMonth(a, asked.month);
}

// An answer that reaches the screen directly does not say what was asked, so the question is
// rebuilt from netstate_ and the chosen month. Requests sent by ask() carry their own question and
// do not come through here.
void KQWScoreViewController::completeWithState_andData(int32_t state, const std::any& data) {
  answer({netstate_, netstate_ == 3 ? monthAt(selectMonthRow_)["month"].stringValue() : ""}, state, data);
}

const Value& KQWScoreViewController::monthAt(long section) const {
  static const Value none;
  // The sign is tested before the cast, as a negative section would turn into a huge size_t. Out
  // of range gives a static null value, so callers can read "month" without checking first.
  return section >= 0 && size_t(section) < monthKeyArray_.count() ? monthKeyArray_[size_t(section)] : none;
}

// Uses find and not [], so drawing the table adds no entries. A month never loaded and a month
// folded up look the same here: both have no records and show no rows.
const Value& KQWScoreViewController::recordsOf(const std::string& month) const {
  auto it = dayTypeDic_.find(month);
  return it == dayTypeDic_.end() ? emptyValue() : it->second;
}

// Handles the answers of all three calls. A failed one just ends the progress display and leaves
// the data and the rows as they were.
void KQWScoreViewController::answer(const Asked& asked, int32_t state, const std::any& data) {
  const Value* list = valueOf(data);
  if (state != TaskManageStateSuccess || !list) {
    ui::ProgressDisplay::dismiss();
    return;
  }
  switch (asked.call) {
    case 1: {
      // The records are sorted into one group per key, with the keys kept apart in a list because
      // it gives the order of the sections. The sum over them is the total in the header.
      KQWTaskScoreGroups groups = KQWGroupTaskScores(*list);
      taskKeyArray_ = groups.keys;
      taskTypeDic_ = groups.groups;
      lbTotalScore_->setText(std::to_string(groups.sum) + "礼券");
      myTableView_->reloadData();
      ui::ProgressDisplay::dismiss();
      break;
    }
    case 2:
      for (const Value& m : *list) monthKeyArray_.append(m);
      // The first month opens by itself: its records are asked for while the progress display is
      // still up, and the answer to that second call reloads the table and ends the display.
      if (!monthKeyArray_.empty()) {
        netstate_ = 3;
        selectMonthRow_ = 0;
        ask({3, monthAt(0)["month"].stringValue()});
      } else {
        myTableView_->reloadData();
        ui::ProgressDisplay::dismiss();
      }
      break;
    default:
      // Only the month still chosen opens; a month closed meanwhile stays closed.
      if (asked.month == monthAt(selectMonthRow_)["month"].stringValue()) dayTypeDic_[asked.month] = list->copy();
      myTableView_->reloadData();
      ui::ProgressDisplay::dismiss();
  }
}

// Switches between the view by task (0) and by month (1). showType_ changes first because the
// reload reads it in the section, row and height methods.
void KQWScoreViewController::changeShowType() {
  const ui::Color light = ui::Color::rgb255(249, 249, 249);
  if (showType_ == 1) {
    showType_ = 0;
    btnChange_->setImage_forState(KQWResourceImage("btn_score_task"), ui::ControlStateNormal);
    if (taskKeyArray_.empty()) return;
    imgHeadView_->setImage(KQWResourceImage("total_score_head1"));
    myTableView_->reloadData();
    myTableView_->setBackgroundColor(light);
    deltaView_->setBackgroundColor(light);
    return;
  }
  showType_ = 1;
  btnChange_->setImage_forState(KQWResourceImage("btn_score_day"), ui::ControlStateNormal);
  // Without task groups the method stops here, so the months are not asked for.
  if (taskKeyArray_.empty()) return;
  imgHeadView_->setImage(KQWResourceImage("total_score_head2"));
  // Months already loaded are drawn again from memory, with whichever month was open still open; a
  // request goes out only while the list is empty.
  if (!monthKeyArray_.empty()) {
    myTableView_->reloadData();
  } else {
    netstate_ = 2;
    ask({2, ""});
    ui::ProgressDisplay::showWithStatus("加载中");
  }
  myTableView_->setBackgroundColor(ui::Color::whiteColor());
  deltaView_->setBackgroundColor(ui::Color::rgb255(237, 237, 237));
}

// Opens or closes the month whose header was tapped. Closing empties its records and needs no
// request. Opening first closes the month chosen before, then asks for the new one, whose rows
// appear when the answer reloads the table. A month that has no records counts as closed, so
// tapping it asks again.
void KQWScoreViewController::foldMonth(long section) {
  const std::string month = monthAt(section)["month"].stringValue();
  auto it = dayTypeDic_.find(month);
  if (it != dayTypeDic_.end() && !it->second.empty()) {
    it->second = Value::array();
    myTableView_->reloadData();
    return;
  }
  // Must run before selectMonthRow_ changes, since it closes the month that was chosen until now.
  dayTypeDic_[monthAt(selectMonthRow_)["month"].stringValue()] = Value::array();
  netstate_ = 3;
  selectMonthRow_ = section;
  ask({3, month});
  ui::ProgressDisplay::showWithStatus("加载中");
}

long KQWScoreViewController::numberOfSectionsInTableView(ui::TableView&) {
  if (showType_ == 1) return long(monthKeyArray_.count());
  // With no task groups there is still one section, with a single row that holds the notice. The
  // row count, the heights and the cell method all test for the same case and have to agree.
  return taskKeyArray_.empty() ? 1 : long(taskKeyArray_.size());
}

long KQWScoreViewController::tableView_numberOfRowsInSection(ui::TableView&, long section) {
  if (showType_ == 1) return long(recordsOf(monthAt(section)["month"].stringValue()).count());
  if (taskKeyArray_.empty()) return 1;
  return long(taskTypeDic_[taskKeyArray_[size_t(section)]].count());
}

std::optional<double> KQWScoreViewController::tableView_heightForHeaderInSection(ui::TableView&, long) {
  // The notice has no header, so its section header takes no height;
  // tableView_viewForHeaderInSection returns none for the same case.
  return showType_ == 0 && taskKeyArray_.empty() ? 0.0 : 40.0;
}

std::optional<double> KQWScoreViewController::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return showType_ == 0 && taskKeyArray_.empty() ? 361.0 : 64.0;
}

std::shared_ptr<ui::View> KQWScoreViewController::tableView_viewForHeaderInSection(ui::TableView& t, long s) {
  const double width = t.bounds().size.width;
  if (showType_ == 1) {
    const Value& m = monthAt(s);
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, 40));
    header->setBackgroundColor(ui::Color::rgb255(237, 237, 237));
    auto left = std::make_shared<ui::Label>(ui::Rect(12, 10, 140, 20));
    left->setText(monthTitle(m["month"].stringValue()));
    header->addSubview(left);
    auto right = std::make_shared<ui::Label>(ui::Rect(width - 152, 10, 140, 20));
    right->setTextAlignment(ui::TextAlignment::right);
    right->setText("收益" + std::to_string(m["total_score"].intValue()) + "礼券");
    header->addSubview(right);
    auto line = std::make_shared<ui::View>(ui::Rect(0, 39, width, 1));
    line->setBackgroundColor(ui::Color::rgb255(207, 207, 207));
    header->addSubview(line);
    // Covers the whole header and is added last, so it lies above the labels and takes a tap
    // anywhere on the header. It has no title or picture that would hide them.
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, width, 40));
    // The tag carries the section number to the action, which hands it to foldMonth.
    button->setTag(int(s));
    // Captured weakly: a strong pointer in the action could form a ring from the screen through
    // table, header and button back to the screen, and none of them would be freed.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    button->addTarget_action_forControlEvents(
        this,
        [weak](ui::Control& c, unsigned) {
          if (auto self = std::dynamic_pointer_cast<KQWScoreViewController>(weak.lock())) self->foldMonth(c.tag());
        },
        ui::ControlEventTouchUpInside);
    header->addSubview(button);
    return header;
  }
  if (taskKeyArray_.empty()) return nullptr;
  auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, 40));
  header->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  // Centred in the width: on 320 points the line runs from 20 to 300 and the 80-point name from
  // 120 to 200. The name is added after the line and has the header's own background, so it
  // interrupts the line in the middle.
  auto line = std::make_shared<ui::View>(ui::Rect((width - 280) / 2, 20, 280, 1));
  line->setBackgroundColor(ui::Color::rgb255(207, 207, 207));
  header->addSubview(line);
  auto name = std::make_shared<ui::Label>(ui::Rect((width - 80) / 2, 10, 80, 20));
  name->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  name->setTextAlignment(ui::TextAlignment::center);
  name->setText(taskKeyArray_[size_t(s)]);
  header->addSubview(name);
  return header;
}

ui::TableViewCellPtr KQWScoreViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  if (showType_ == 0 && taskKeyArray_.empty()) {
    auto cell = t.dequeueReusableCellWithIdentifier("scorenull");
    // This identifier has no registered class, so the first request may give nothing and the cell
    // is made here. Its text is the same each time, so a reused one needs no filling.
    if (!cell) {
      cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "scorenull");
      cell->textLabel()->setText("还没有礼券，快去做任务吧");
      cell->textLabel()->setTextAlignment(ui::TextAlignment::center);
    }
    return cell;
  }
  if (showType_ == 0) {
    auto cell = std::dynamic_pointer_cast<KQWScoreTaskCell>(t.dequeueReusableCellWithIdentifier(kTaskCell));
    cell->initWithData(taskTypeDic_[taskKeyArray_[size_t(ip.section)]][size_t(ip.row)]);
    return cell;
  }
  // Uses the same lookup as the row count, so ip.row stays within the records as long as the table
  // is reloaded after each change to them.
  const Value& records = recordsOf(monthAt(ip.section)["month"].stringValue());
  auto cell = std::dynamic_pointer_cast<KQWScoreDayCell>(t.dequeueReusableCellWithIdentifier(kDayCell));
  cell->initWithData(records, size_t(ip.row));
  return cell;
}

void KQWScoreViewController::tableView_didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath ip) {
  if (showType_ != 0 || taskKeyArray_.empty()) return;
  // Stored before the segue starts, because prepareForSegue_sender reads it to find the chosen
  // task. Rows of the view by month do not open anything.
  selectTaskIndexPath_ = ip;
  performSegueWithIdentifier_sender("scoredetail", std::any());
}

void KQWScoreViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  if (segue.identifier() != "scoredetail") return;
  // The scene has to be handed over here, before the detail screen loads its view, since its
  // viewDidLoad takes the title and the id from it.
  auto detail = std::dynamic_pointer_cast<KQWScoreDetailController>(segue.destinationViewController());
  if (detail && !taskKeyArray_.empty())
    detail->setSceneDic(taskTypeDic_[taskKeyArray_[size_t(selectTaskIndexPath_.section)]][size_t(selectTaskIndexPath_.row)]);
}

// ---- KQWScoreDetailController

std::shared_ptr<TaskManageDelegate> KQWScoreDetailController::asDelegate() {
  // Shares ownership of the screen while pointing at its delegate part, so a call that holds it
  // keeps the screen alive until it lets go. The score screen's ask() holds its screen weakly
  // instead.
  return std::shared_ptr<TaskManageDelegate>(shared_from_this(), static_cast<TaskManageDelegate*>(this));
}

void KQWScoreDetailController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  dataArray_ = Value::array();
  setTitle(sceneDic_["title"].stringValue());
  const ui::Rect b = view()->bounds();
  // Leaves 60 points for the button. On a view 480 high the table ends at 420 and the button runs
  // from 426 to 470.
  myTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, b.size.width, b.size.height - 60));
  myTableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  myTableView_->dataSource = this;
  myTableView_->tableDelegate = this;
  myTableView_->rowHeight = 56;
  myTableView_->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWScoreDetailCell>(); },
                                                     "scoredetailcell");
  myTableView_->setTableFooterView(std::make_shared<ui::View>());
  view()->addSubview(myTableView_);
  btnTaskInfo_ = std::make_shared<ui::Button>(ui::Rect(20, b.size.height - 54, b.size.width - 40, 44));
  btnTaskInfo_->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleWidth);
  btnTaskInfo_->setTitle_forState("去做任务", ui::ControlStateNormal);
  btnTaskInfo_->setBackgroundColor(ui::Color::rgb255(210, 90, 30));
  // Stays hidden until the scene list shows that there is something to open.
  btnTaskInfo_->setHidden(true);
  KQWConnect(this, *btnTaskInfo_, &KQWScoreDetailController::toTaskInfo);
  view()->addSubview(btnTaskInfo_);
  BizFacade::sharedBizFacade()->userManager()->getScoreDetailByTask_andTaskInfoId(asDelegate(), sceneDic_["id"].intValue());
  netState_ = 1;
  myScene_.reset();
}

void KQWScoreDetailController::viewWillAppear(bool animated) {
  KQWViewController::viewWillAppear(animated);
  // State 1 means the records are still awaited, so the progress display is also put up again when
  // the user comes back to the screen during that wait.
  if (netState_ == 1) ui::ProgressDisplay::showWithStatus("加载中");
}

void KQWScoreDetailController::viewDidDisappear(bool animated) {
  KQWViewController::viewDidDisappear(animated);
  ui::ProgressDisplay::dismiss();
}

// Both calls answer here and netState_ tells which one it is, so they must run one after the
// other: the scene list is requested only when the records have come in.
void KQWScoreDetailController::completeWithState_andData(int32_t state, const std::any& data) {
  if (state != TaskManageStateSuccess) return;
  if (netState_ == 1) {
    if (const Value* list = valueOf(data))
      for (const Value& r : *list) dataArray_.append(r);
    myTableView_->reloadData();
    // Asks for one page of up to 999 scenes, starting at 0; the scene is looked for in that page
    // alone.
    BizFacade::sharedBizFacade()->taskManager()->getTaskSceneList_andData(asDelegate(),
                                                                         Value::dict({{"offset", 0}, {"limit", 999}}));
    netState_ = 2;
    return;
  }
  if (netState_ != 2) return;
  ui::ProgressDisplay::dismiss();
  myScene_.reset();
  // The scene dictionary's id is compared with serverId. Null entries are skipped and the first
  // match is taken.
  const int id = sceneDic_["id"].intValue();
  if (const auto* scenes = std::any_cast<std::vector<std::shared_ptr<FQScene>>>(&data))
    for (const auto& s : *scenes)
      if (s && s->serverId == id) {
        myScene_ = s;
        break;
      }
  if (!myScene_) {
    btnTaskInfo_->setHidden(true);
  } else if (!myScene_->singleTaskInfo) {
    // A scene without a single task of its own leads to the list of its tasks, so the button needs
    // no version check here.
    btnTaskInfo_->setHidden(false);
  } else {
    const int version = Env::sharedEnv()->getSysProWithKey("Auto Update Version Code").intValue();
    // A single task can be opened if it is active and the version is high enough. With version 12,
    // a minVersion of 10 shows the button and one of 13 hides it.
    btnTaskInfo_->setHidden(!(version >= myScene_->singleTaskInfo->minVersion && myScene_->singleTaskInfo->active));
  }
}

// Opens the single task directly when the scene has one; otherwise the segue leads to the task
// list, which receives the scene in prepareForSegue_sender.
void KQWScoreDetailController::toTaskInfo() {
  if (myScene_ && myScene_->singleTaskInfo) {
    KQWOpenTaskScreen(*this, myScene_->singleTaskInfo, myScene_);
    return;
  }
  performSegueWithIdentifier_sender("score2taskinfolist", std::any());
}

void KQWScoreDetailController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  if (segue.identifier() != "score2taskinfolist") return;
  if (auto list = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(segue.destinationViewController()))
    list->setScene(myScene_);
}

long KQWScoreDetailController::tableView_numberOfRowsInSection(ui::TableView&, long) { return long(dataArray_.count()); }

ui::TableViewCellPtr KQWScoreDetailController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWScoreDetailCell>(t.dequeueReusableCellWithIdentifier("scoredetailcell"));
  cell->initWithData(dataArray_[size_t(ip.row)]);
  return cell;
}
