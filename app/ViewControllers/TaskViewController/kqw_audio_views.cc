/*
 * Runs two overlays from button taps and repeating timers, with the shared AudioSession switched
 * on before sound is captured or played and off on the way out. In the recording view, building
 * starts the recorder at once, and cancel, done and the time limit all end in one returnToHost,
 * which stops recorder and timer before it tells the delegate. In the playing view, state is 1
 * while paused or stopped and 2 while playing; the play button and the end-of-clip callback move
 * it between the two. Both build methods call shared_from_this, so each view must already be owned
 * by a shared_ptr.
 */
#include "app/ViewControllers/TaskViewController/kqw_audio_views.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "app/core/io_util.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/media/audio_session.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
namespace media = platform::media;
using pf::Value;

// Drops the fraction, then splits the seconds: 3725.9 becomes 3725 and reads 01:02:05. Negative
// and NaN input fail the comparison and read 00:00:00. Hours wrap at 100, so the text stays eight
// characters long and fits the buffer.
std::string KQWClockText(double seconds) {
  const long t = seconds > 0 ? long(seconds) : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%02li:%02li:%02li", (t / 3600) % 100, (t / 60) % 60, t % 60);
  return text;
}

namespace {
// Wraps a member function for a timer that holds its view only weakly. The view owns the timer, so
// a strong pointer in the callback would keep both alive for good. The lock also holds the view
// for the length of one tick.
template <typename T>
std::function<void(pf::Timer&)> weakTick(const std::shared_ptr<T>& self, void (T::*tick)()) {
  std::weak_ptr<T> weak = self;
  return [weak, tick](pf::Timer&) {
    if (auto s = weak.lock()) ((*s).*tick)();
  };
}

// The action receives the tapped control, so one handler can serve both title bar buttons and tell
// them apart by tag.
std::shared_ptr<ui::Button> closeAndRemoveButton(ui::View& bar, const ui::Rect& r, const char* image, int tag,
                                                 std::function<void(ui::Control&)> action) {
  auto b = std::make_shared<ui::Button>(r);
  b->setBackgroundImage_forState(KQWResourceImage(image), ui::ControlStateNormal);
  b->setTag(tag);
  b->addTarget_action_forControlEvents(&bar, [action](ui::Control& s, unsigned) { action(s); },
                                       ui::ControlEventTouchUpInside);
  bar.addSubview(b);
  return b;
}
}  // namespace

// ---- KQWAudioRecordView ----

KQWAudioRecordView::~KQWAudioRecordView() {
  // Covers a view released without passing through returnToHost, which would otherwise leave the
  // timer scheduled and the recorder running.
  if (timerRecordTime) timerRecordTime->invalidate();
  if (recorder) recorder->stop();
}

