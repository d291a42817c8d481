/*
 * Records audio clips in a panel over the page, shows them as tiles and plays or deletes them in a
 * full-screen view. A tap on the add tile leads through the microphone permission to
 * showRecordView() and startRecord(); finishRecord() turns the file into a clip, while close()
 * throws it away. A tap on a clip sets clickRow and opens the detail view, whose buttons and
 * delete sheet work on that row. Sound goes through AudioUtil, and isRecording, isPlaying and
 * isPaused track what has to be stopped. Callbacks hold the list weakly, so the list must be owned
 * by a shared pointer.
 */
#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"

#include <cstdio>

#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/io_util.h"
#include "app/core/util/device_util.h"
#include "app/screens/base/kqw_view_controller.h"
#include "app/shell/audio_util.h"
#include "platform/foundation/json.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_session.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
namespace media = platform::media;

namespace {
constexpr char kCellId[] = "myAudioCell";

// The format must contain exactly two int conversions. The buffer holds 23 characters, and
// anything longer is cut off.
std::string twoPairs(const char* format, int a, int b) {
  char text[24];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::shared_ptr<ui::Button> colouredButton(const ui::Rect& r, const std::string& title, const ui::Color& back,
                                           const ui::Color& fore) {
  auto b = std::make_shared<ui::Button>(r);
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setTitleColor_forState(fore, ui::ControlStateNormal);
  b->setBackgroundColor(back);
  return b;
}
}  // namespace

KQWAudioCollectionViewCell::KQWAudioCollectionViewCell() {
  setFrame(ui::Rect(0, 0, 70, 70));
  imgPhoto = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 70, 70));
  // Lies over the lower edge of the picture and is added after it, so the time is drawn on top.
  lbTime = std::make_shared<ui::Label>(ui::Rect(0, 48, 70, 20));
  lbTime->setTextAlignment(ui::TextAlignment::center);
  lbTime->setFont(ui::Font::systemFontOfSize(12));
  lbTime->setBackgroundColor(ui::Color::clear());
  contentView()->addSubview(imgPhoto);
  contentView()->addSubview(lbTime);
}

KQWAudioList::KQWAudioList() : KQWBaseCom(ui::Rect(0, 0, 320, 110)) {
  KQWBuildTileRow(*this, lbTitle, myCollectionView, this, this);
}

// Only the file of a running recording is deleted. Finished clips keep their files, whose paths
// inputData() hands out.
KQWAudioList::~KQWAudioList() {
  stopRecordTimer();
  stopPlayTimer();
  if (isRecording) {
    AudioUtil::stopRecord();
    IOUtil::delWithAbsPath(curAudioPath);
  }
  if (isPlaying || isPaused) AudioUtil::stopSound();
  if (recordView) recordView->removeFromSuperview();
  if (detailView) detailView->removeFromSuperview();
}

// The timers repeat, so a strong pointer in the callback would keep the list alive for as long as
// the timer runs. During a tick the locked pointer holds the list, so the method may safely stop
// its own timer. Not usable from the constructor, where shared_from_this() has no owner yet.
std::function<void(pf::Timer&)> KQWAudioList::tick(void (KQWAudioList::*op)()) {
  std::weak_ptr<ui::View> weak = shared_from_this();
  return [weak, op](pf::Timer&) {
    if (auto self = std::static_pointer_cast<KQWAudioList>(weak.lock())) ((*self).*op)();
  };
}

void KQWAudioList::stopRecordTimer() {
  if (intervalTimerRecord) intervalTimerRecord->invalidate();
  intervalTimerRecord.reset();
}

void KQWAudioList::stopPlayTimer() {
  if (intervalTimerPlay) intervalTimerPlay->invalidate();
  intervalTimerPlay.reset();
}

void KQWAudioList::initDraw() {
  if (!com_) return;
  lbTitle->setText(com_->hint);
  KQWRegisterCellNib(*myCollectionView, "KQWAudioCollectionViewCell", kCellId);
  clips.clear();
  min = com_->min;
  // 0 stands for "not given" in both settings: at most 7 clips, and 600 seconds for one clip.
  max = com_->max == 0 ? 7 : com_->max;
  limit = com_->time == 0 ? 600 : com_->time;
  // With no minimum the component counts as answered before anything is recorded.
  if (min == 0) finishedInput = true;
}

