// The device profile's media facts: the record permission and its answer,
// and whether there is a microphone at all.
#pragma once

#include <string>

namespace platform::media {

// What the microphone hears (taken from the device profile's
// microphoneSource: its file when set, else its tone; a tone of amplitude 0
// is silence).
struct MicrophoneSource {
  enum class Kind { Silence, Tone, File };
  Kind kind = Kind::Tone;
  // Tone: a sine of this frequency (Hz) and peak amplitude (0..1) on every
  // channel.
  double toneHz = 440.0;
  double amplitude = 0.5;
  // File: a sound file (WAV or anything libsndfile reads), converted to the
  // recorder's rate and channels and repeated from its start when it ends.
  // An unreadable file is heard as silence.
  std::string file;
};

// The device profile's microphone source, now.
MicrophoneSource deviceMicrophoneSource();

enum class RecordPermission { Undetermined, Denied, Granted };

struct MediaProfile {
  // The permission before the application asks (normally Undetermined).
  RecordPermission recordPermission = RecordPermission::Undetermined;
  // What the user answers when asked.
  bool userGrantsRecordPermission = true;
  // False on a device without a microphone: recorders record silence.
  bool microphoneAvailable = true;
};

// The device profile's "microphoneAvailable", "recordPermission" and
// "userGrantsRecordPermission", now. Main thread; the reference is valid
// until the next call.
const MediaProfile& mediaProfile();
// Writes these three into the device profile (tests) and resets the
// permission state to recordPermission. A recordPermission changed
// otherwise, or a reloaded or replaced profile (DeviceProfile::generation),
// resets the permission state too, at the session's next use.
void setMediaProfile(const MediaProfile& profile);

// A local path from a "file://" URL (percent escapes decoded; "" for a file
// URL naming another host); any text that is not a file URL is taken as a
// path.
std::string pathFromFileURL(const std::string& urlOrPath);

}  // namespace platform::media