// Returns true even when no recorder could be created, so the result says nothing about whether
// sound is being captured.
bool KQWAudioRecordView::buildWithConfig(Value c) {
  config = std::move(c);
  retData = Value::dict({{"filePath", ""}, {"fileName", ""}});
  const ui::Rect screen = ui::Screen::bounds();
  const double W = std::floor(screen.width()), H = std::floor(screen.height());
  setFrame(screen);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
  char name[40];
  // The name is the current time in milliseconds and is fixed once per view, so stopping and
  // starting again targets the same path.
  std::snprintf(name, sizeof name, "%" PRIu64 ".wav", uint64_t(pf::nowEpochMs()));
  fileName = name;
  contentView = std::make_shared<ui::View>(ui::Rect(0, H - 220, W, 220));
  contentView->setBackgroundColor(ui::Color::whiteColor());
  contentView->layer().borderWidth = 1;
  contentView->layer().borderColor = ui::Color::whiteColor();
  const double x = std::floor((W - 80) / 2);
  imageViewAudioIcon = std::make_shared<ui::ImageView>(ui::Rect(x, 20, 80, 80));
  imageViewAudioIcon->setImage(KQWResourceImage("audio_icon"));
  labelTime = std::make_shared<ui::Label>(ui::Rect(x, 100, 80, 20));
  labelTime->setTextAlignment(ui::TextAlignment::center);
  labelTime->setText("00:00:00");
  // The width left beside two 120-point buttons is split into three equal gaps. On a 375-point
  // screen the gap is 45, which puts the buttons at 45 and 210 and leaves 45 at the right edge.
  const double gap = std::floor((W - 240) / 3), y = std::floor(100 + 40.0);
  btnRecord = ui::Button::buttonWithType(ui::ButtonType::system);
  btnRecord->setFrame(ui::Rect(gap, y, 120, 40));
  btnRecord->setTitle_forState("录音", ui::ControlStateNormal);
  btnRecord->setTitleColor_forState(ui::Color::black(), ui::ControlStateNormal);
  btnRecord->setBackgroundColor(ui::Color::rgb255(221, 221, 221));
  btnRecord->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { runRecorder(); },
                                               ui::ControlEventTouchUpInside);
  btnDone = std::make_shared<ui::Button>(ui::Rect(2 * gap + 120, y, 120, 40));
  btnDone->setTitle_forState("说完了", ui::ControlStateNormal);
  btnDone->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  btnDone->setBackgroundColor(ui::Color::rgb255(143, 195, 31));
  btnDone->setTag(10002);
  btnCancel = std::make_shared<ui::Button>(ui::Rect(x + 80, 20, 36, 32));
  btnCancel->setBackgroundImage_forState(KQWResourceImage("audio_close"), ui::ControlStateNormal);
  btnCancel->setTag(10001);
  for (const auto& b : {btnDone, btnCancel})
    b->addTarget_action_forControlEvents(this, [this](ui::Control& s, unsigned) { closeView(s); },
                                         ui::ControlEventTouchUpInside);
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           imageViewAudioIcon, labelTime, btnRecord, btnDone, btnCancel})
    contentView->addSubview(v);
  addSubview(contentView);
  // The recording flag is still false here, so this call starts rather than stops. It needs
  // btnRecord to exist, because it changes the button's title.
  runRecorder();
  timerRecordTime = pf::RunLoop::main().scheduleTimer(
      1.0, true, weakTick(std::static_pointer_cast<KQWAudioRecordView>(shared_from_this()), &KQWAudioRecordView::updateRecordTime));
  return true;
}

// The recorder object and retData are kept, so the path can still be handed over afterwards. It is
// also called when recording has already stopped.
void KQWAudioRecordView::stopRecording() {
  recording = false;
  media::AudioSession::sharedInstance().setActive(false);
  if (recorder) recorder->stop();
  btnRecord->setTitle_forState("录音", ui::ControlStateNormal);
}

// Works as a toggle: a call while recording only stops, any other call sets up a new recorder. The
// button and buildWithConfig both come through here.
void KQWAudioRecordView::runRecorder() {
  if (recording) {
    stopRecording();
    return;
  }
  recording = true;
  auto& session = media::AudioSession::sharedInstance();
  session.setCategory(media::AudioSessionCategory::Record);
  session.setActive(true);
  btnRecord->setTitle_forState("停止", ui::ControlStateNormal);
  const std::string path = AppFolderHelper::getAudioCachePath() + "/" + fileName;
  retData.set("filePath", path);
  retData.set("fileName", fileName);
  // 16 kHz mono with 16-bit samples takes 32,000 bytes a second, so a ten-second clip is about 320
  // KB. Little-endian integer samples are the usual PCM layout of a WAV file.
  media::AudioSettings settings;
  settings.sampleRate = 16000;
  settings.numberOfChannels = 1;
  settings.linearPCMBitDepth = 16;
  settings.linearPCMIsBigEndian = false;
  settings.linearPCMIsFloat = false;
  recorder = media::AudioRecorder::create("file://" + path, settings);
  if (!recorder) return;
  recorder->setDelegate(std::dynamic_pointer_cast<media::AudioRecorderDelegate>(
      std::static_pointer_cast<KQWAudioRecordView>(shared_from_this())));
  if (recorder->prepareToRecord()) recorder->record();
}