bool KQWAudioList::drawToParent_andDivY(ui::View& parent, float y) {
  placeIn(parent, 0, y, parent.frame().width());
  myCollectionView->setFrame(ui::Rect(0, 30, frame().width(), 76));
  myCollectionView->reloadData();
  return true;
}

// The extra one is the add tile, which stays last: two clips give three tiles, rows 0 and 1 for
// the clips and row 2 for adding.
long KQWAudioList::collectionView_numberOfItemsInSection(ui::CollectionView&, long) { return long(clips.size()) + 1; }

ui::CollectionViewCellPtr KQWAudioList::collectionView_cellForItemAtIndexPath(ui::CollectionView& c, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWAudioCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellId, ip));
  if (!cell) cell = std::make_shared<KQWAudioCollectionViewCell>();
  const bool add = size_t(ip.row) >= clips.size();
  cell->imgPhoto->setImage(KQWResourceImage(add ? "audio_add" : "audio_item"));
  cell->lbTime->setText(add ? "" : clips[size_t(ip.row)].time);
  return cell;
}

void KQWAudioList::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) {
  // Comes before the other cases, so neither playback nor a second recording can be started from
  // the tiles while the recorder runs.
  if (isRecording) {
    ui::ProgressDisplay::showSuccessWithStatus("正在录音");
    return;
  }
  if (size_t(ip.row) < clips.size()) {
    clickRow = int32_t(ip.row);
    showDetailView();
    return;
  }
  // With a maximum of 7, the seventh clip is still accepted (6 + 1 is not above 7) and the eighth
  // is refused.
  if (int64_t(clips.size()) + 1 > max) {
    ui::ProgressDisplay::showErrorWithStatus("数量已达到上限");
    return;
  }
  // The list may be gone by the time the user answers the permission question; the weak pointer
  // then turns the answer into nothing.
  std::weak_ptr<ui::View> weak = shared_from_this();
  media::AudioSession::sharedInstance().requestRecordPermission([weak](bool granted) {
    auto self = std::static_pointer_cast<KQWAudioList>(weak.lock());
    if (!self) return;
    if (granted) self->showRecordView();
    else ui::ProgressDisplay::showErrorWithStatus("麦克风未开启，请在设置->隐私->麦克风处，将Wovenlot选项打开");
  });
}

