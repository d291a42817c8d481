// Full-screen audio overlays: one records a clip into a WAV file of its own
// and hands its path and name to the host; one plays a clip with progress
// and lets the host remove it. Their timers never reach a released overlay.
// Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/view.h"

// "hh:mm:ss" of whole seconds (hours modulo 100).
std::string KQWClockText(double seconds);

class KQWAudioRecordView;

class KQWAudioRecordViewDelegate {
 public:
  virtual ~KQWAudioRecordViewDelegate() = default;
  // State 1 cancel, 2 done, 3 past the longest time; ret holds "filePath", "fileName".
  virtual void audioRecordView_ret_withState(KQWAudioRecordView& view, const platform::foundation::Value& ret,
                                             int state) = 0;
};

class KQWAudioRecordView : public platform::ui::View, public platform::media::AudioRecorderDelegate {
 public:
  KQWAudioRecordView() = default;
  ~KQWAudioRecordView() override;
  void setAudioRecordViewDelegate(std::shared_ptr<KQWAudioRecordViewDelegate> d) { audioRecordViewDelegate = std::move(d); }
  // Builds the panel and starts recording. config: {"ext": {"max_time": seconds}}.
  bool buildWithConfig(platform::foundation::Value config);
  void runRecorder();
  void closeView(platform::ui::Control& sender);
  void updateRecordTime();
  void returnToHost(int state);

  std::shared_ptr<KQWAudioRecordViewDelegate> audioRecordViewDelegate;
  platform::foundation::Value config;
  std::shared_ptr<platform::ui::View> contentView;
  std::shared_ptr<platform::ui::Button> btnRecord, btnDone, btnCancel;
  std::shared_ptr<platform::ui::ImageView> imageViewAudioIcon;
  std::shared_ptr<platform::ui::Label> labelTime;
  std::shared_ptr<platform::media::AudioRecorder> recorder;
  std::shared_ptr<platform::foundation::Timer> timerRecordTime;
  bool recording = false;
  std::string fileName;
  platform::foundation::Value retData;

 private:
  void stopRecording();
  bool ended_ = false;
};

class KQWFullAudioView;

class FullAudioViewDelegate {
 public:
  virtual ~FullAudioViewDelegate() = default;
  // True when the host removed the clip (the overlay then closes).
  virtual bool fullAudioView_removeImage(KQWFullAudioView& view, const std::any& hostData) = 0;
};

class KQWFullAudioView : public platform::ui::View, public platform::media::AudioPlayerDelegate {
 public:
  KQWFullAudioView() = default;
  ~KQWFullAudioView() override;
  void setFullAudioViewDelegate(std::shared_ptr<FullAudioViewDelegate> d) { fullAudioViewDelegate = std::move(d); }
  // config: {"url": the clip's file URL}. False when the clip cannot be opened.
  bool buildWithConfig_andHostData(platform::foundation::Value config, std::any hostData);
  void playAudio();
  void onReturnToHost(platform::ui::Control& sender);
  void playProgress();
  void returnToHost(int code);
  void audioPlayerDidFinishPlaying_successfully(platform::media::AudioPlayer& player, bool flag) override;

  std::shared_ptr<FullAudioViewDelegate> fullAudioViewDelegate;
  int state = 0;
  std::any hostData;
  platform::foundation::Value config;
  std::shared_ptr<platform::ui::View> titleView;
  std::shared_ptr<platform::ui::Button> btnReturn, btnRemove, btnPlay;
  std::shared_ptr<platform::ui::Label> labelTime;
  std::shared_ptr<platform::media::AudioPlayer> audioPlayer;
  std::shared_ptr<platform::ui::ProgressView> progressV;
  std::shared_ptr<platform::foundation::Timer> timer;
  bool readyToPlay = false;

 private:
  void moveButton(double dx);
};
