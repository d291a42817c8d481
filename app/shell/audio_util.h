// The one place where the application records and plays audio clips: one
// recording and one playback at a time. Clips are WAVE files of 16 kHz,
// 16-bit little-endian integer PCM, mono, in the audio cache folder, named by
// the time their recording started ("yyyy-MM-dd-HH-mm-ss-SSS.wav").
// Errors of the session, recorder or player are not reported: a recorder or
// player that cannot be made leaves nothing to record or play.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"

class AudioUtil {
 public:
  // The recorder settings of every clip.
  static platform::media::AudioSettings recordSettings();

  // Starts a new clip (replacing a running recording, whose file ends) and
  // answers its path.
  static std::string startRecord(std::weak_ptr<platform::media::AudioRecorderDelegate> delegate);
  // Ends the recording; nothing when none runs.
  static void stopRecord();
  static bool isRecording();

  // Plays the clip, ending any playback still running.
  static void playSoundWithPah_andDelegate(const std::string& path,
                                           std::weak_ptr<platform::media::AudioPlayerDelegate> delegate);
  static void pauseSound();
  static void resumeSound();
  static void stopSound();

  // Drops the recorder and player (tests).
  static void resetForTesting();
};
