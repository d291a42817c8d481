// Bundles: a folder of resources with an Info.plist. The application bundle
// is the repository's resources/ folder installed beside the program.
//
// Layout of a bundle folder:
//   Info.plist                    Info settings (XML or binary plist, a dictionary)
//   <name>.<type>                 resources, found by pathForResource_ofType
//   <lang>.lproj/<name>.<type>    localised resources ("zh-Hans.lproj", "Base.lproj")
//   <lang>.lproj/<Table>.strings  localised texts (see below)
//   <sub>.bundle/                 kit bundles, opened with bundleWithPath
//
// Strings files: UTF-8 text of entries
//   /* comment */  // comment
//   "key" = "value";
// Keys and values are double-quoted texts with the escapes \" \\ \n \t \r and
// \uXXXX (\UXXXX too; a pair of UTF-16 surrogates makes one character), or
// bare words of letters, digits and _.$/:-. A file that starts with "<?xml"
// or "bplist" is read as a plist dictionary of texts instead. A malformed file
// keeps the entries before the fault and reports it on standard error.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

namespace platform::foundation {

class Bundle {
 public:
  // The application bundle, located on first use: the folder given to
  // setMainBundlePath, else "<folder of the program>/resources" when it holds
  // an Info.plist, else the source tree's resources/ folder (tests). Never null.
  static std::shared_ptr<Bundle> main();
  // Makes `path` the application bundle (program start, tests); an empty path
  // goes back to locating it as above. Holders of the old bundle keep it.
  static void setMainBundlePath(const std::string& path);
  // Opens a bundle folder; nullptr when path is not a folder. A folder without
  // Info.plist is a bundle with an empty info dictionary.
  static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

  // Languages searched for localised resources and texts, in order (default
  // "zh-Hans", then "en"); "Base" and the bundle root are always searched last.
  static void setPreferredLocalizations(std::vector<std::string> languages);
  static std::vector<std::string> preferredLocalizations();

  // The bundle folder, without a trailing "/". Resources live in it directly.
  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return path_; }

  // The Info.plist dictionary (an empty dictionary when missing or corrupt).
  const Value& infoDictionary() const { return info_; }
  // Why Info.plist could not be read ("" when it was read or is absent).
  const std::string& infoError() const { return infoError_; }
  const Value& objectForInfoDictionaryKey(std::string_view key) const { return info_[key]; }
  // CFBundleIdentifier ("" when absent).
  std::string bundleIdentifier() const { return info_["CFBundleIdentifier"].string(); }

  // The path of "<name>.<type>" (type may be empty, or name may carry the
  // extension), looked up in the bundle folder (or its sub-folder `directory`),
  // then in the .lproj folders of the preferred languages and Base. "" when
  // there is no such file or folder.
  std::string pathForResource_ofType(std::string_view name, std::string_view type) const;
  std::string pathForResource_ofType_inDirectory(std::string_view name, std::string_view type,
                                                 std::string_view directory) const;
  // Paths of every file ending in ".<type>" (every file for an empty type) in
  // the bundle folder or its sub-folder `directory`, sorted by name.
  std::vector<std::string> pathsForResourcesOfType_inDirectory(std::string_view type,
                                                               std::string_view directory) const;

  // The text for key in table (default "Localizable") of the first language
  // that has it; else `value` when not empty; else the key itself.
  std::string localizedStringForKey_value_table(std::string_view key, std::string_view value = {},
                                                std::string_view table = {}) const;

  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;
  explicit Bundle(std::string path);

 private:
  const Dictionary* stringsTable(const std::string& file) const;

  std::string path_;
  Value info_ = Value::dictionary();
  std::string infoError_;
  mutable std::mutex mu_;
  mutable std::map<std::string, std::shared_ptr<Dictionary>> tables_;  // by file path
};

// Parses the text of a strings file (format above). On a fault answers the
// entries before it and stores the reason in *error.
Dictionary parseStringsFile(std::string_view text, std::string* error = nullptr);

}  // namespace platform::foundation
