/*
 * Turns files named by the device profile into assets and lets the camera "take" one of them. A
 * single helper decides what counts as an asset, by name first and then by a stat, and both the
 * library listing and the camera sources go through it. No list is cached: looking up a URL scans
 * the folder again and compares the generated URLs. A capture picks its source by photo or movie,
 * then hands back the image path, a decoded first frame, or a fresh copy of the video.
 */
#include "platform/media/photo_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/sandbox.h"

namespace platform::media {

namespace {

// The text after the last dot, in lower case: "a.b.JPG" gives "jpg". A name without a dot, or
// whose only dot comes first, such as ".png", has no extension.
std::string lowerExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// 64-bit FNV-1a: xor the byte in, then multiply, with wrap-around as part of the hash. The seed is
// a parameter so that one text can give two different hashes.
uint64_t fnv1a(const std::string& text, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Builds a UUID-shaped text of 8-4-4-4-12 hex digits from two hashes: the first fills the leading
// 16 digits, and the second, seeded from the first, the other 16. It depends on the file name
// alone, so editing a file keeps its identifier and renaming it changes it.
std::string identifierOf(const std::string& name) {
  uint64_t a = fnv1a(name, 14695981039346656037ull);
  uint64_t b = fnv1a(name, a ^ 0x9e3779b97f4a7c15ull);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%012" PRIX64, a >> 32,
                (a >> 16) & 0xFFFF, a & 0xFFFF, b >> 48, static_cast<uint64_t>(b & 0xFFFFFFFFFFFFull));
  return buf;
}

std::optional<Asset> assetOfFile(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  if (name.empty() || name[0] == '.') return std::nullopt;
  auto type = assetTypeOfName(name);
  if (!type) return std::nullopt;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as an asset, while a folder
  // named "x.png" does not.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Asset a;
  a.type = *type;
  a.path = file.string();
  a.filename = name;
  a.size = static_cast<int64_t>(st.st_size);
  a.creationDate = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  std::string ext = lowerExtension(name);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The extension keeps its own spelling in upper case: "a.jpeg" gives "JPEG", not "JPG". Lookup
  // by URL compares this whole text, so a change of format here breaks URLs that callers have
  // kept.
  a.url = "assets-library://asset/asset." + ext + "?id=" + identifierOf(name) + "&ext=" + ext;
  return a;
}

}  // namespace

std::optional<AssetType> assetTypeOfName(const std::string& name) {
  std::string ext = lowerExtension(name);
  if (ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif") return AssetType::Photo;
  if (ext == "mov" || ext == "mp4" || ext == "m4v" || ext == "3gp" || ext == "avi") return AssetType::Video;
  return std::nullopt;
}

std::string Asset::uti() const {
  std::string ext = lowerExtension(filename);
  if (ext == "jpg" || ext == "jpeg") return "public.jpeg";
  if (ext == "png") return "public.png";
  if (ext == "gif") return "com.compuserve.gif";
  if (ext == "mov") return "com.apple.quicktime-movie";
  if (ext == "mp4") return "public.mpeg-4";
  if (ext == "m4v") return "com.apple.m4v-video";
  if (ext == "3gp") return "public.3gpp";
  if (ext == "avi") return "public.avi";
  return "public.data";
}

int64_t Asset::getBytes(uint8_t* buffer, int64_t offset, int64_t length, std::string* error) const {
  if (error) error->clear();
  if (!buffer || offset < 0 || length < 0) {
    if (error) *error = "bad range";
    return -1;
  }
  // O_NONBLOCK: a pipe in the library is refused, never waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (error) *error = "cannot read " + filename;
    return -1;
  }
  // Clips the request to the file's present size: with 1000 bytes, offset 900 and length 200 give
  // 100, and offset 1000 gives 0.
  int64_t n = offset >= st.st_size ? 0 : std::min<int64_t>(length, st.st_size - offset);
  int64_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on until the range is filled. An
  // interrupted call is repeated; a file that shrank after fstat ends the loop with a short count.
  while (done < n) {
    ssize_t r = ::pread(fd, buffer + done, static_cast<size_t>(n - done), offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += r;
  }
  ::close(fd);
  return done;
}

std::vector<Asset> libraryAssets(AssetsFilter filter) {
  std::vector<Asset> out;
  std::string folder = device::DeviceProfile::current().photoLibraryPath;
  if (folder.empty()) return out;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    auto asset = assetOfFile(entry.path());
    if (!asset) continue;
    if (filter == AssetsFilter::AllPhotos && asset->type != AssetType::Photo) continue;
    if (filter == AssetsFilter::AllVideos && asset->type != AssetType::Video) continue;
    out.push_back(std::move(*asset));
  }
  // Directory order is unspecified, so the sort makes the result repeatable. It compares bytes:
  // "B.jpg" comes before "a.jpg".
  std::sort(out.begin(), out.end(), [](const Asset& a, const Asset& b) { return a.filename < b.filename; });
  return out;
}

std::optional<Asset> assetForURL(const std::string& url) {
  for (Asset& a : libraryAssets()) {
    if (a.url == url) return a;
  }
  return std::nullopt;
}

bool cameraAvailable() { return device::DeviceProfile::current().cameraAvailable; }

bool frontCameraAvailable() {
  device::DeviceProfile p = device::DeviceProfile::current();
  return p.cameraAvailable && p.frontCameraAvailable;
}

std::optional<Asset> cameraSource() {
  device::DeviceProfile p = device::DeviceProfile::current();
  if (!p.cameraAvailable || p.cameraSource.empty()) return std::nullopt;
  return assetOfFile(std::filesystem::path(p.cameraSource));
}

std::optional<Asset> cameraMovieSource() {
  device::DeviceProfile p = device::DeviceProfile::current();
  if (!p.cameraAvailable) return std::nullopt;
  // The order is the preference: a dedicated movie file wins, and a setting that is empty or does
  // not name a video falls through to the general camera source.
  for (const std::string* file : {&p.cameraMovieSource, &p.cameraSource}) {
    if (file->empty()) continue;
    auto asset = assetOfFile(std::filesystem::path(*file));
    if (asset && asset->type == AssetType::Video) return asset;
  }
  return std::nullopt;
}

bool cameraCanRecordMovies() { return cameraMovieSource().has_value(); }

std::optional<CameraCapture> captureFromCamera(bool movie, double maxDuration, std::string* error) {
  if (error) error->clear();
  auto source = movie ? cameraMovieSource() : cameraSource();
  // Tells a camera that has only a picture to offer from no usable camera at all, so that the
  // caller gets the fitting reason.
  if (!source && movie && cameraSource()) {
    if (error) *error = "the camera records no movies";
    return std::nullopt;
  }
  if (!source) {
    if (error) *error = "no camera";
    return std::nullopt;
  }
  CameraCapture c;
  if (!movie) {
    c.type = AssetType::Photo;
    if (source->type == AssetType::Photo) {
      c.imageFile = source->path;
      return c;
    }
    c.frame = videoFirstFrame(source->path, true);
    if (!c.frame) {
      if (error) *error = "the camera's video does not decode";
      return std::nullopt;
    }
    return c;
  }
  if (source->type != AssetType::Video) {
    if (error) *error = "the camera records no movies";
    return std::nullopt;
  }
  // The counter keeps two captures within the same millisecond from sharing a file name. It is a
  // plain static without a lock, so captures must stay on one thread.
  static int counter = 0;
  std::string folder = foundation::Sandbox::tmpDir() + "capture/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  size_t dot = source->filename.rfind('.');
  // The source's extension is kept because copyVideo chooses the output container from the file
  // name.
  std::string ext = dot == std::string::npos ? ".mov" : source->filename.substr(dot);
  c.type = AssetType::Video;
  c.movieFile = folder + "capturedvideo-" + std::to_string(foundation::nowEpochMs()) + "-" + std::to_string(++counter) + ext;
  if (!copyVideo(source->path, c.movieFile, maxDuration, error)) return std::nullopt;
  return c;
}

}  // namespace platform::media