void KQWAudioList::showRecordView() {
  auto page = parCtr();
  // Checked again here because the permission answer can arrive later than the tap: a second
  // granted answer finds the recording running and opens no second panel.
  if (!page || isRecording) return;
  ui::View& host = *page->view();
  const double W = window() ? window()->frame().width() : host.frame().width();
  recordView = std::make_shared<ui::View>(ui::Rect(0, host.frame().height() - 220, W, 220));
  recordView->setBackgroundColor(ui::Color::whiteColor());
  auto box = std::make_shared<ui::View>(ui::Rect(0, 0, W, 220));
  box->setBackgroundColor(ui::Color::whiteColor());
  box->layer().borderWidth = 1;
  box->layer().borderColor = ui::Color::lightGray();
  recordView->addSubview(box);
  auto mic = std::make_shared<ui::ImageView>(ui::Rect(W / 2 - 50, 10, 100, 99));
  mic->setImage(KQWResourceImage("audio_icon"));
  box->addSubview(mic);
  lbRecordTimer = std::make_shared<ui::Label>(ui::Rect(10, 120, W - 20, 20));
  lbRecordTimer->setText("00 : 00");
  lbRecordTimer->setFont(ui::Font::systemFontOfSize(16));
  lbRecordTimer->setTextColor(ui::Color::black());
  lbRecordTimer->setTextAlignment(ui::TextAlignment::center);
  lbRecordTimer->setBackgroundColor(ui::Color::clear());
  box->addSubview(lbRecordTimer);
  // Makes a button action from a member function. The buttons belong to a panel that this list
  // owns, so a strong pointer would form a cycle.
  auto on = [this](void (KQWAudioList::*op)()) {
    std::weak_ptr<ui::View> weak = shared_from_this();
    return [weak, op](ui::Control&, unsigned) {
      if (auto self = std::static_pointer_cast<KQWAudioList>(weak.lock())) ((*self).*op)();
    };
  };
  auto done = colouredButton(ui::Rect(frame().width() - 150, 160, 120, 40), "说完了", ui::Color::rgb255(143, 195, 31),
                             ui::Color::whiteColor());
  done->addTarget_action_forControlEvents(this, on(&KQWAudioList::finishRecord), ui::ControlEventTouchUpInside);
  auto again = colouredButton(ui::Rect(30, 160, 120, 40), "重录", ui::Color::rgb255(221, 221, 221), ui::Color::black());
  again->addTarget_action_forControlEvents(this, on(&KQWAudioList::refreshRecord), ui::ControlEventTouchUpInside);
  auto shut = std::make_shared<ui::Button>(ui::Rect(W / 2 + 40, 20, 18, 16));
  shut->setImage_forState(KQWResourceImage("audio_close"), ui::ControlStateNormal);
  shut->addTarget_action_forControlEvents(this, on(&KQWAudioList::close), ui::ControlEventTouchUpInside);
  for (const auto& b : {done, again, shut}) box->addSubview(b);
  host.addSubview(recordView);
  isRecording = true;
  startRecord();
}

// Used for the first take and for a retake. It overwrites curAudioPath, so the caller must have
// stored or deleted the previous file before.
void KQWAudioList::startRecord() {
  curAudioPath = AudioUtil::startRecord(std::dynamic_pointer_cast<media::AudioRecorderDelegate>(
      std::static_pointer_cast<KQWAudioList>(shared_from_this())));
  recordTime = 0;
  stopRecordTimer();
  intervalTimerRecord = pf::RunLoop::main().scheduleTimer(1.0, true, tick(&KQWAudioList::refreshTimer));
}

void KQWAudioList::refreshTimer() {
  ++recordTime;
  // At the limit the clip is finished and kept, just as if the user had ended it. This tick
  // returns before the split below, so a clip stopped at 600 seconds is labelled "09:59".
  if (recordTime >= limit) {
    ui::ProgressDisplay::showErrorWithStatus("已达到时间上限");
    finishRecord();
    return;
  }
  minute = recordTime / 60;
  // 125 seconds give 2 and 5, shown as "02 : 05". The pair is kept because processInsertAudio()
  // makes the clip's label from it.
  second = recordTime - minute * 60;
  lbRecordTimer->setText(twoPairs("%02d : %02d", minute, second));
}

// Reached from the button and from refreshTimer() at the limit. The recorder is stopped before the
// file joins the clips, so a listed clip is no longer being written.
void KQWAudioList::finishRecord() {
  AudioUtil::stopRecord();
  if (recordView) recordView->removeFromSuperview();
  recordView.reset();
  stopRecordTimer();
  processInsertAudio();
  isRecording = false;
}

void KQWAudioList::refreshRecord() {
  AudioUtil::stopRecord();
  // The old take must be deleted before startRecord() puts the new path into curAudioPath;
  // afterwards its path would be lost. The panel stays open and isRecording stays true throughout.
  IOUtil::delWithAbsPath(curAudioPath);
  stopRecordTimer();
  lbRecordTimer->setText("00 : 00");
  startRecord();
}

// Leaves the panel without a clip: the file is deleted, and neither the clips nor finishedInput
// change.
void KQWAudioList::close() {
  AudioUtil::stopRecord();
  IOUtil::delWithAbsPath(curAudioPath);
  if (recordView) recordView->removeFromSuperview();
  recordView.reset();
  stopRecordTimer();
  isRecording = false;
}

