#include "platform/device/device_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"

namespace platform::device {

namespace fs = std::filesystem;
using nlohmann::json;
using foundation::Sandbox;

namespace {

constexpr char kProfileName[] = "device-profile.json";
constexpr char kVendorIdName[] = "device-vendor-id";

struct State {
  std::mutex mu;
  bool loaded = false;
  DeviceProfile profile;
  std::vector<std::string> problems;
  std::string bundlePath;
  std::map<int, DeviceProfile::NetworkObserver> observers;
  int nextToken = 1;
  std::string vendorIdFile;  // the file vendorId was read from
  std::string vendorId;
  std::string sharedFolder;  // "" for the default
  std::atomic<uint64_t> generation{0};
};

State& state() {
  static State* s = new State;  // never destroyed: used from exit paths
  return *s;
}

// ---- JSON reading with type checks.

class Reader {
 public:
  Reader(const json& object, std::string prefix, std::string* error)
      : j_(object), prefix_(std::move(prefix)), error_(error) {}

  template <typename T, typename Check>
  void read(const char* key, T* out, Check isType, const char* typeName) {
    auto it = j_.find(key);
    if (it == j_.end() || !error_->empty()) return;
    if (!(it.value().*isType)()) {
      *error_ = prefix_ + key + ": expected " + typeName;
      return;
    }
    *out = it->template get<T>();
  }
  void text(const char* key, std::string* out) { read(key, out, &json::is_string, "a text"); }
  void number(const char* key, double* out) { read(key, out, &json::is_number, "a number"); }
  void integer(const char* key, int64_t* out) {
    read(key, out, &json::is_number_integer, "an integer");
  }
  void flag(const char* key, bool* out) { read(key, out, &json::is_boolean, "true or false"); }
  void texts(const char* key, std::vector<std::string>* out) {
    auto it = j_.find(key);
    if (it == j_.end() || !error_->empty()) return;
    if (!it->is_array()) {
      *error_ = prefix_ + key + ": expected an array of texts";
      return;
    }
    std::vector<std::string> values;
    for (const auto& v : *it) {
      if (!v.is_string()) {
        *error_ = prefix_ + key + ": expected an array of texts";
        return;
      }
      values.push_back(v.get<std::string>());
    }
    *out = std::move(values);
  }
  // The object under key, or nullptr when absent; an error when not an object.
  const json* object(const char* key) {
    auto it = j_.find(key);
    if (it == j_.end() || !error_->empty()) return nullptr;
    if (!it->is_object()) {
      *error_ = prefix_ + key + ": expected an object";
      return nullptr;
    }
    return &*it;
  }
  const json* find(const char* key) {
    auto it = j_.find(key);
    return it == j_.end() || !error_->empty() ? nullptr : &*it;
  }
  bool failed() const { return !error_->empty(); }
  std::string* error() { return error_; }

 private:
  const json& j_;
  std::string prefix_;
  std::string* error_;
};

std::string resolve(const std::string& path, const std::string& folder) {
  if (path.empty() || path[0] == '/' || folder.empty()) return path;
  return (fs::path(folder) / path).lexically_normal().string();
}

// Profile and identifier files are small texts.
constexpr uint64_t kMaxTextFileBytes = 4u << 20;

bool readText(const std::string& path, std::string* out, std::string* error = nullptr) {
  auto bytes = foundation::FileManager::contentsAtPath(path, error, kMaxTextFileBytes);
  if (!bytes) return false;
  *out = std::move(*bytes);
  return true;
}

std::string bundleProfilePath(const std::string& bundlePath) {
  std::string folder =
      bundlePath.empty() ? foundation::Bundle::main()->bundlePath() : bundlePath;
  std::string path = folder + "/" + kProfileName;
  return fs::exists(path) ? path : std::string();
}

// Builds the profile of the three layers. Call with the state locked.
void loadLocked(State& s) {
  s.problems.clear();
  DeviceProfile profile;
  std::string paths[] = {bundleProfilePath(s.bundlePath),
                         Sandbox::libraryPath() + "/" + kProfileName};
  for (const std::string& path : paths) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) continue;
    std::string text, error;
    std::optional<DeviceProfile> layered;
    if (readText(path, &text, &error)) {
      layered = DeviceProfile::fromJson(text, profile, fs::path(path).parent_path().string(), &error);
    }
    if (layered) {
      profile = std::move(*layered);
    } else {
      std::string problem = "device profile " + path + " ignored: " + error;
      foundation::Console::log(problem);
      s.problems.push_back(problem);
    }
  }
  s.profile = std::move(profile);
  s.loaded = true;
  s.vendorIdFile.clear();
  s.vendorId.clear();
}

