/*
 * Runs a vote task as a searchable list with a detail page per choice, and also the start page of
 * an app-test task. The list page loads the choices and the remaining quota once, in viewDidLoad,
 * and holds the state that both vote pages share: count, canVote and voting_. Rows and the detail
 * page send their taps to the list's voteFor, and the server's answer returns through
 * completeWithState_andData of whichever page was passed as delegate. An answer must go through
 * voteAnswered, and a successful one through voteTaken as well, so that the quota on the list
 * stays right. The app-test page turns the task's JSON into step views and pushes the step pager.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"

#include <cstdio>
#include <functional>

#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/core/biz_facade.h"
#include "app/core/qw_parser_calls.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/thread_check.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {

std::shared_ptr<TaskManager> taskManager() { return BizFacade::sharedBizFacade()->taskManager(); }

std::shared_ptr<ui::Label> label(ui::View& parent, const ui::Rect& frame, double size) {
  return KQWMakeLabel(parent, frame, size);
}

// Hint line for the votes left today: a count of 3 reads "今日还有3次投票机会！". The 96-byte buffer holds
// the fixed text with the longest int32_t.
std::string leftText(int32_t count) {
  char text[96];
  std::snprintf(text, sizeof text, "今日还有%d次投票机会！", count);
  return text;
}

// A vote button: each tap votes once. The second press of a double tap is
// the same tap repeated (a double click), not a second vote.
void wireVoteButton(ui::Button& button, const void* target, std::function<void()> vote) {
  // Both handlers need the same flag after this function has returned, so it lives on the heap and
  // each closure shares ownership of it.
  auto repeated = std::make_shared<bool>(false);
  // Pressing down decides what the later release means. A press carrying TouchDownRepeat sets the
  // flag, and a plain press clears it, so a separate tap votes again.
  button.addTarget_action_forControlEvents(
      target, [repeated](ui::Control&, unsigned events) { *repeated = (events & ui::ControlEventTouchDownRepeat) != 0; },
      ui::ControlEventTouchDown | ui::ControlEventTouchDownRepeat);
  button.addTarget_action_forControlEvents(
      target, [repeated, vote = std::move(vote)](ui::Control&, unsigned) {
        // Voting on release inside the button lets the user cancel by sliding the finger off it.
        if (!*repeated) vote();
      },
      ui::ControlEventTouchUpInside);
}

// Shifts a view by dy and grows it by dh, both relative to its current frame. Calling it twice
// moves the view twice, so callers must know whether the shift has already been applied.
void moveBy(ui::View& v, double dy, double dh = 0) {
  const ui::Rect f = v.frame();
  v.setFrame(ui::Rect(f.origin.x, f.origin.y + dy, f.width(), f.height() + dh));
}

}  // namespace

// ---- KQWVoteTableViewCell ----

KQWVoteTableViewCell::KQWVoteTableViewCell() : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, "votecell") {
  // Labels start at x = 10, the layout without a portrait. initWithVoteChoice moves them right
  // when the choice has one.
  ui::View& c = *contentView();
  imgPortrait = std::make_shared<EMAsyncImageView>(ui::Rect(10, 10, 50, 50));
  c.addSubview(imgPortrait);
  lbName = label(c, ui::Rect(10, 6, 150, 22), 16);
  lbPingying = label(c, ui::Rect(10, 28, 150, 16), 11);
  lbIntroductiion = label(c, ui::Rect(10, 46, 150, 18), 12);
  lbNum = label(c, ui::Rect(220, 8, 40, 22), 14);
  btnVote = ui::Button::buttonWithType(ui::ButtonType::custom);
  btnVote->setFrame(ui::Rect(262, 20, 50, 30));
  btnVote->setTitle_forState("投票", ui::ControlStateNormal);
  btnVote->setBackgroundColor(ui::Color::rgb255(214, 90, 0));
  wireVoteButton(*btnVote, this, [this] { vote(); });
  c.addSubview(btnVote);
  // Laid out on a 320-point row: the count and the button keep to its right edge.
  lbNum->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  btnVote->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  for (const auto& l : {lbName, lbPingying, lbIntroductiion}) l->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
}

// Moves the three text labels by one portrait width, 50 points: x goes from 10 to 60, or back.
// Shifted labels end at 210 on a 320-point row, still clear of the count at 220. The move is
// relative, so the caller first checks which side the labels are on.
void KQWVoteTableViewCell::adjustPlace(bool right) {
  const double w = imgPortrait->frame().width();
  for (const auto& l : {lbName, lbPingying, lbIntroductiion}) {
    const ui::Rect f = l->frame();
    l->setFrame(ui::Rect(f.origin.x + (right ? w : -w), f.origin.y, f.width(), f.height()));
  }
}

// Fills a row that may be fresh or reused from another choice. A null choice is stored but leaves
// the old texts in place, and voteFor then ignores a tap on the row.
void KQWVoteTableViewCell::initWithVoteChoice(const std::shared_ptr<FQVoteChoice>& c) {
  choice = c;
  if (!c) return;
  const double w = imgPortrait->frame().width();
  if (!c->urlPortrait.empty()) {
    imgPortrait->setHidden(false);
    imgPortrait->setImageUrl(c->urlPortrait);
    // The label's own x tells which layout the row is in: 10 is below the width of 50, so it still
    // has to move, while 60 means a reused row that is already shifted. Without the test, reuse
    // would push the labels further each time.
    if (lbName->frame().origin.x < w) adjustPlace(true);
  } else {
    imgPortrait->setHidden(true);
    if (lbName->frame().origin.x > w) adjustPlace(false);
  }
  lbIntroductiion->setText(c->intro);
  lbName->setText(c->name);
  lbPingying->setText(c->pinyin);
  char n[16];
  std::snprintf(n, sizeof n, "%d", c->voteNum);
  lbNum->setText(n);
}

// The row only forwards the tap, since quota and pending state belong to the list. The link to the
// list is weak because the list owns the table that holds the rows; a row whose list is gone does
// nothing.
void KQWVoteTableViewCell::vote() {
  if (auto p = parCtr.lock()) p->vote(*this);
}

// ---- KQWTaskVoteViewController ----

void KQWTaskVoteViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWTaskBaseStepViewController::viewDidLoad();
  // The detail's bar keeps room for its title.
  navigationItem()->setBackBarButtonItem(
      ui::BarButtonItem::initWithTitle_style_action("返回", ui::BarButtonItemStyle::plain, nullptr));
  view()->setBackgroundColor(ui::Color::whiteColor());
  auto info = taskInfo();
  navigationItem()->setTitle(info ? info->name : "");
  // An empty extraDesc or the literal text "null" leaves the header address unset, which
  // refreshView later takes as "no header picture".
  if (info && !info->extraDesc.empty() && info->extraDesc != "null")
    urlHeadView = FQRead::textOf(pf::parseJson(info->extraDesc).value["headImg"]);
  const double W = view()->bounds().width(), H = view()->bounds().height();
  // All views sit in one container, so viewDidLayoutSubviews can move the whole page below the bar
  // with a single frame. Inside it they stack from the top: picture 0-120, search 120-160, hint
  // 160-184, then the table down to the bottom.
  content_ = std::make_shared<ui::View>(view()->bounds());
  content_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(content_);
  imgHeadView = std::make_shared<EMAsyncImageView>(ui::Rect(0, 0, W, 120));
  content_->addSubview(imgHeadView);
  searchView = std::make_shared<ui::View>(ui::Rect(0, 120, W, 40));
  searchView->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
  tfdSearch = std::make_shared<ui::TextField>(ui::Rect(10, 5, W - 20, 30));
  tfdSearch->delegate = this;
  tfdSearch->placeholder = "搜索";
  searchView->addSubview(tfdSearch);
  content_->addSubview(searchView);
  hintView = std::make_shared<ui::View>(ui::Rect(0, 160, W, 24));
  lbHint = label(*hintView, ui::Rect(10, 2, W - 20, 20), 12);
  content_->addSubview(hintView);
  myTableView = std::make_shared<ui::TableView>(ui::Rect(0, 184, W, H - 184));
  myTableView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  myTableView->dataSource = this;
  myTableView->tableDelegate = this;
  myTableView->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWVoteTableViewCell>(); }, "votecell");
  content_->addSubview(myTableView);
  lbHint->setText("");
  ui::ProgressDisplay::showWithStatus("正在加载");
  // Voting starts enabled because there are no rows to tap before the list arrives; the answer
  // turns it off if no votes are left.
  canVote = true;
  imgHeadView->setHidden(true);
  // The controller passes itself as delegate through shared_from_this, so it must already be owned
  // by a shared_ptr when its view loads.
  taskManager()->getVoteList_andTaskInfoId(std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()),
                                           info ? info->serverId : 0);
}

namespace {
// Keeps `content` below a translucent navigation bar.
void placeBelowBar(ui::ViewController& screen, ui::View* content) {
  // With a 320 x 568 view and a top guide of 64, the content becomes (0, 64, 320, 504). The frame
  // is written only when it differs, so repeated layout passes leave a placed view alone.
  if (!content) return;
  const double top = screen.topLayoutGuideLength();
  const ui::Rect b = screen.view()->bounds();
  const ui::Rect f(0, top, b.width(), b.height() - top);
  if (content->frame() != f) content->setFrame(f);
}
}  // namespace

void KQWTaskVoteViewController::viewDidLayoutSubviews() {
  KQWTaskBaseStepViewController::viewDidLayoutSubviews();
  placeBelowBar(*this, content_.get());
}

// Votes cast on the detail page lower count while this page is covered, so the hint is worked out
// again on the way back. With no votes left it falls back to the server's own hint.
void KQWTaskVoteViewController::viewWillAppear(bool animated) {
  KQWTaskBaseStepViewController::viewWillAppear(animated);
  hintText = count >= 1 ? leftText(count) : origHintText;
  if (lbHint) lbHint->setText(hintText);
}

// Receives the answers to both requests this page makes, the list and a vote from a row, and tells
// them apart by state. Votes cast on the detail page are answered there instead.
void KQWTaskVoteViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  ui::ProgressDisplay::dismiss();
  imgHeadView->setHidden(false);
  if (state == TaskManageStateSuccess) {
    // The pointer form of any_cast gives null instead of throwing when the data holds another
    // type. The page then shows an empty list, a count of 0 and no votes to cast.
    const auto* list = std::any_cast<QWVoteList>(&data);
    rawVoteChoiceArray = list ? list->choices : std::vector<std::shared_ptr<FQVoteChoice>>{};
    // The raw array keeps the full list for later searches, while voteChoiceArray is what the
    // table and the detail page's swipes go through.
    voteChoiceArray = rawVoteChoiceArray;
    count = list ? list->count : 0;
    origHintText = list ? FQRead::textOf(list->hint) : "";
    if (count < 1) {
      canVote = false;
      hintText = origHintText;
    } else {
      hintText = leftText(count);
    }
    refreshView();
  } else if (state == TaskManageStateVoteAdded) {
    voteAnswered();
    ui::ProgressDisplay::showSuccessWithStatus("投票成功");
    // The quota must drop before the hint is built: with 3 votes left, the text shown after this
    // vote says 2.
    voteTaken();
    hintText = leftText(count);
    lbHint->setText(hintText);
  } else {
    // A failed request costs no vote, so count stays as it was, but the pending vote still has to
    // be closed.
    voteAnswered();
  }
}

// Takes one vote off the quota and stops voting when it reaches zero. Both pages call it, and only
// after a TaskManageStateVoteAdded answer, so a refused vote isn't counted.
void KQWTaskVoteViewController::voteTaken() {
  count -= 1;
  if (count < 1) canVote = false;
}

// Shows a freshly loaded list. It runs once per load, which matters because moveViewUp shifts the
// views relative to where they are.
void KQWTaskVoteViewController::refreshView() {
  lbHint->setText(hintText);
  if (!urlHeadView.empty())
    imgHeadView->setImageUrl(urlHeadView);
  else
    moveViewUp();
  myTableView->reloadData();
}

// Closes the gap of a missing header picture. With its height of 120, the search bar goes from y =
// 120 to 0, the hint from 160 to 40 and the table from 184 to 64; the table also grows by 120, so
// its bottom edge stays put. A second call would shift everything again.
void KQWTaskVoteViewController::moveViewUp() {
  imgHeadView->setHidden(true);
  const double h = imgHeadView->frame().height();
  moveBy(*searchView, -h);
  moveBy(*hintView, -h);
  moveBy(*myTableView, -h, h);
}

// Filters by name with a plain, case-sensitive substring match; intro and pinyin aren't searched.
// It starts from the raw list each time, so a new search doesn't narrow the previous result, and
// an empty text brings back the full list.
void KQWTaskVoteViewController::search() {
  voteChoiceArray.clear();
  view()->endEditing(true);
  const std::string text = tfdSearch->text();
  if (text.empty()) {
    voteChoiceArray = rawVoteChoiceArray;
  } else {
    for (const auto& c : rawVoteChoiceArray)
      if (c && c->name.find(text) != std::string::npos) voteChoiceArray.push_back(c);
  }
  myTableView->reloadData();
}

bool KQWTaskVoteViewController::textFieldShouldReturn(ui::TextField&) {
  search();
  return true;
}

// The one gate for votes from a row or the detail page. `answer` is the page that asked, so the
// result is shown where the user tapped.
void KQWTaskVoteViewController::voteFor(const std::shared_ptr<FQVoteChoice>& choice,
                                        std::shared_ptr<TaskManageDelegate> answer) {
  if (!canVote) {
    ui::ProgressDisplay::showErrorWithStatus("投票次数已用完");
    return;
  }
  if (voting_ || !choice) return;  // one vote at a time, so the quota holds
  // Set before the request goes out: if the answer came back within the call, setting it
  // afterwards would leave the page waiting for an answer already handled.
  voting_ = true;
  taskManager()->getVoteAdd_andChoiceId(std::move(answer), choice->serverId);
}

void KQWTaskVoteViewController::vote(KQWVoteTableViewCell& row) {
  voteFor(row.choice, std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()));
}

// Finds the neighbour by pointer identity in the filtered list, so after a search the detail page
// swipes through the matches only. With A, B, C shown, B gives A; A, or a choice not in the list,
// gives null.
std::shared_ptr<FQVoteChoice> KQWTaskVoteViewController::getBeforeVote(const std::shared_ptr<FQVoteChoice>& c) const {
  for (size_t i = 0; i < voteChoiceArray.size(); ++i)
    if (voteChoiceArray[i] == c) return i == 0 ? nullptr : voteChoiceArray[i - 1];
  return nullptr;
}

// Mirror of getBeforeVote: with A, B, C shown, B gives C, and the last choice or an unknown one
// gives null.
std::shared_ptr<FQVoteChoice> KQWTaskVoteViewController::getNextVote(const std::shared_ptr<FQVoteChoice>& c) const {
  for (size_t i = 0; i < voteChoiceArray.size(); ++i)
    if (voteChoiceArray[i] == c) return i + 1 < voteChoiceArray.size() ? voteChoiceArray[i + 1] : nullptr;
  return nullptr;
}

long KQWTaskVoteViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return long(voteChoiceArray.size());
}

ui::TableViewCellPtr KQWTaskVoteViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWVoteTableViewCell>(t.dequeueReusableCellWithIdentifier_forIndexPath("votecell", ip));
  // A row of another type, or none, from the queue is replaced by a new one, so the lines below
  // always have a cell to fill.
  if (!cell) cell = std::make_shared<KQWVoteTableViewCell>();
  cell->initWithVoteChoice(voteChoiceArray[size_t(ip.row)]);
  cell->selectionStyle = ui::TableViewCellSelectionStyle::none;
  // Set on each fill, because a newly made row has no list to send its vote to.
  cell->parCtr = std::dynamic_pointer_cast<KQWTaskVoteViewController>(shared_from_this());
  return cell;
}

std::optional<double> KQWTaskVoteViewController::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  // Fits the 50-point portrait with 10 points above and below.
  return 70.0;
}

void KQWTaskVoteViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  // A row index past the filtered list opens nothing.
  if (size_t(ip.row) >= voteChoiceArray.size()) return;
  auto detail = std::make_shared<KQWVoteDetailController>();
  detail->voteChoice = voteChoiceArray[size_t(ip.row)];
  detail->taskInfo = taskInfo();
  // The detail page needs the list for its neighbours, the quota and the vote itself; it can't
  // vote or swipe without it.
  detail->parCtr = std::dynamic_pointer_cast<KQWTaskVoteViewController>(shared_from_this());
  if (auto* nav = navigationController()) nav->pushViewController_animated(detail, true);
}

// ---- KQWVoteDetailController ----

void KQWVoteDetailController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  const double W = view()->bounds().width(), H = view()->bounds().height();
  content_ = std::make_shared<ui::View>(view()->bounds());
  content_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(content_);
  imgBGView = std::make_shared<EMAsyncImageView>(ui::Rect(0, 0, W, 150));
  // Hidden is also the starting mark for refreshUI: it means the heading and text sit at the top,
  // without room for a picture.
  imgBGView->setHidden(true);
  content_->addSubview(imgBGView);
  headView = std::make_shared<ui::View>(ui::Rect(0, 0, W, 60));
  lbName = label(*headView, ui::Rect(10, 4, 200, 24), 18);
  lbPingyin = label(*headView, ui::Rect(10, 30, 200, 20), 12);
  lbVoteNum = label(*headView, ui::Rect(W - 90, 10, 80, 30), 16);
  content_->addSubview(headView);
  // The text ends at H - 60 and the button starts at H - 50, which leaves a 10-point gap. The text
  // stretches with the page, while the button keeps to the bottom edge.
  tvIntro = std::make_shared<ui::TextView>(ui::Rect(10, 60, W - 20, H - 120));
  tvIntro->editable = false;
  tvIntro->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  content_->addSubview(tvIntro);
  auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
  button->setFrame(ui::Rect(20, H - 50, W - 40, 40));
  button->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleWidth);
  button->setTitle_forState("投票", ui::ControlStateNormal);
  button->setBackgroundColor(ui::Color::rgb255(214, 90, 0));
  wireVoteButton(*button, this, [this] { vote(); });
  content_->addSubview(button);
  // Must follow the creation of the views, since it writes to the labels, the text and the
  // picture.
  refreshUI();
  // One recognizer per direction, each with its own d captured by value, so the handler knows
  // which way the swipe went.
  for (unsigned d : {unsigned(ui::SwipeDirectionRight), unsigned(ui::SwipeDirectionLeft)}) {
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>([this, d](ui::GestureRecognizer&) { handleSwipeFrom(d); });
    swipe->direction = d;
    view()->addGestureRecognizer(swipe);
  }
}

void KQWVoteDetailController::viewDidLayoutSubviews() {
  KQWViewController::viewDidLayoutSubviews();
  placeBelowBar(*this, content_.get());
}

// Shows the current choice, on loading and after each swipe. Without a choice only the title is
// set.
void KQWVoteDetailController::refreshUI() {
  navigationItem()->setTitle(taskInfo ? taskInfo->name : "");
  if (!voteChoice) return;
  tvIntro->setText(voteChoice->largeIntro);
  lbName->setText(voteChoice->name);
  lbPingyin->setText(voteChoice->pinyin);
  char n[16];
  std::snprintf(n, sizeof n, "%d", voteChoice->voteNum);
  lbVoteNum->setText(n);
  const double h = imgBGView->frame().height();
  if (!voteChoice->urlBgPic.empty()) {
    imgBGView->setImageUrl(voteChoice->urlBgPic);
    // The picture's hidden flag records whether the heading and text are already shifted, so they
    // move only when a choice with a picture follows one without, or the reverse. On showing it,
    // the heading goes from y = 0 to 150 and the text from 60 to 210, 150 points shorter so that
    // it stays above the button. Two pictures in a row change just the image.
    if (imgBGView->isHidden()) {
      imgBGView->setHidden(false);
      moveBy(*headView, h);
      moveBy(*tvIntro, h, -h);
    }
  } else if (!imgBGView->isHidden()) {
    imgBGView->setHidden(true);
    moveBy(*headView, -h);
    moveBy(*tvIntro, -h, h);
  }
}

// A swipe to the right goes back one choice and a swipe to the left goes forward. At either end,
// or when the list page is gone, the current choice stays and a message is shown.
void KQWVoteDetailController::handleSwipeFrom(unsigned direction) {
  auto list = parCtr.lock();
  std::shared_ptr<FQVoteChoice> next;
  if (direction == ui::SwipeDirectionRight) {
    pf::Console::log("swipe right");
    next = list ? list->getBeforeVote(voteChoice) : nullptr;
  } else {
    pf::Console::log("swipe left");
    next = list ? list->getNextVote(voteChoice) : nullptr;
  }
  if (!next) {
    ui::ProgressDisplay::showErrorWithStatus("没有更多选项啦~");
    return;
  }
  voteChoice = next;
  refreshUI();
}

// Checks the list first because the quota lives there; a list that is gone is reported like a
// used-up quota. The page passes itself as delegate, so the answer comes here and not to the list.
void KQWVoteDetailController::vote() {
  auto list = parCtr.lock();
  if (!list || !list->canVote) {
    ui::ProgressDisplay::showErrorWithStatus("投票次数已用完");
    return;
  }
  list->voteFor(voteChoice, std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()));
}

void KQWVoteDetailController::completeWithState_andData(int32_t state, const std::any&) {
  auto list = parCtr.lock();
  // Comes before the state check, because a failed vote must also be closed on the list, or
  // voteFor would go on refusing new ones.
  if (list) list->voteAnswered();
  if (state != TaskManageStateVoteAdded) return;
  ui::ProgressDisplay::showSuccessWithStatus("投票成功");
  // Only the quota is updated here; the list rebuilds its hint text in viewWillAppear when the
  // user returns.
  if (list) list->voteTaken();
}

// ---- KQWAppTestViewController ----

void KQWAppTestViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWTaskBaseStepViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  const double W = view()->bounds().width(), H = view()->bounds().height();
  myScrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, W, H));
  myScrollView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(myScrollView);
  // The content is taller than many screens: the start button ends at 565 + 40 = 605, which leaves
  // 15 points below it. viewDidAppear passes this size to the scroll view.
  myContentView = std::make_shared<ui::View>(ui::Rect(0, 0, W, 620));
  myScrollView->addSubview(myContentView);
  ui::View& c = *myContentView;
  imgIcon = std::make_shared<EMAsyncImageView>(ui::Rect(10, 10, 60, 60));
  c.addSubview(imgIcon);
  lbTitle = label(c, ui::Rect(80, 10, W - 90, 24), 17);
  lbParticipate = label(c, ui::Rect(80, 38, 60, 18), 12);
  lbParticipate->setText("参与人数");
  lbDesc = label(c, ui::Rect(140, 38, 80, 18), 12);
  lbScore = label(c, ui::Rect(W - 80, 38, 70, 18), 14);
  lbScore->setTextColor(ui::Color::rgb255(214, 90, 0));
  tfdRule = std::make_shared<ui::TextView>(ui::Rect(10, 80, W - 20, 100));
  tfdIntro = std::make_shared<ui::TextView>(ui::Rect(10, 190, W - 20, 100));
  for (const auto& t : {tfdRule, tfdIntro}) {
    t->editable = false;
    c.addSubview(t);
  }
  imgPic = std::make_shared<EMAsyncImageView>(ui::Rect(10, 300, W - 20, 250));
  c.addSubview(imgPic);
  auto start = ui::Button::buttonWithType(ui::ButtonType::custom);
  start->setFrame(ui::Rect(20, 565, W - 40, 40));
  start->setTitle_forState("开始测试", ui::ControlStateNormal);
  start->setBackgroundColor(ui::Color::rgb255(214, 90, 0));
  start->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { clickStart(); },
                                           ui::ControlEventTouchUpInside);
  c.addSubview(start);

  auto info = taskInfo();
  // Without a task the page keeps its empty layout, and clickStart does nothing either.
  if (!info) return;
  navigationItem()->setTitle(info->name);
  lbTitle->setText(info->name);
  // A count of zero hides both the number and its caption instead of showing "0人".
  if (info->peopleNum != 0) {
    char n[32];
    std::snprintf(n, sizeof n, "%d人", info->peopleNum);
    lbDesc->setText(n);
  } else {
    lbDesc->setHidden(true);
    lbParticipate->setHidden(true);
  }
  // The score is the value of the first award; a missing or null first award shows "0".
  lbScore->setText(!info->defaultAwards.empty() && info->defaultAwards.front() ? info->defaultAwards.front()->value : "0");
  const Value extra = pf::parseJson(info->extraDesc).value;
  tfdRule->setText(FQRead::textOf(extra["rule"]));
  tfdIntro->setText(FQRead::textOf(extra["intro"]));
  const std::string icon = FQRead::textOf(extra["icon_url"]), pic = FQRead::textOf(extra["pic"]);
  if (!icon.empty()) imgIcon->setImageUrl(icon);
  if (!pic.empty()) imgPic->setImageUrl(pic);
}

void KQWAppTestViewController::viewDidAppear(bool animated) {
  KQWTaskBaseStepViewController::viewDidAppear(animated);
  myScrollView->setContentSize(myContentView->frame().size);
}

// Builds the steps from the "step" entry of extraDesc and opens the pager on them. A scene that
// can't be created as a step controller, or a missing task, ends the tap without a message.
void KQWAppTestViewController::clickStart() {
  auto info = taskInfo();
  auto board = ui::Storyboard::storyboardWithName_bundle("TaskStep_iPhone");
  auto pager = board ? std::dynamic_pointer_cast<KQWTaskBaseStepViewController>(
                           board->instantiateViewControllerWithIdentifier("TaskStepViewController"))
                     : nullptr;
  if (!pager || !info) return;
  pager->setTaskInfo(info);
  const Value extra = pf::parseJson(info->extraDesc).value;
  // Replaces the task's viewArray on each tap. A build that yields nothing becomes an empty list,
  // so it takes the same alert path as a task without steps.
  info->viewArray = FQView::buildArrayWithDic(extra["step"]).value_or(std::vector<std::shared_ptr<FQView>>{});
  if (info->viewArray.empty()) {  // the pager's first page would index an empty list
    KQWAlertUnsupportedTask();
    return;
  }
  if (auto* nav = navigationController()) nav->pushViewController_animated(pager, true);
}

// Must run before a storyboard is asked for these scenes by name. Each factory makes a new
// controller, so page state such as the vote quota isn't carried over between openings.
void KQWRegisterVoteAndAppTestScenes() {
  ui::Storyboard::registerScene("TaskVote_iPhone", "TaskVoteViewController",
                                [] { return std::make_shared<KQWTaskVoteViewController>(); });
  ui::Storyboard::registerScene("TaskAppTest_iPhone", "KQWAppTestViewController",
                                [] { return std::make_shared<KQWAppTestViewController>(); }, true);
}