void KQWAudioList::processInsertAudio() {
  clips.push_back({curAudioPath, com_ ? com_->descStr : "", twoPairs("%02d:%02d", minute, second)});
  myCollectionView->reloadData();
  // True once there are at least min clips: with min 2, one clip gives 2 > 2 and is not enough,
  // two give 3 > 2. The flag is set before pageChanged(), so the page sees the new state.
  if (int64_t(clips.size()) + 1 > min) finishedInput = true;
  pageChanged();
}

// Expects clickRow to be set already. The view goes on the window and not on the page, so it
// covers the whole screen.
void KQWAudioList::showDetailView() {
  const auto r = DeviceUtil::getDeviceRect();
  const double cw = frame().width();
  detailView = std::make_shared<ui::View>(ui::Rect(r.x, r.y, r.width, r.height));
  detailView->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.9));
  auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, cw, 60));
  bar->setBackgroundColor(ui::Color::rgb255(48, 51, 54));
  detailView->addSubview(bar);
  std::weak_ptr<ui::View> weak = shared_from_this();
  auto on = [weak](void (KQWAudioList::*op)()) {
    return [weak, op](ui::Control&, unsigned) {
      if (auto self = std::static_pointer_cast<KQWAudioList>(weak.lock())) ((*self).*op)();
    };
  };
  auto button = [&](const ui::Rect& rect, const char* image, void (KQWAudioList::*op)(), ui::View& to) {
    auto b = std::make_shared<ui::Button>(rect);
    if (image) b->setBackgroundImage_forState(KQWResourceImage(image), ui::ControlStateNormal);
    b->addTarget_action_forControlEvents(this, on(op), ui::ControlEventTouchUpInside);
    to.addSubview(b);
  };
  button(ui::Rect(20, 23, 27, 33), "btn_close", &KQWAudioList::removeDetailView, *bar);
  button(ui::Rect(cw - 40, 23, 27, 33), "btn_del", &KQWAudioList::delResource, *bar);
  imgactionView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 80, 80));
  imgactionView->setImage(KQWResourceImage("audio_play"));
  imgactionView->setCenter(detailView->center());
  detailView->addSubview(imgactionView);
  // A button without a picture, added over the icon and filling the area below the bar, so a tap
  // nearly anywhere there toggles playback.
  button(ui::Rect(0, 60, r.width, r.height - 60), nullptr, &KQWAudioList::changePlayMode, *detailView);
  lbPlayTimer = std::make_shared<ui::Label>(ui::Rect(0, imgactionView->frame().maxY() + 40, cw, 40));
  lbPlayTimer->setText("00:00");
  lbPlayTimer->setFont(ui::Font::systemFontOfSize(16));
  lbPlayTimer->setTextColor(ui::Color::whiteColor());
  lbPlayTimer->setTextAlignment(ui::TextAlignment::center);
  lbPlayTimer->setBackgroundColor(ui::Color::clear());
  detailView->addSubview(lbPlayTimer);
  if (ui::Window* w = window()) w->addSubview(detailView);
  // Both flags have to be false before changePlayMode() below, which then takes its starting
  // branch: the clip plays as soon as the view opens.
  isPlaying = isPaused = false;
  playTimer = 0;
  stopPlayTimer();
  intervalTimerPlay = pf::RunLoop::main().scheduleTimer(1.0, true, tick(&KQWAudioList::refreshPlayTimer));
  changePlayMode();
}

// Steps between stopped, playing and paused. isPaused is not cleared on resuming, so it really
// means that the clip has been paused since it started; while it is set, a tap resumes instead of
// starting from the beginning. Both flags are cleared together when the clip ends or the view
// closes.
void KQWAudioList::changePlayMode() {
  if (isPlaying) {
    imgactionView->setImage(KQWResourceImage("audio_play"));
    isPaused = true;
    AudioUtil::pauseSound();
  } else {
    imgactionView->setImage(KQWResourceImage("audio_pause"));
    if (isPaused) {
      AudioUtil::resumeSound();
    } else if (size_t(clickRow) < clips.size()) {
      AudioUtil::playSoundWithPah_andDelegate(clips[size_t(clickRow)].path,
                                              std::dynamic_pointer_cast<media::AudioPlayerDelegate>(
                                                  std::static_pointer_cast<KQWAudioList>(shared_from_this())));
    }
  }
  isPlaying = !isPlaying;
}

