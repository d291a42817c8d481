#include "app/shell/audio_util.h"

#include "app/core/io_util.h"
#include "app/core/util/strings.h"
#include "platform/media/audio_session.h"

namespace media = platform::media;

namespace {

struct State {
  std::shared_ptr<media::AudioRecorder> recorder;
  bool recording = false;
  std::shared_ptr<media::AudioPlayer> player;
};

State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

media::AudioSettings AudioUtil::recordSettings() {
  media::AudioSettings s;
  s.format = media::AudioSettings::Format::LinearPCM;
  s.sampleRate = 16000.0;
  s.linearPCMBitDepth = 16;
  s.numberOfChannels = 1;
  s.linearPCMIsBigEndian = false;
  s.linearPCMIsFloat = false;
  return s;
}

std::string AudioUtil::startRecord(std::weak_ptr<media::AudioRecorderDelegate> delegate) {
  media::AudioSession& session = media::AudioSession::sharedInstance();
  session.setCategory(media::AudioSessionCategory::Record);
  session.setActive(true);
  std::string path = AppFolderHelper::getAudioCachePath() + "/" + DateHelper::getDateStringForFileName() + ".wav";
  State& s = state();
  // The earlier recorder, if any, ends its file as it goes.
  s.recorder = media::AudioRecorder::create(path, recordSettings());
  if (s.recorder) {
    s.recorder->setDelegate(std::move(delegate));
    s.recorder->prepareToRecord();
    s.recorder->record();
  }
  s.recording = true;
  return path;
}

void AudioUtil::stopRecord() {
  State& s = state();
  if (!s.recording) return;
  media::AudioSession::sharedInstance().setActive(false);
  if (s.recorder) s.recorder->stop();
  s.recording = false;
}

bool AudioUtil::isRecording() { return state().recording; }

void AudioUtil::playSoundWithPah_andDelegate(const std::string& path,
                                             std::weak_ptr<media::AudioPlayerDelegate> delegate) {
  media::AudioSession::sharedInstance().setCategory(media::AudioSessionCategory::Playback);
  State& s = state();
  if (s.player) s.player->stop();
  s.player = media::AudioPlayer::createWithContentsOfURL(path);
  if (!s.player) return;
  s.player->setDelegate(std::move(delegate));
  s.player->prepareToPlay();
  s.player->play();
}

void AudioUtil::pauseSound() {
  if (state().player) state().player->pause();
}

void AudioUtil::resumeSound() {
  if (state().player) state().player->play();
}

void AudioUtil::stopSound() {
  if (state().player) state().player->stop();
}

void AudioUtil::resetForTesting() {
  State& s = state();
  s.recorder.reset();
  s.recording = false;
  s.player.reset();
}