State& loadedState(std::unique_lock<std::mutex>& lock) {
  State& s = state();
  lock = std::unique_lock<std::mutex>(s.mu);
  if (!s.loaded) loadLocked(s);
  return s;
}

void notify(std::optional<NetworkType> changed,
            const std::vector<DeviceProfile::NetworkObserver>& observers) {
  if (!changed) return;
  for (const auto& observer : observers) observer(*changed);
}

std::vector<DeviceProfile::NetworkObserver> observersOf(const State& s) {
  std::vector<DeviceProfile::NetworkObserver> out;
  for (const auto& [token, fn] : s.observers) out.push_back(fn);
  return out;
}

bool isUuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string newUuid() {
  std::random_device rd;
  uint8_t b[16];
  for (auto& byte : b) byte = static_cast<uint8_t>(rd());
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0xF]);
  }
  return out;
}

// Writes a 0600 file beside `path`, then renames it over `path`.
bool writeAtomic(const std::string& path, const std::string& text) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

int64_t diskSpace(bool free) {
  struct statvfs st;
  if (::statvfs(Sandbox::home().c_str(), &st) != 0) return -1;
  return int64_t(free ? st.f_bavail : st.f_blocks) * int64_t(st.f_frsize);
}

}  // namespace

const char* networkTypeName(NetworkType type) {
  switch (type) {
    case NetworkType::none: return "none";
    case NetworkType::wifi: return "wifi";
    case NetworkType::cellular: return "cellular";
  }
  return "none";
}

std::optional<NetworkType> parseNetworkType(const std::string& text) {
  if (text == "none") return NetworkType::none;
  if (text == "wifi") return NetworkType::wifi;
  if (text == "cellular") return NetworkType::cellular;
  return std::nullopt;
}

namespace {

const char* const kRecordPermissionNames[] = {"undetermined", "granted", "denied"};
const char* const kLocationAuthorizationNames[] = {
    "notDetermined", "restricted", "denied", "authorizedAlways", "authorizedWhenInUse"};

// Reads an enumerated text into *out; an error naming the choices otherwise.
template <typename E, size_t N>
void readChoice(Reader& r, const char* key, E* out, const char* const (&names)[N]) {
  std::string text;
  r.text(key, &text);
  if (text.empty() || r.failed()) return;
  for (size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      *out = static_cast<E>(i);
      return;
    }
  }
  std::string choices;
  for (size_t i = 0; i < N; ++i) choices += (i ? ", \"" : "\"") + std::string(names[i]) + "\"";
  *r.error() = std::string(key) + ": expected one of " + choices;
}

bool isHexBytes(const std::string& text) {
  return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

}  // namespace

