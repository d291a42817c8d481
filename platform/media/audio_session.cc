#include "platform/media/audio_session.h"

#include "platform/device/device_profile.h"
#include "platform/foundation/run_loop.h"

namespace platform::media {

AudioSession& AudioSession::sharedInstance() {
  static AudioSession* session = new AudioSession();
  return *session;
}

bool AudioSession::setCategory(AudioSessionCategory category, std::string* error) {
  if (error) error->clear();
  category_ = category;
  return true;
}

bool AudioSession::categoryAllowsRecording() const {
  return category_ == AudioSessionCategory::Record ||
         category_ == AudioSessionCategory::PlayAndRecord ||
         category_ == AudioSessionCategory::MultiRoute;
}

bool AudioSession::setActive(bool active, std::string* error) {
  if (error) error->clear();
  if (active_ != active) ++activationChanges_;
  active_ = active;
  return true;
}

void AudioSession::followProfile() const {
  uint64_t generation = device::DeviceProfile::generation();
  RecordPermission now = mediaProfile().recordPermission;
  if (seen_ == now && seenGeneration_ == generation) return;
  seen_ = now;
  seenGeneration_ = generation;
  permission_ = now;
}

RecordPermission AudioSession::recordPermission() const {
  followProfile();
  return permission_;
}

RecordPermission AudioSession::resolveRecordPermission() {
  followProfile();
  if (permission_ == RecordPermission::Undetermined) {
    permission_ = mediaProfile().userGrantsRecordPermission ? RecordPermission::Granted
                                                            : RecordPermission::Denied;
  }
  return permission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> response) {
  bool granted = resolveRecordPermission() == RecordPermission::Granted;
  if (!response) return;
  foundation::RunLoop::main().post([response = std::move(response), granted] { response(granted); });
}

void AudioSession::resetRecordPermission(RecordPermission permission) {
  seenGeneration_ = device::DeviceProfile::generation();
  seen_ = mediaProfile().recordPermission;
  permission_ = permission;
}

void AudioSession::reset() {
  category_ = AudioSessionCategory::SoloAmbient;
  active_ = false;
  activationChanges_ = 0;
  seenGeneration_ = device::DeviceProfile::generation();
  seen_ = mediaProfile().recordPermission;
  permission_ = *seen_;
}

}  // namespace platform::media
