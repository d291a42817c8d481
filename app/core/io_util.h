// Where the application keeps its files, and how captured media are written.
// Calling thread (the main thread for every caller).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image.h"

class AppFolderHelper {
 public:
  static std::string getTempFolder();
  static std::string getDocumentFolder();
  // Documents/Log, made when missing; nothing (after an ERROR log) when it cannot be made.
  static std::optional<std::string> getLogFolder();
  static std::string getCacheFolder();
  // Caches/photo, Caches/video, Caches/audio, made when missing (one INFO line each call).
  static std::string getPhotoCachePath();
  static std::string getVideoCachePath();
  static std::string getAudioCachePath();
  static std::string getLogZipPath();
  // The bundle's resource "name.extension"; nothing without a "." or when missing.
  static std::optional<std::string> getBundlePath(const std::string& nameWithExtension);
};

class IOUtil {
 public:
  using ImagePtr = std::shared_ptr<const platform::ui::Image>;
  // The pixels turned upright (orientation up); an upright image unchanged.
  static ImagePtr fixOrientation(const ImagePtr& image);
  // JPEG at quality 1.0, atomically; an absent image logs "image can not nil".
  static void saveImage_andAbsPath(const ImagePtr& image, const std::string& path);
  // A new file "<yyyy-MM-dd-HH-mm-ss-SSS>.png" (JPEG data) in the photo
  // folder; a name already taken gets "-1", "-2", ... before ".png".
  static std::string saveImage(const ImagePtr& image);
  // A byte copy of the file (path or "file://" URL) at a new ".mov" path;
  // nothing is written when the source cannot be read (the path is answered all the same).
  static std::string saveVideo(const std::string& fileUrl);
  static ImagePtr getImageWithAbsPath(const std::string& path);
  // The first frame of a video, turned as it is shown; null when none.
  static ImagePtr getThumbnailImage(const std::string& videoPath);
  // Removes the file when it exists (a folder is left alone); true when a
  // file was removed.
  static bool delWithAbsPath(const std::string& path);
  // Whether the path names an item inside one of the media folders (Caches
  // "photo", "video", "audio") once ".", ".." and symbolic links are
  // resolved. Paths read back from the store are used only then.
  static bool isMediaPath(const std::string& path);
  // Names from outside stay inside their folder: a name with "/" parts
  // that leave it ("..", absolute) deletes nothing. True when a file was removed.
  static bool delImageWithName(const std::string& name);
  static bool delVideoWithName(const std::string& name);
  static bool delAudioWithName(const std::string& name);
  // "portrait.png" in the photo folder, PNG data.
  static void savePortrait(const ImagePtr& image);
  // A free path "<folder>/<stem><ext>", "<folder>/<stem>-1<ext>", ...
  static std::string uniquePath(const std::string& folder, const std::string& stem, const std::string& ext);
};