std::optional<DeviceProfile> DeviceProfile::fromJson(const std::string& text,
                                                     const DeviceProfile& base,
                                                     const std::string& folder,
                                                     std::string* error) {
  std::string local;
  if (!error) error = &local;
  error->clear();
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *error = "not a JSON object";
    return std::nullopt;
  }
  DeviceProfile p = base;
  Reader r(j, "", error);
  r.text("name", &p.name);
  r.text("model", &p.model);
  r.text("localizedModel", &p.localizedModel);
  r.text("machine", &p.machine);
  r.text("systemName", &p.systemName);
  r.text("systemVersion", &p.systemVersion);
  r.text("vendorId", &p.vendorId);
  r.flag("vendorIdAvailable", &p.vendorIdAvailable);
  r.text("sharedDeviceId", &p.sharedDeviceId);
  std::string idiom;
  r.text("interfaceIdiom", &idiom);
  if (!idiom.empty() && !r.failed()) {
    if (idiom == "phone") {
      p.interfaceIdiom = InterfaceIdiom::phone;
    } else if (idiom == "pad") {
      p.interfaceIdiom = InterfaceIdiom::pad;
    } else {
      *error = "interfaceIdiom: expected \"phone\" or \"pad\"";
    }
  }
  if (const json* bounds = r.object("screenBounds")) {
    Reader b(*bounds, "screenBounds.", error);
    b.number("x", &p.screenBounds.x);
    b.number("y", &p.screenBounds.y);
    b.number("width", &p.screenBounds.width);
    b.number("height", &p.screenBounds.height);
  }
  r.number("scale", &p.scale);
  r.number("nativeScale", &p.nativeScale);

  std::string network;
  r.text("networkType", &network);
  if (!network.empty() && !r.failed()) {
    if (auto type = parseNetworkType(network)) {
      p.networkType = *type;
    } else {
      *error = "networkType: expected \"none\", \"wifi\" or \"cellular\"";
    }
  }
  r.text("radioAccessTechnology", &p.radioAccessTechnology);
  if (const json* list = r.find("interfaces")) {
    if (!list->is_array()) {
      *error = "interfaces: expected an array";
    } else {
      std::vector<NetworkInterface> interfaces;
      for (const auto& entry : *list) {
        if (!entry.is_object()) {
          *error = "interfaces: expected objects";
          break;
        }
        NetworkInterface nif;
        Reader e(entry, "interfaces.", error);
        e.text("name", &nif.name);
        e.text("macAddress", &nif.macAddress);
        e.texts("ipv4", &nif.ipv4);
        e.texts("ipv6", &nif.ipv6);
        if (e.failed()) break;
        interfaces.push_back(std::move(nif));
      }
      if (error->empty()) p.interfaces = std::move(interfaces);
    }
  }
  if (const json* carrier = r.find("carrier")) {
    if (carrier->is_null()) {
      p.carrier.reset();
    } else if (!carrier->is_object()) {
      *error = "carrier: expected an object or null";
    } else {
      Carrier c = p.carrier.value_or(Carrier{});
      Reader cr(*carrier, "carrier.", error);
      cr.text("carrierName", &c.carrierName);
      cr.text("mobileCountryCode", &c.mobileCountryCode);
      cr.text("mobileNetworkCode", &c.mobileNetworkCode);
      cr.text("isoCountryCode", &c.isoCountryCode);
      cr.flag("allowsVOIP", &c.allowsVOIP);
      p.carrier = c;
    }
  }
  r.flag("cameraAvailable", &p.cameraAvailable);
  r.flag("frontCameraAvailable", &p.frontCameraAvailable);
  r.flag("canSendText", &p.canSendText);
  r.flag("canSendMail", &p.canSendMail);
  std::string photos, camera;
  r.text("photoLibraryPath", &photos);
  r.text("cameraSource", &camera);
  if (!photos.empty()) p.photoLibraryPath = resolve(photos, folder);
  if (!camera.empty()) p.cameraSource = resolve(camera, folder);
  std::string movie;
  r.text("cameraMovieSource", &movie);
  if (!movie.empty()) p.cameraMovieSource = resolve(movie, folder);
  if (const json* mic = r.object("microphoneSource")) {
    Reader m(*mic, "microphoneSource.", error);
    std::string file = p.microphoneSource.file;
    m.text("file", &file);
    p.microphoneSource.file = resolve(file, folder);
    m.number("toneHz", &p.microphoneSource.toneHz);
    m.number("amplitude", &p.microphoneSource.amplitude);
  }
  if (const json* pos = r.object("positionSource")) {
    Reader ps(*pos, "positionSource.", error);
    PositionSource& s = p.positionSource;
    ps.number("latitude", &s.latitude);
    ps.number("longitude", &s.longitude);
    ps.number("altitude", &s.altitude);
    ps.number("horizontalAccuracy", &s.horizontalAccuracy);
    ps.number("verticalAccuracy", &s.verticalAccuracy);
    ps.number("course", &s.course);
    ps.number("speed", &s.speed);
    ps.number("heading", &s.heading);
    std::string track = s.trackFile;
    ps.text("trackFile", &track);
    s.trackFile = resolve(track, folder);
  }
  r.flag("microphoneAvailable", &p.microphoneAvailable);
  readChoice(r, "recordPermission", &p.recordPermission, kRecordPermissionNames);
  r.flag("userGrantsRecordPermission", &p.userGrantsRecordPermission);
  readChoice(r, "locationAuthorization", &p.locationAuthorization, kLocationAuthorizationNames);
  r.flag("userAllowsLocation", &p.userAllowsLocation);
  r.flag("locationServicesEnabled", &p.locationServicesEnabled);
  r.flag("headingAvailable", &p.headingAvailable);
  r.flag("positionAvailable", &p.positionAvailable);
  r.number("magneticDeclination", &p.magneticDeclination);
  r.number("headingAccuracy", &p.headingAccuracy);
  r.flag("loopTrack", &p.loopTrack);
  if (const json* remote = r.object("remoteNotifications")) {
    Reader rn(*remote, "remoteNotifications.", error);
    RemoteNotifications& n = p.remoteNotifications;
    std::string answer;
    rn.text("answer", &answer);
    if (!answer.empty() && !rn.failed()) {
      if (answer == "token" || answer == "error") {
        n.answerToken = answer == "token";
      } else {
        *error = "remoteNotifications.answer: expected \"token\" or \"error\"";
      }
    }
    std::string token = n.token;
    rn.text("token", &token);
    if (!rn.failed() && !isHexBytes(token)) {
      *error = "remoteNotifications.token: expected hex digits, two a byte";
    }
    std::transform(token.begin(), token.end(), token.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    n.token = token;
    rn.text("errorDomain", &n.errorDomain);
    rn.integer("errorCode", &n.errorCode);
    rn.text("errorDescription", &n.errorDescription);
  }
  r.integer("freeDiskBytes", &p.freeDiskBytes);
  r.integer("totalDiskBytes", &p.totalDiskBytes);
  if (!error->empty()) return std::nullopt;
  return p;
}

