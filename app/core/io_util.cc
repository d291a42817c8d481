/*
 * Turns folder names into paths under the sandbox's Caches, Documents and tmp folders, and writes,
 * reads and deletes the media files kept there. The save methods build a name from the current
 * time, let uniquePath step past names already taken, and write the file in one atomic step.
 * Deletion by name first joins the name to its media folder and then ends in delWithAbsPath, which
 * removes files but not folders. No state is held between calls: folders are looked up, and the
 * media ones made if missing, at each use.
 */
#include "app/core/io_util.h"

#include <algorithm>
#include <filesystem>

#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/video.h"

using platform::foundation::Bundle;
using platform::foundation::FileManager;
using platform::foundation::Sandbox;
using platform::ui::Image;

namespace {

// Shared by the three media folders. The folder check runs on each call, so a folder removed while
// the application runs is made again at the next use.
std::string mediaFolder(const char* sub, const char* logFormat) {
  std::string path = AppFolderHelper::getCacheFolder() + "/" + sub;
  if (!FileManager::isDirectory(path)) FileManager::createDirectory(path, true);
  LogHelper::log_as_fromTag(std::string(logFormat) + path, LogHelper::kInfo, "NULL");
  return path;
}

std::string localPath(const std::string& url) {
  static const std::string kScheme = "file://";
  return url.compare(0, kScheme.size(), kScheme) == 0 ? url.substr(kScheme.size()) : url;
}

// safeJoin gives no path for a name that would leave the folder; the test on path must come first,
// as it is dereferenced right after.
bool delInFolder(const std::string& folder, const std::string& name) {
  auto path = FileManager::safeJoin(folder, name);
  return path && IOUtil::delWithAbsPath(*path);
}

}  // namespace

std::string AppFolderHelper::getTempFolder() { return Sandbox::tmpPath(); }
std::string AppFolderHelper::getDocumentFolder() { return Sandbox::documentsPath(); }
std::string AppFolderHelper::getCacheFolder() { return Sandbox::cachesPath(); }

std::optional<std::string> AppFolderHelper::getLogFolder() {
  std::string path = getDocumentFolder() + "/Log";
  std::string error;
  if (!FileManager::isDirectory(path) && !FileManager::createDirectory(path, true, &error)) {
    LogHelper::log_as_fromTag("Failed to create log directory: " + error, LogHelper::kError, "NULL");
    return std::nullopt;
  }
  return path;
}

std::string AppFolderHelper::getPhotoCachePath() { return mediaFolder("photo", "photoC ----"); }
std::string AppFolderHelper::getVideoCachePath() { return mediaFolder("video", "videoC ----"); }
std::string AppFolderHelper::getAudioCachePath() { return mediaFolder("audio", "audio ----"); }
std::string AppFolderHelper::getLogZipPath() { return getTempFolder() + "/test.zip"; }

std::optional<std::string> AppFolderHelper::getBundlePath(const std::string& nameWithExtension) {
  // The last dot splits the name, so "a.b.json" is looked up as resource "a.b" of type "json".
  auto dot = nameWithExtension.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string path = Bundle::main()->pathForResource_ofType(nameWithExtension.substr(0, dot),
                                                             nameWithExtension.substr(dot + 1));
  if (path.empty()) return std::nullopt;
  return path;
}

IOUtil::ImagePtr IOUtil::fixOrientation(const ImagePtr& image) {
  if (!image || image->orientation() == platform::ui::ImageOrientation::up) return image;
  return image->fixedOrientation();
}

void IOUtil::saveImage_andAbsPath(const ImagePtr& image, const std::string& path) {
  if (!image) {
    LogHelper::log_as_fromTag("image can not nil", LogHelper::kError, "NULL");
    return;
  }
  auto jpeg = image->jpegData(1.0);
  if (jpeg.empty()) return;  // nothing encoded: no empty file
  FileManager::writeAtomically(path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

std::string IOUtil::uniquePath(const std::string& folder, const std::string& stem, const std::string& ext) {
  std::string path = folder + "/" + stem + ext;
  // With "a.png" and "a-1.png" taken, n stops at 2 and "a-2.png" is the answer. The name is found,
  // not reserved: write the file before asking for another path with the same stem.
  for (int n = 1; FileManager::fileExists(path); ++n) path = folder + "/" + stem + "-" + std::to_string(n) + ext;
  return path;
}

// The path is returned even when nothing was written, as for a null image, so it does not prove
// that a file exists.
std::string IOUtil::saveImage(const ImagePtr& image) {
  std::string stem = NSDate_QW::toFielName(platform::foundation::Date{platform::foundation::nowEpochSeconds()});
  std::string path = uniquePath(AppFolderHelper::getPhotoCachePath(), stem, ".png");
  saveImage_andAbsPath(image, path);
  return path;
}

std::string IOUtil::saveVideo(const std::string& fileUrl) {
  std::string stem = NSDate_QW::toFielName(platform::foundation::Date{platform::foundation::nowEpochSeconds()});
  std::string path = uniquePath(AppFolderHelper::getVideoCachePath(), stem, ".mov");
  // An unreadable source writes nothing (no empty video stands in for it).
  if (auto bytes = FileManager::contentsAtPath(localPath(fileUrl))) FileManager::writeAtomically(path, *bytes);
  return path;
}

IOUtil::ImagePtr IOUtil::getImageWithAbsPath(const std::string& path) { return Image::fromFile(path); }

IOUtil::ImagePtr IOUtil::getThumbnailImage(const std::string& videoPath) {
  auto frame = platform::media::videoFirstFrame(videoPath, true);
  if (!frame) return nullptr;
  return Image::fromRGBA(frame->width, frame->height, std::move(frame->pixels), false);
}

bool IOUtil::isMediaPath(const std::string& path) {
  namespace fs = std::filesystem;
  // Only absolute paths are judged, since a relative one would depend on the working directory. A
  // NUL byte is refused because the system's file calls would stop reading the path there, short
  // of what was checked.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  for (const char* sub : {"photo", "video", "audio"}) {
    const fs::path folder = fs::weakly_canonical(fs::path(Sandbox::cachesPath()) / sub, ec);
    if (ec) continue;
    // Comparing part by part keeps "photos/a.png" from passing as "photo". For "photo/a.png" the
    // folder's parts run out and r stands at "a.png", which passes; "photo" itself leaves r at the
    // end, and a trailing slash leaves at most an empty part, so both fail.
    auto [f, r] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    // The folder's every part, then at least one more that is a name.
    if (f == folder.end() && r != resolved.end() && !r->empty()) return true;
  }
  return false;
}

bool IOUtil::delWithAbsPath(const std::string& path) {
  bool isDirectory = false;
  // Files only: a path that names a folder is left alone.
  return FileManager::fileExists_isDirectory(path, &isDirectory) && !isDirectory &&
         FileManager::removeItem(path);
}

bool IOUtil::delImageWithName(const std::string& name) { return delInFolder(AppFolderHelper::getPhotoCachePath(), name); }
bool IOUtil::delVideoWithName(const std::string& name) { return delInFolder(AppFolderHelper::getVideoCachePath(), name); }
bool IOUtil::delAudioWithName(const std::string& name) { return delInFolder(AppFolderHelper::getAudioCachePath(), name); }

void IOUtil::savePortrait(const ImagePtr& image) {
  std::string path = AppFolderHelper::getPhotoCachePath() + "/portrait.png";
  // The old portrait goes first, so a null image serves to clear it.
  delWithAbsPath(path);
  if (!image) return;
  auto png = image->pngData();
  FileManager::writeAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}
