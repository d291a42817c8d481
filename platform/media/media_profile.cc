#include "platform/media/media_profile.h"

#include "platform/device/device_profile.h"
#include "platform/media/audio_session.h"

namespace platform::media {

namespace {
RecordPermission fromDevice(device::RecordPermissionState state) {
  switch (state) {
    case device::RecordPermissionState::granted: return RecordPermission::Granted;
    case device::RecordPermissionState::denied: return RecordPermission::Denied;
    case device::RecordPermissionState::undetermined: break;
  }
  return RecordPermission::Undetermined;
}

device::RecordPermissionState toDevice(RecordPermission permission) {
  switch (permission) {
    case RecordPermission::Granted: return device::RecordPermissionState::granted;
    case RecordPermission::Denied: return device::RecordPermissionState::denied;
    case RecordPermission::Undetermined: break;
  }
  return device::RecordPermissionState::undetermined;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

const MediaProfile& mediaProfile() {
  static MediaProfile profile;
  device::DeviceProfile d = device::DeviceProfile::current();
  profile.recordPermission = fromDevice(d.recordPermission);
  profile.userGrantsRecordPermission = d.userGrantsRecordPermission;
  profile.microphoneAvailable = d.microphoneAvailable;
  return profile;
}

MicrophoneSource deviceMicrophoneSource() {
  device::MicrophoneSource d = device::DeviceProfile::current().microphoneSource;
  MicrophoneSource m;
  m.toneHz = d.toneHz;
  m.amplitude = d.amplitude;
  m.file = d.file;
  if (!d.file.empty()) m.kind = MicrophoneSource::Kind::File;
  else if (d.amplitude <= 0) m.kind = MicrophoneSource::Kind::Silence;
  return m;
}

void setMediaProfile(const MediaProfile& profile) {
  device::DeviceProfile::update([&](device::DeviceProfile& d) {
    d.recordPermission = toDevice(profile.recordPermission);
    d.userGrantsRecordPermission = profile.userGrantsRecordPermission;
    d.microphoneAvailable = profile.microphoneAvailable;
  });
  AudioSession::sharedInstance().resetRecordPermission(profile.recordPermission);
}

std::string pathFromFileURL(const std::string& urlOrPath) {
  static const std::string kScheme = "file://";
  if (urlOrPath.compare(0, kScheme.size(), kScheme) != 0) return urlOrPath;
  std::string rest = urlOrPath.substr(kScheme.size());
  // file://localhost/path and file:///path
  if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return "";  // a file on another host
  std::string out;
  out.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      int hi = i + 1 < rest.size() ? hexValue(rest[i + 1]) : -1;
      int lo = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    if (rest[i] == '?' || rest[i] == '#') break;
    out.push_back(rest[i]);
  }
  return out;
}

}  // namespace platform::media