std::string DeviceProfile::toJson() const {
  json interfacesJson = json::array();
  for (const auto& nif : interfaces) {
    interfacesJson.push_back(
        {{"name", nif.name}, {"macAddress", nif.macAddress}, {"ipv4", nif.ipv4}, {"ipv6", nif.ipv6}});
  }
  json carrierJson = nullptr;
  if (carrier) {
    carrierJson = {{"carrierName", carrier->carrierName},
                   {"mobileCountryCode", carrier->mobileCountryCode},
                   {"mobileNetworkCode", carrier->mobileNetworkCode},
                   {"isoCountryCode", carrier->isoCountryCode},
                   {"allowsVOIP", carrier->allowsVOIP}};
  }
  json j = {
      {"name", name},
      {"model", model},
      {"localizedModel", localizedModel},
      {"machine", machine},
      {"systemName", systemName},
      {"systemVersion", systemVersion},
      {"interfaceIdiom", interfaceIdiom == InterfaceIdiom::pad ? "pad" : "phone"},
      {"vendorId", vendorId},
      {"vendorIdAvailable", vendorIdAvailable},
      {"sharedDeviceId", sharedDeviceId},
      {"screenBounds",
       {{"x", screenBounds.x},
        {"y", screenBounds.y},
        {"width", screenBounds.width},
        {"height", screenBounds.height}}},
      {"scale", scale},
      {"nativeScale", nativeScale},
      {"networkType", networkTypeName(networkType)},
      {"radioAccessTechnology", radioAccessTechnology},
      {"interfaces", interfacesJson},
      {"carrier", carrierJson},
      {"cameraAvailable", cameraAvailable},
      {"frontCameraAvailable", frontCameraAvailable},
      {"canSendText", canSendText},
      {"canSendMail", canSendMail},
      {"photoLibraryPath", photoLibraryPath},
      {"cameraSource", cameraSource},
      {"cameraMovieSource", cameraMovieSource},
      {"microphoneSource",
       {{"file", microphoneSource.file},
        {"toneHz", microphoneSource.toneHz},
        {"amplitude", microphoneSource.amplitude}}},
      {"positionSource",
       {{"latitude", positionSource.latitude},
        {"longitude", positionSource.longitude},
        {"altitude", positionSource.altitude},
        {"horizontalAccuracy", positionSource.horizontalAccuracy},
        {"verticalAccuracy", positionSource.verticalAccuracy},
        {"course", positionSource.course},
        {"speed", positionSource.speed},
        {"heading", positionSource.heading},
        {"trackFile", positionSource.trackFile}}},
      {"microphoneAvailable", microphoneAvailable},
      {"recordPermission", kRecordPermissionNames[static_cast<int>(recordPermission)]},
      {"userGrantsRecordPermission", userGrantsRecordPermission},
      {"locationAuthorization",
       kLocationAuthorizationNames[static_cast<int>(locationAuthorization)]},
      {"userAllowsLocation", userAllowsLocation},
      {"locationServicesEnabled", locationServicesEnabled},
      {"headingAvailable", headingAvailable},
      {"positionAvailable", positionAvailable},
      {"magneticDeclination", magneticDeclination},
      {"headingAccuracy", headingAccuracy},
      {"loopTrack", loopTrack},
      {"remoteNotifications",
       {{"answer", remoteNotifications.answerToken ? "token" : "error"},
        {"token", remoteNotifications.token},
        {"errorDomain", remoteNotifications.errorDomain},
        {"errorCode", remoteNotifications.errorCode},
        {"errorDescription", remoteNotifications.errorDescription}}},
      {"freeDiskBytes", freeDiskBytes},
      {"totalDiskBytes", totalDiskBytes},
  };
  return j.dump(2);
}