// The time comes from the recorder and not from counting ticks, so a late tick causes no drift.
void KQWAudioRecordView::updateRecordTime() {
  const double t = recorder ? recorder->currentTime() : 0;
  labelTime->setText(KQWClockText(t));
  const int64_t m = config["ext"]["max_time"].integerValue();
  // A max_time below 1 means no limit. The check runs once a second, so a limit of 60 closes the
  // view at the first tick past 60, up to about a second late.
  if (m >= 1 && t > double(m) && recorder) returnToHost(3);
}

void KQWAudioRecordView::closeView(ui::Control& sender) {
  if (sender.tag() == btnCancel->tag()) returnToHost(1);
  else if (sender.tag() == btnDone->tag()) returnToHost(2);
}

// The single way out of the view. ended_ lets only the first call through, so a tap on done and
// the time limit cannot both report to the host.
void KQWAudioRecordView::returnToHost(int s) {
  if (ended_) return;
  ended_ = true;
  // Leaving the superview may drop the last owner, and members are still used after that, so this
  // reference holds the view until the method ends.
  auto keep = shared_from_this();
  // Recording stops before the delegate is called, so the host gets the path once the recorder has
  // been told to finish. retData carries the path for a cancel too, so the host has to look at the
  // state.
  stopRecording();
  if (timerRecordTime) timerRecordTime->invalidate();
  timerRecordTime.reset();
  removeFromSuperview();
  if (audioRecordViewDelegate) audioRecordViewDelegate->audioRecordView_ret_withState(*this, retData, s);
}

// ---- KQWFullAudioView ----

KQWFullAudioView::~KQWFullAudioView() {
  if (timer) timer->invalidate();
  if (audioPlayer) audioPlayer->stop();
}

// hostData is not looked at here; it is kept to be handed back when the user asks for removal. On
// a false result the title bar buttons already work, while state 0 and readyToPlay false make the
// play button do nothing.
bool KQWFullAudioView::buildWithConfig_andHostData(Value c, std::any data) {
  config = std::move(c);
  hostData = std::move(data);
  const ui::Rect screen = ui::Screen::bounds();
  const double W = screen.width(), H = screen.height();
  setFrame(screen);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.9));
  titleView = std::make_shared<ui::View>(ui::Rect(0, 0, W, 60));
  titleView->setBackgroundColor(ui::Color::rgb255(48, 51, 54));
  addSubview(titleView);
  auto on = [this](ui::Control& s) { onReturnToHost(s); };
  btnReturn = closeAndRemoveButton(*titleView, ui::Rect(20, 23, 27, 33), "btn_close", 101, on);
  btnRemove = closeAndRemoveButton(*titleView, ui::Rect(W - 40, 23, 27, 33), "btn_del", 102, on);
  // The play image sits 20 points right of centre and the pause image at the centre: on a
  // 375-point screen x is 167 for play and 147 for pause. moveButton makes the shift.
  btnPlay = std::make_shared<ui::Button>(ui::Rect(std::floor((W - 80) / 2) + 20, std::floor((H - 80) / 2), 80, 80));
  btnPlay->setBackgroundImage_forState(KQWResourceImage("audio_play"), ui::ControlStateNormal);
  btnPlay->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { playAudio(); },
                                             ui::ControlEventTouchUpInside);
  addSubview(btnPlay);
  auto& session = media::AudioSession::sharedInstance();
  session.setCategory(media::AudioSessionCategory::Playback);
  session.setActive(true);
  std::string error;
  audioPlayer = media::AudioPlayer::createWithContentsOfURL(config["url"].stringValue(), &error);
  if (!audioPlayer) {
    pf::Console::logf("error:%s", error.c_str());
    return false;
  }
  audioPlayer->setVolume(1.0f);
  audioPlayer->setDelegate(std::dynamic_pointer_cast<media::AudioPlayerDelegate>(
      std::static_pointer_cast<KQWFullAudioView>(shared_from_this())));
  const double px = std::floor((W - 200) / 2), py = std::floor(btnPlay->frame().maxY() + 20);
  progressV = std::make_shared<ui::ProgressView>(ui::Rect(px, py, 200, 20));
  addSubview(progressV);
  labelTime = std::make_shared<ui::Label>(ui::Rect(px, progressV->frame().maxY() + 20, 200, 20));
  labelTime->setTextAlignment(ui::TextAlignment::center);
  labelTime->setTextColor(ui::Color::whiteColor());
  labelTime->setText("00:00:00");
  addSubview(labelTime);
  timer = pf::RunLoop::main().scheduleTimer(
      0.1, true, weakTick(std::static_pointer_cast<KQWFullAudioView>(shared_from_this()), &KQWFullAudioView::playProgress));
  // Set only once the player exists, which is why playAudio can use audioPlayer without a null
  // check.
  state = 1;
  readyToPlay = true;
  return true;
}