void KQWAudioList::refreshPlayTimer() {
  // The timer keeps firing while the clip is paused or over; those ticks are not counted, so the
  // display stands still.
  if (!isPlaying) return;
  ++playTimer;
  minute = playTimer / 60;
  second = playTimer - minute * 60;
  lbPlayTimer->setText(twoPairs("%02d:%02d", minute, second));
}

// With isPaused cleared as well, the next tap plays the clip from its start, and the count begins
// again at "00:01".
void KQWAudioList::audioPlayerDidFinishPlaying_successfully(media::AudioPlayer&, bool) {
  playTimer = 0;
  isPlaying = isPaused = false;
  if (imgactionView) imgactionView->setImage(KQWResourceImage("audio_play"));
}

void KQWAudioList::removeDetailView() {
  stopPlayTimer();
  // The flags are read before they are cleared, as they alone tell whether a sound has to be
  // stopped.
  if (isPlaying || isPaused) AudioUtil::stopSound();
  isPlaying = isPaused = false;
  if (detailView) detailView->removeFromSuperview();
  detailView.reset();
}

void KQWAudioList::delResource() {
  // Kept in a member so that the sheet outlives this call. Its handler holds the list weakly,
  // because the list owns the sheet and a strong pointer would close a cycle.
  sheet_ = std::make_shared<ui::ActionSheet>("确定删除么", nullptr, "取消", "确定", std::vector<std::string>{});
  std::weak_ptr<ui::View> weak = shared_from_this();
  sheet_->onClick = [weak](ui::ActionSheet& s, long index) {
    auto self = std::static_pointer_cast<KQWAudioList>(weak.lock());
    if (!self || index != s.destructiveButtonIndex()) return;
    // Playback ends before the file under it is deleted. Clearing the flags also keeps
    // removeDetailView() below from stopping the sound a second time.
    if (self->isPlaying || self->isPaused) AudioUtil::stopSound();
    self->isPlaying = self->isPaused = false;
    if (size_t(self->clickRow) < self->clips.size()) {
      IOUtil::delWithAbsPath(self->clips[size_t(self->clickRow)].path);
      // Later clips move down by one row, so clickRow no longer names the clip that was chosen.
      // The detail view closes below, and the next tap sets the row anew.
      self->clips.erase(self->clips.begin() + self->clickRow);
    }
    self->myCollectionView->reloadData();
    // The exact opposite of the test in processInsertAudio(): with min 2, dropping to one clip
    // gives 2 <= 2 and takes the answer back. With min 0 it can't be true.
    if (int64_t(self->clips.size()) + 1 <= self->min) {
      self->finishedInput = false;
      self->pageChanged();
    }
    self->removeDetailView();
  };
  sheet_->showInView(ui::Window::keyWindow());
}

// Path and description of each clip go into the answer; the time label serves the tiles only. The
// component's extra properties are added only if the input could be built.
std::shared_ptr<FQUserInput> KQWAudioList::inputData() {
  if (clips.empty()) return nullptr;
  std::vector<FQMediaItem> items;
  for (const auto& c : clips) {
    FQMediaItem item;
    item.path = c.path;
    item.desc = c.desc;
    items.push_back(std::move(item));
  }
  auto input = FQUserInput::buildAudioUrlListWithArray(items);
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// The names are lookup keys: initDraw() passes "KQWAudioCollectionViewCell" when it registers its
// cell, so the two places must agree. Each factory call makes a new object owned by a shared
// pointer, which the list's callbacks need.
void KQWRegisterAudioComponents() {
  ui::Nib::registerView("KQWAudioList", [] { return std::make_shared<KQWAudioList>(); });
  ui::Nib::registerView("KQWAudioCollectionViewCell", [] { return std::make_shared<KQWAudioCollectionViewCell>(); });
}