DeviceProfile DeviceProfile::current() {
  std::unique_lock<std::mutex> lock;
  return loadedState(lock).profile;
}

NetworkType DeviceProfile::currentNetworkType() {
  std::unique_lock<std::mutex> lock;
  return loadedState(lock).profile.networkType;
}

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
  update([&](DeviceProfile& p) { p = profile; });
  ++state().generation;
}

uint64_t DeviceProfile::generation() { return state().generation.load(); }

void DeviceProfile::update(const std::function<void(DeviceProfile&)>& change) {
  std::optional<NetworkType> changed;
  std::vector<NetworkObserver> observers;
  {
    std::unique_lock<std::mutex> lock;
    State& s = loadedState(lock);
    NetworkType before = s.profile.networkType;
    change(s.profile);
    if (s.profile.networkType != before) {
      changed = s.profile.networkType;
      observers = observersOf(s);
    }
  }
  notify(changed, observers);
}

void DeviceProfile::reload() {
  std::optional<NetworkType> changed;
  std::vector<NetworkObserver> observers;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    NetworkType before = s.profile.networkType;
    bool wasLoaded = s.loaded;
    loadLocked(s);
    ++s.generation;
    if (wasLoaded && s.profile.networkType != before) {
      changed = s.profile.networkType;
      observers = observersOf(s);
    }
  }
  notify(changed, observers);
}

void DeviceProfile::setBundlePath(const std::string& folder) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.bundlePath = folder;
}

std::vector<std::string> DeviceProfile::loadProblems() {
  std::unique_lock<std::mutex> lock;
  return loadedState(lock).problems;
}

std::string DeviceProfile::vendorIdentifier() {
  std::unique_lock<std::mutex> lock;
  State& s = loadedState(lock);
  if (!s.profile.vendorId.empty()) return s.profile.vendorId;
  std::string path = Sandbox::libraryPath() + "/" + kVendorIdName;
  if (s.vendorIdFile == path && !s.vendorId.empty()) return s.vendorId;
  std::string text;
  if (readText(path, &text)) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  if (!isUuid(text)) {
    text = newUuid();
    std::error_code ec;
    fs::create_directories(Sandbox::libraryPath(), ec);
    if (!writeAtomic(path, text + "\n")) {
      foundation::Console::log("device: cannot keep the vendor id in " + path);
    }
  }
  s.vendorIdFile = path;
  s.vendorId = text;
  return text;
}

std::string DeviceProfile::sharedDeviceFolder() {
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.sharedFolder.empty()) return s.sharedFolder;
  }
  // Only absolute paths count: a relative one would name a folder under
  // whatever the working folder happens to be.
  auto absolute = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : std::string();
  };
  if (std::string env = absolute("FQ_DEVICE_HOME"); !env.empty()) return env;
  if (std::string xdg = absolute("XDG_DATA_HOME"); !xdg.empty()) return xdg + "/fernquill-device";
  if (std::string home = absolute("HOME"); !home.empty()) return home + "/.local/share/fernquill-device";
  return {};
}

