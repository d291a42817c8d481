/*
 * Runs recorders, players and the shared audio session against a ManualClock, so that a test moves
 * time on with RunLoop::runFor in milliseconds and can expect exact positions and frame counts.
 * Recordings are judged from outside: the file is reopened with libsndfile or read as raw bytes
 * after stop. Delegate calls and permission answers arrive through the run loop, so a test must
 * run the loop before it looks at them. The clock, run loop, session and profiles are shared by
 * the whole process, which is why the fixture sets them anew before its tests.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/device/device_profile.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/audio_session.h"
#include "platform/media/media_profile.h"

namespace {

using namespace platform::media;
using platform::foundation::ManualClock;
using platform::foundation::RunLoop;
using platform::foundation::Sandbox;

// Keeps the flags in a vector rather than one bool, so that a missing finish, a repeated finish
// and a wrong flag all fail the same comparison.
struct RecorderEvents : AudioRecorderDelegate {
  std::vector<bool> finishes;
  void audioRecorderDidFinishRecording_successfully(AudioRecorder&, bool flag) override { finishes.push_back(flag); }
};

// Reads the position inside the callback, because the order of rewinding and reporting can't be
// seen afterwards. The start value -1 can't be mistaken for the 0.0 that the timing test expects.
struct PlayerEvents : AudioPlayerDelegate {
  int finishes = 0;
  double timeAtFinish = -1;
  void audioPlayerDidFinishPlaying_successfully(AudioPlayer& p, bool) override {
    ++finishes;
    timeAtFinish = p.currentTime();
  }
};

// The samples are interleaved by channel, so their count is frames times channels. They mean
// something only when ok is true.
struct ReadBack {
  SF_INFO info{};
  std::vector<double> samples;
  bool ok = false;
};

// libsndfile wants the info structure zeroed before a file is opened for reading, which the
// initializer in ReadBack does. sf_readf_double counts frames but fills one double per channel:
// half a second of stereo at 44100 Hz is 22050 frames and needs room for 44100 doubles.
ReadBack readSound(const std::string& path) {
  ReadBack r;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
  if (!f) return r;
  r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
  sf_readf_double(f, r.samples.data(), r.info.frames);
  sf_close(f);
  r.ok = true;
  return r;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Goes through uint8_t first because a plain char may be signed, and a byte from 0x80 up would
// then spread ones over the higher bits. The bytes 80 3E 00 00 give 0x3E80, or 16000. The index
// isn't checked, so the caller must know that four bytes follow it.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Writes a mono 16-bit WAV of the given samples.
void writeWav(const std::string& path, int rate, const std::vector<double>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A fatal assertion leaves just this helper, not the test that called it, and compiles here
  // because the function returns void.
  ASSERT_NE(f, nullptr);
  sf_writef_double(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The base format of these tests. It makes 16 frames a millisecond and 32000 bytes a second, from
// which the expected frame counts follow.
AudioSettings speech() {
  AudioSettings s;
  s.sampleRate = 16000;
  s.numberOfChannels = 1;
  s.linearPCMBitDepth = 16;
  return s;
}

// Gives its tests a fresh run loop, clock, session and profile. The run loop is reset at both
// ends, so callbacks that capture a test's locals aren't carried into the next test.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().reset();
    clock_ = std::make_shared<ManualClock>();
    platform::foundation::setCurrentClock(clock_);
    // The default input is a 1000 Hz tone of peak 0.5, the values that the recording and metering
    // tests calculate with.
    useMicrophone({"", 1000, 0.5});
    setMediaProfile(MediaProfile{});
    AudioSession::sharedInstance().reset();
  }
  void TearDown() override {
    RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
  }
  // Joins the name straight on, so it relies on tmpDir() ending with a separator.
  std::string file(const std::string& name) { return Sandbox::tmpDir() + name; }
  // Changes the process-wide device profile, so the source stays in force until something sets it
  // again. SetUp does that for the next test.
  static void useMicrophone(const platform::device::MicrophoneSource& source) {
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.microphoneSource = source; });
  }
  std::shared_ptr<ManualClock> clock_;
};

TEST_F(AudioTest, RecordsExactlyTheClockTimeAsSpeechWav) {
  std::string path = file("clip.wav");
  auto recorder = AudioRecorder::create("file://" + path, speech());
  ASSERT_TRUE(recorder);
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  ASSERT_TRUE(recorder->prepareToRecord());
  ASSERT_TRUE(recorder->record());
  EXPECT_TRUE(recorder->isRecording());
  RunLoop::main().runFor(2500);
  // currentTime counts from the start of the recording while it runs and falls back to zero on
  // stop, so the length has to be read before stop.
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 2.5);
  recorder->stop();
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->currentTime(), 0.0);
  EXPECT_TRUE(events->finishes.empty()) << "the finish is delivered by the run loop";
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(events->finishes, std::vector<bool>{true});

  ReadBack r = readSound(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.info.samplerate, 16000);
  EXPECT_EQ(r.info.channels, 1);
  EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // 2.5 s at 16000 frames a second.
  EXPECT_EQ(r.info.frames, 40000);

  std::string b = readBytes(path);
  // The header reads below index the string without a bounds check. This assertion must come first
  // and must be fatal.
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  EXPECT_EQ(b.substr(12, 4), "fmt ");
  EXPECT_EQ(le16(b, 20), 1);   // integer PCM
  EXPECT_EQ(le16(b, 22), 1);   // mono
  EXPECT_EQ(le32(b, 24), 16000u);
  EXPECT_EQ(le32(b, 28), 32000u);  // bytes a second
  EXPECT_EQ(le16(b, 34), 16);
  // The RIFF size field leaves out the four-byte tag and the field itself, hence the 8. It can
  // match only if the header was brought up to date once the length was known.
  EXPECT_EQ(le32(b, 4), b.size() - 8);

  // The tone is in the file: a 1 kHz sine at half scale.
  double peak = 0;
  for (double v : r.samples) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5, 0.01);
  // One period is 16 frames, so frame 4 is a quarter period in: the angle is pi/2 and the value
  // 0.5. This pins the phase as well as the loudness, since the tone has to start from zero at the
  // first frame.
  EXPECT_NEAR(r.samples[4], 0.5 * std::sin(2 * M_PI * 1000 * 4 / 16000.0), 1e-3);
}

// One row of settings with the libsndfile format that the finished file should report.
struct FormatCase {
  const char* name;
  double rate;
  int channels;
  int bits;
  bool bigEndian;
  bool isFloat;
  int expectFormat;
};

TEST_F(AudioTest, WritesTheFormatAsked) {
  const FormatCase cases[] = {
      {"a.wav", 44100, 2, 24, false, false, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"b.wav", 8000, 1, 8, false, false, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {"c.wav", 22050, 2, 32, false, true, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"d.wav", 16000, 1, 16, true, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
      {"e.aiff", 16000, 1, 16, true, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSettings s;
    s.sampleRate = c.rate;
    s.numberOfChannels = c.channels;
    s.linearPCMBitDepth = c.bits;
    s.linearPCMIsBigEndian = c.bigEndian;
    s.linearPCMIsFloat = c.isFloat;
    auto recorder = AudioRecorder::create(file(c.name), s);
    ASSERT_TRUE(recorder);
    // Recording starts here without prepareToRecord, so preparing is optional.
    ASSERT_TRUE(recorder->record());
    RunLoop::main().runFor(500);
    recorder->stop();
    // The file is read with no run of the loop after stop. It must therefore be complete when stop
    // returns, and just the delegate call may come later.
    ReadBack r = readSound(file(c.name));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info.samplerate, static_cast<int>(c.rate));
    EXPECT_EQ(r.info.channels, c.channels);
    int format = r.info.format;
    if (!c.bigEndian) format &= ~SF_FORMAT_ENDMASK;
    // Compares container and sample type alone, as the masks drop the byte order. For the
    // big-endian WAV that is checked through its RIFX tag below.
    EXPECT_EQ(format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expectFormat & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK));
    // Half a second is half the rate in frames, whatever the channel count: 11025 for 22050 Hz
    // stereo.
    EXPECT_EQ(r.info.frames, static_cast<sf_count_t>(c.rate / 2));
    if (c.bigEndian && std::string(c.name).ends_with(".wav")) {
      EXPECT_EQ(readBytes(file(c.name)).substr(0, 4), "RIFX");
    }
  }
  std::string error;
  AudioSettings bad = speech();
  // An unsupported bit depth must already fail in create, with a null result and a message, rather
  // than later in record.
  bad.linearPCMBitDepth = 12;
  EXPECT_FALSE(AudioRecorder::create(file("bad.wav"), bad, &error));
  EXPECT_FALSE(error.empty());
  bad = speech();
  bad.numberOfChannels = 0;
  EXPECT_FALSE(AudioRecorder::create(file("bad.wav"), bad, &error));
}

TEST_F(AudioTest, TimedRecordingStopsByItselfAtItsDuration) {
  std::string path = file("timed.wav");
  auto recorder = AudioRecorder::create(path, speech());
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  ASSERT_TRUE(recorder->recordForDuration(1.25));
  RunLoop::main().runFor(1200);
  EXPECT_TRUE(recorder->isRecording());
  EXPECT_TRUE(events->finishes.empty());
  // Runs far past the end, to 4200 ms. The file must still hold 1.25 s, or 20000 frames, so the
  // recording has to end at its deadline and not when the loop run ends.
  RunLoop::main().runFor(3000);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(events->finishes, std::vector<bool>{true});
  EXPECT_EQ(readSound(path).info.frames, 20000);
}

TEST_F(AudioTest, PauseKeepsTheFileAndRecordContinuesIt) {
  std::string path = file("paused.wav");
  auto recorder = AudioRecorder::create(path, speech());
  recorder->record();
  RunLoop::main().runFor(1000);
  recorder->pause();
  EXPECT_FALSE(recorder->isRecording());
  // The four paused seconds must add neither time nor frames. The position stays at 1.0 here,
  // whereas stop would set it to zero.
  RunLoop::main().runFor(4000);
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.0);
  recorder->record();
  RunLoop::main().runFor(500);
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
  recorder->stop();
  // 1.0 s before the pause and 0.5 s after it make 1.5 s, or 24000 frames, with no gap for the
  // pause.
  EXPECT_EQ(readSound(path).info.frames, 24000);

  // A new record after stop starts the file anew.
  recorder->record();
  RunLoop::main().runFor(250);
  recorder->stop();
  // 250 ms make 4000 frames. Appending to the earlier recording would give 28000.
  EXPECT_EQ(readSound(path).info.frames, 4000);
}

TEST_F(AudioTest, ReleasingARecorderEndsItsFile) {
  std::string path = file("released.wav");
  auto recorder = AudioRecorder::create(path, speech());
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  recorder->record();
  RunLoop::main().runFor(300);
  // Drops the test's recorder in mid-recording. The file must be closed properly with its 300 ms,
  // or 4800 frames, but no finish is reported. The second that runs afterwards would bring out a
  // late callback.
  recorder.reset();
  RunLoop::main().runFor(1000);
  EXPECT_TRUE(events->finishes.empty());
  ReadBack r = readSound(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.info.frames, 4800);
}

TEST_F(AudioTest, MicrophoneSources) {
  // A file source is heard as it is, repeated when it ends.
  std::vector<double> ramp;
  // A sawtooth from -0.25 to 0.245 that repeats every 100 samples. The 800 samples last 0.1 s at
  // 8000 Hz.
  for (int i = 0; i < 800; ++i) ramp.push_back((i % 100) / 200.0 - 0.25);
  std::string source = file("source.wav");
  writeWav(source, 8000, ramp);
  useMicrophone({source, 440, 0.5});
  AudioSettings s = speech();
  // Recording at the source's own rate lets samples be compared index by index, with no resampling
  // between them.
  s.sampleRate = 8000;
  auto recorder = AudioRecorder::create(file("from-file.wav"), s);
  recorder->record();
  RunLoop::main().runFor(250);  // 2000 frames: the source two and a half times
  recorder->stop();
  ReadBack r = readSound(file("from-file.wav"));
  ASSERT_EQ(r.samples.size(), 2000u);
  // A step of 37 shares no factor with the ramp's 100, so the checks land on varied points of it.
  // Index 814, for example, lies in the second pass and is compared with ramp[14], which is -0.18.
  // The tolerance is two 16-bit steps, as the signal is rounded once in the source file and again
  // in the recording.
  for (size_t i = 0; i < r.samples.size(); i += 37) {
    EXPECT_NEAR(r.samples[i], ramp[i % ramp.size()], 1.0 / 16384) << i;
  }

  // Silence, and a denied permission, record zeros.
  for (int variant = 0; variant < 2; ++variant) {
    MediaProfile p;
    if (variant == 0) useMicrophone({"", 440, 0.0});
    else p.userGrantsRecordPermission = false;
    setMediaProfile(p);
    auto quiet = AudioRecorder::create(file("quiet.wav"), speech());
    quiet->setMeteringEnabled(true);
    quiet->record();
    RunLoop::main().runFor(200);
    quiet->updateMeters();
    // Zero has no finite decibel value, so the meter gives -160 as its floor.
    EXPECT_EQ(quiet->peakPowerForChannel(0), -160.0f);
    quiet->stop();
    ReadBack q = readSound(file("quiet.wav"));
    // Silence still takes its time in the file: 200 ms make 3200 frames.
    ASSERT_EQ(q.info.frames, 3200);
    for (double v : q.samples) ASSERT_EQ(v, 0.0) << "variant " << variant;
  }
}

TEST_F(AudioTest, MeteringFollowsTheSignal) {
  auto recorder = AudioRecorder::create(file("meter.wav"), speech());
  recorder->setMeteringEnabled(true);
  recorder->record();
  RunLoop::main().runFor(300);
  // Levels are refreshed by updateMeters, so it has to be called after the time has passed and
  // before the powers are read.
  recorder->updateMeters();
  // A sine of peak 0.5: peak -6 dB, average (RMS) -9 dB.
  EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.02, 0.1);
  // The RMS of a sine is its peak divided by the square root of 2: 0.5 gives 0.354, and 20 *
  // log10(0.354) is -9.03.
  EXPECT_NEAR(recorder->averagePowerForChannel(0), -9.03, 0.2);
  recorder->stop();
}

TEST_F(AudioTest, RecordPermissionIsAskedOnceAndAnsweredFromTheProfile) {
  MediaProfile profile;
  profile.userGrantsRecordPermission = false;
  setMediaProfile(profile);
  AudioSession& session = AudioSession::sharedInstance();
  EXPECT_EQ(session.recordPermission(), RecordPermission::Undetermined);
  std::vector<bool> answers;
  session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
  // The answer never comes from inside the request. The callback holds a reference to this vector,
  // so the loop has to run while the vector is alive.
  EXPECT_TRUE(answers.empty());
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(session.recordPermission(), RecordPermission::Denied);

  profile.recordPermission = RecordPermission::Granted;
  // Once the permission is settled, the user's would-be answer no longer counts: the callback gets
  // true although this flag is false.
  profile.userGrantsRecordPermission = false;
  setMediaProfile(profile);
  session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

// The permission and the microphone come from the sandbox's profile file.
TEST_F(AudioTest, RecordPermissionFollowsTheProfileFile) {
  struct Case {
    const char* json;
    RecordPermission before;  // as the file leaves it
    RecordPermission after;   // once a recorder has asked
    bool heard;
  };
  const Case cases[] = {
      {R"({})", RecordPermission::Undetermined, RecordPermission::Granted, true},
      {R"({"recordPermission": "denied"})", RecordPermission::Denied, RecordPermission::Denied,
       false},
      {R"({"userGrantsRecordPermission": false})", RecordPermission::Undetermined,
       RecordPermission::Denied, false},
      {R"({"recordPermission": "granted", "userGrantsRecordPermission": false})",
       RecordPermission::Granted, RecordPermission::Granted, true},
      {R"({"recordPermission": "granted", "microphoneAvailable": false})",
       RecordPermission::Granted, RecordPermission::Granted, false},
  };
  std::string profilePath = Sandbox::libraryPath() + "/device-profile.json";
  AudioSession& session = AudioSession::sharedInstance();
  int n = 0;
  for (const Case& c : cases) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before reload reads it.
    std::ofstream(profilePath, std::ios::trunc) << c.json;
    platform::device::DeviceProfile::reload();
    ASSERT_TRUE(platform::device::DeviceProfile::loadProblems().empty()) << c.json;
    // The session is the same object throughout, so this also shows that a reload replaces an
    // earlier answer. The first case ends Granted and the second must begin Denied.
    EXPECT_EQ(session.recordPermission(), c.before) << c.json;
    std::string path = file("permission" + std::to_string(n++) + ".wav");
    auto recorder = AudioRecorder::create(path, speech());
    // record succeeds even when permission is denied or no microphone is available. The refusal
    // shows as silence in the file, not as an error.
    ASSERT_TRUE(recorder->record());
    RunLoop::main().runFor(200);
    recorder->stop();
    EXPECT_EQ(session.recordPermission(), c.after) << c.json;
    ReadBack r = readSound(path);
    ASSERT_TRUE(r.ok) << c.json;
    double peak = 0;
    for (double v : r.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak > 0.1, c.heard) << c.json << " peak " << peak;
  }
  // Without this, later tests would load the last case's profile.
  std::remove(profilePath.c_str());
  platform::device::DeviceProfile::reload();
}

TEST_F(AudioTest, SessionCategoryAndActivation) {
  AudioSession& s = AudioSession::sharedInstance();
  EXPECT_FALSE(s.isActive());
  EXPECT_TRUE(s.setCategory(AudioSessionCategory::Record));
  EXPECT_TRUE(s.categoryAllowsRecording());
  EXPECT_TRUE(s.setActive(true));
  EXPECT_TRUE(s.isActive());
  s.setCategory(AudioSessionCategory::Playback);
  EXPECT_FALSE(s.categoryAllowsRecording());
  s.setActive(false);
  s.setActive(false);
  // Counts changes of state, not calls: on, then off. The second setActive(false) changes nothing
  // and isn't counted.
  EXPECT_EQ(s.activationChanges(), 2);
}

TEST_F(AudioTest, PlayerTimingFollowsTheClock) {
  std::string path = file("three.wav");
  writeWav(path, 8000, std::vector<double>(24000, 0.1));
  std::string error;
  auto player = AudioPlayer::createWithContentsOfURL("file://" + path, &error);
  ASSERT_TRUE(player) << error;
  auto events = std::make_shared<PlayerEvents>();
  player->setDelegate(events);
  EXPECT_DOUBLE_EQ(player->duration(), 3.0);
  EXPECT_EQ(player->currentTime(), 0.0);
  ASSERT_TRUE(player->prepareToPlay());
  ASSERT_TRUE(player->play());
  RunLoop::main().runFor(1000);
  EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
  player->pause();
  RunLoop::main().runFor(5000);
  EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
  EXPECT_EQ(events->finishes, 0);
  player->play();  // continues where it stopped
  // 1000 ms before the pause and 1999 ms after it leave the player one millisecond short of its 3
  // s, so the next run shows the exact moment of the end.
  RunLoop::main().runFor(1999);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.999);
  RunLoop::main().runFor(1);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(events->finishes, 1);
  // The player has already gone back to the start when the delegate is told.
  EXPECT_EQ(events->timeAtFinish, 0.0);

  // Played again after the end: from the start; a seek moves the end.
  player->play();
  // 0.5 s remain after the seek, so the finish is due at 500 ms. An end time still counted from
  // play would come 2.5 s later.
  player->setCurrentTime(2.5);
  RunLoop::main().runFor(499);
  EXPECT_EQ(events->finishes, 1);
  RunLoop::main().runFor(1);
  EXPECT_EQ(events->finishes, 2);

  // stop keeps the position and reports no finish.
  player->play();
  RunLoop::main().runFor(700);
  player->stop();
  // Long enough for a finish left over from play to show itself.
  RunLoop::main().runFor(5000);
  EXPECT_EQ(events->finishes, 2);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.7);
}

TEST_F(AudioTest, PlayerLoopsVolumeAndBadFiles) {
  std::string path = file("one.wav");
  writeWav(path, 16000, std::vector<double>(16000, 0.0));
  auto player = AudioPlayer::createWithContentsOfURL(path);
  auto events = std::make_shared<PlayerEvents>();
  player->setDelegate(events);
  // The number counts repeats after the first pass, so 2 means three passes of 1 s. The delegate
  // hears one finish, at 3000 ms, and none between passes.
  player->setNumberOfLoops(2);
  player->play();
  RunLoop::main().runFor(2999);
  EXPECT_EQ(events->finishes, 0);
  RunLoop::main().runFor(1);
  EXPECT_EQ(events->finishes, 1);

  // Volumes outside 0 to 1 are brought to the nearer end rather than refused.
  player->setVolume(1.7f);
  EXPECT_EQ(player->volume(), 1.0f);
  player->setVolume(-2.0f);
  EXPECT_EQ(player->volume(), 0.0f);

  std::string error;
  EXPECT_FALSE(AudioPlayer::createWithContentsOfURL(file("missing.wav"), &error));
  EXPECT_FALSE(error.empty());
  // The name looks right but the content isn't audio, so create has to judge the bytes and not the
  // extension.
  std::ofstream(file("text.wav")) << "not a sound";
  EXPECT_FALSE(AudioPlayer::createWithContentsOfURL(file("text.wav"), &error));
}

// Percent escapes are decoded, an empty host or localhost is dropped, and a plain path passes
// unchanged. A percent sign without two digits after it stays as it is. Another host has no local
// path, so the result is empty and the player can't be created.
TEST(MediaUrl, FileUrlsBecomePaths) {
  EXPECT_EQ(pathFromFileURL("file:///tmp/a%20b.wav"), "/tmp/a b.wav");
  EXPECT_EQ(pathFromFileURL("file://localhost/tmp/x.wav"), "/tmp/x.wav");
  EXPECT_EQ(pathFromFileURL("/plain/path.wav"), "/plain/path.wav");
  EXPECT_EQ(pathFromFileURL("file:///tmp/100%"), "/tmp/100%");
  EXPECT_EQ(pathFromFileURL("file://server/share/x.wav"), "");
  EXPECT_FALSE(AudioPlayer::createWithContentsOfURL("file://server/share/x.wav"));
}

}  // namespace