// The shift is relative to the current frame, so each -20 on play needs its +20 on pause or at the
// end of the clip, or the button wanders.
void KQWFullAudioView::moveButton(double dx) {
  ui::Rect f = btnPlay->frame();
  btnPlay->setFrame(ui::Rect(f.origin.x + dx, f.origin.y, f.width(), f.height()));
}

// readyToPlay is down while the state changes, so a nested call returns at once. Pausing instead
// of stopping keeps the position for the next play.
void KQWFullAudioView::playAudio() {
  if (!readyToPlay) return;
  readyToPlay = false;
  if (state == 1) {
    state = 2;
    media::AudioSession::sharedInstance().setActive(true);
    btnPlay->setBackgroundImage_forState(KQWResourceImage("audio_pause"), ui::ControlStateNormal);
    moveButton(-20);
    audioPlayer->play();
  } else if (state == 2) {
    state = 1;
    btnPlay->setBackgroundImage_forState(KQWResourceImage("audio_play"), ui::ControlStateNormal);
    moveButton(20);
    audioPlayer->pause();
  }
  readyToPlay = true;
}

void KQWFullAudioView::playProgress() {
  if (!audioPlayer) return;
  const double now = audioPlayer->currentTime(), length = audioPlayer->duration();
  // A clip of unknown or zero length shows an empty bar instead of dividing by zero; 30 seconds of
  // 120 give 0.25.
  progressV->setProgress(length > 0 ? now / length : 0);
  labelTime->setText(KQWClockText(now));
}

// Playback ended by itself, so this undoes what playAudio did on starting: state back to 1, play
// image back, button 20 points to the right. Both values of the flag are treated alike.
void KQWFullAudioView::audioPlayerDidFinishPlaying_successfully(media::AudioPlayer&, bool) {
  state = 1;
  btnPlay->setBackgroundImage_forState(KQWResourceImage("audio_play"), ui::ControlStateNormal);
  moveButton(20);
  labelTime->setText("00:00:00");
}

void KQWFullAudioView::onReturnToHost(ui::Control& sender) {
  if (sender.tag() == btnRemove->tag()) returnToHost(2);
  else if (sender.tag() == btnReturn->tag()) returnToHost(1);
}

// Code 1 closes the overlay. Code 2 asks the delegate first and closes only if there is one and it
// answers true. Other codes are ignored before anything is stopped.
void KQWFullAudioView::returnToHost(int code) {
  if (code != 1 && code != 2) return;
  // The delegate or the removal may release the last owner, so the view holds itself until the
  // end.
  auto keep = shared_from_this();
  if (audioPlayer) audioPlayer->pause();
  media::AudioSession::sharedInstance().setActive(false);
  if (timer) timer->invalidate();
  timer.reset();
  bool close = code == 1;
  if (code == 2) close = fullAudioViewDelegate && fullAudioViewDelegate->fullAudioView_removeImage(*this, hostData);
  if (close) removeFromSuperview();
}