void DeviceProfile::setSharedDeviceFolder(const std::string& folder) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.sharedFolder = folder;
}

namespace {
bool isDeviceId(const std::string& text) {
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string newDeviceId() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 40; ++i) text.push_back(kHex[rd() & 0xF]);
  return text;
}

// The folder made (0700) or found, and the user's alone: a folder, no link,
// owned by the user, writable by no one else; then closed to others' reads.
bool privateFolder(const std::string& folder, std::string* why) {
  std::error_code ec;
  fs::path parent = fs::path(folder).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!foundation::FileManager::isPrivateItem(folder, true, why)) return false;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return true;
}
}  // namespace

std::string DeviceProfile::sharedDeviceIdentifier() {
  if (std::string fixed = current().sharedDeviceId; !fixed.empty()) return fixed;
  std::string folder = sharedDeviceFolder();
  // One lock for the process; the file is written once and renamed into
  // place, so a second process at worst makes the same file twice and the
  // last rename wins before anyone has kept the first value for long.
  static std::mutex mu;
  static std::string& unkept = *new std::string;  // the id of a process with no usable folder
  std::lock_guard<std::mutex> lock(mu);
  std::string why;
  if (folder.empty() || !privateFolder(folder, &why)) {
    if (unkept.empty()) {
      unkept = newDeviceId();
      foundation::Console::log("device: shared device id kept for this run only: " +
                               (folder.empty() ? std::string("no absolute FQ_DEVICE_HOME, XDG_DATA_HOME or HOME")
                                               : "folder refused: " + why));
    }
    return unkept;
  }
  std::string path = folder + "/shared-device-id";
  // Read only a regular file of the user's own, never through a link.
  std::string text;
  std::error_code ec;
  bool present = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  if (present && foundation::FileManager::isPrivateItem(path, false, &why)) {
    if (auto bytes = foundation::FileManager::contentsAtPath(path, nullptr, 4096, false)) text = *bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (isDeviceId(text)) return text;
  } else if (present) {
    foundation::Console::log("device: shared device id file refused and replaced: " + why);
  }
  text = newDeviceId();
  if (!writeAtomic(path, text + "\n")) {
    foundation::Console::log("device: cannot keep the shared device id in " + path);
  }
  return text;
}

std::optional<std::array<uint8_t, 6>> DeviceProfile::hardwareAddress(
    const std::string& interfaceName) {
  auto nif = interfaceNamed(interfaceName);
  if (!nif || nif->macAddress.size() != 17) return std::nullopt;
  std::array<uint8_t, 6> out{};
  for (size_t i = 0; i < 6; ++i) {
    const char* p = nif->macAddress.c_str() + i * 3;
    if (i < 5 && p[2] != ':') return std::nullopt;
    if (!std::isxdigit(static_cast<unsigned char>(p[0])) ||
        !std::isxdigit(static_cast<unsigned char>(p[1]))) {
      return std::nullopt;
    }
    out[i] = static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16));
  }
  return out;
}

float DeviceProfile::systemVersionNumber() {
  std::string version = current().systemVersion;
  // strtof stops at a second dot: "8.1.2" reads as 8.1.
  return std::strtof(version.c_str(), nullptr);
}

std::optional<NetworkInterface> DeviceProfile::interfaceNamed(const std::string& name) {
  std::unique_lock<std::mutex> lock;
  for (const auto& nif : loadedState(lock).profile.interfaces) {
    if (nif.name == name) return nif;
  }
  return std::nullopt;
}

int64_t DeviceProfile::freeDiskSpace() {
  int64_t fixed = current().freeDiskBytes;
  return fixed >= 0 ? fixed : diskSpace(true);
}

int64_t DeviceProfile::totalDiskSpace() {
  int64_t fixed = current().totalDiskBytes;
  return fixed >= 0 ? fixed : diskSpace(false);
}

void DeviceProfile::setNetworkType(NetworkType type) {
  update([type](DeviceProfile& p) { p.networkType = type; });
}

int DeviceProfile::addNetworkObserver(NetworkObserver observer) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  int token = s.nextToken++;
  s.observers[token] = std::move(observer);
  return token;
}

void DeviceProfile::removeNetworkObserver(int token) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.observers.erase(token);
}

}  // namespace platform::device
