// The process's audio session: category, activation and the record
// permission. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/media/media_profile.h"

namespace platform::media {

enum class AudioSessionCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord, MultiRoute };

class AudioSession {
 public:
  static AudioSession& sharedInstance();

  // Always succeeds here; `error` (may be null) is left empty.
  bool setCategory(AudioSessionCategory category, std::string* error = nullptr);
  AudioSessionCategory category() const { return category_; }
  // True when the category takes input from the microphone.
  bool categoryAllowsRecording() const;

  bool setActive(bool active, std::string* error = nullptr);
  bool isActive() const { return active_; }
  // Number of setActive calls that changed the state (for tests).
  int activationChanges() const { return activationChanges_; }

  // Starts as the device profile's recordPermission, and starts again from
  // it whenever that value changes in the profile, or the profile is
  // reloaded or replaced (DeviceProfile::generation).
  RecordPermission recordPermission() const;
  // Asks once: the first call takes the profile's answer; later calls answer
  // the stored decision. The response runs on the main run loop, never
  // inside this call.
  void requestRecordPermission(std::function<void(bool granted)> response);
  // Settles an undetermined permission from the profile at once (a recorder
  // starting before the application asked). Answers the permission.
  RecordPermission resolveRecordPermission();

  // Back to the start state (tests and setMediaProfile).
  void resetRecordPermission(RecordPermission permission);
  void reset();

  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

 private:
  AudioSession() = default;
  AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
  bool active_ = false;
  int activationChanges_ = 0;
  // Takes the profile's recordPermission when it differs from the one seen.
  void followProfile() const;
  mutable RecordPermission permission_ = RecordPermission::Undetermined;
  mutable std::optional<RecordPermission> seen_;  // the profile's, last looked at
  mutable uint64_t seenGeneration_ = 0;
};

}  // namespace platform::media
