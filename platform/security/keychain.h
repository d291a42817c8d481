// The keychain: generic-password items kept for the user, shared by every
// application instance of the same access group.
//
// Store layout under the root folder (mode 0700):
//   master.key               32 random bytes, the store's AES-256 key (0600)
//   .lock                    lock file serialising access between processes
//   <access group>/          one folder per group (0700)
//     <sha256 of service and account>.item   one sealed item (0600)
// Each item file holds every attribute and the data of one item, sealed with
// AES-256-GCM under the store key; the group name is bound to the seal, so
// a file moved to another group does not open. Writes go to a temporary file
// that is renamed over the old one. A file that does not open is renamed to
// "<name>.corrupt-<seconds>" and reported; the other items stay usable.
// A store folder, group folder or key that is a symbolic link, is owned by
// another user or is writable by its group or others is refused (every
// operation answers notAvailable and reports it) and left as it is; files
// are never opened through a link.
//
// All operations are thread-safe and safe between processes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/crypto.h"

namespace platform::security {

// Results, with the platform's numbers.
enum class KeychainStatus : int32_t {
  success = 0,
  unimplemented = -4,
  ioError = -36,
  param = -50,
  allocate = -108,
  notAvailable = -25291,
  authFailed = -25293,
  duplicateItem = -25299,
  itemNotFound = -25300,
  interactionNotAllowed = -25308,
  decode = -26275,
  missingEntitlement = -34018,
};
// A short English text for a status ("item not found", ...).
const char* keychainStatusMessage(KeychainStatus status);

// Accessibility values, as the platform spells them. Kept and matched only:
// this store has no lock state.
inline constexpr char kAccessibleWhenUnlocked[] = "ak";  // the default
inline constexpr char kAccessibleAfterFirstUnlock[] = "ck";
inline constexpr char kAccessibleAlways[] = "dk";
inline constexpr char kAccessibleWhenUnlockedThisDeviceOnly[] = "aku";
inline constexpr char kAccessibleAfterFirstUnlockThisDeviceOnly[] = "cku";
inline constexpr char kAccessibleAlwaysThisDeviceOnly[] = "dku";
inline constexpr char kAccessibleWhenPasscodeSetThisDeviceOnly[] = "akpu";

// One generic-password item. Service, account and access group identify it.
struct KeychainItem {
  std::string service;
  std::string account;
  std::string accessGroup;
  std::string label;
  std::string description;
  std::string comment;
  Bytes generic;           // the application's own attribute
  std::string accessible = kAccessibleWhenUnlocked;
  Bytes data;              // the secret
  double creationDate = 0;      // seconds since 1970 (platform clock)
  double modificationDate = 0;
};

// Attributes of a query, an add or an update; an absent field is not
// looked at (query) or not changed (update).
struct KeychainAttributes {
  std::optional<std::string> service;
  std::optional<std::string> account;
  std::optional<std::string> accessGroup;
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> comment;
  std::optional<Bytes> generic;
  std::optional<std::string> accessible;
  std::optional<Bytes> data;  // never matched; the value of add and update
};

enum class MatchLimit { one, all };

struct KeychainQuery {
  KeychainAttributes match;
  bool returnData = false;        // fill KeychainItem::data
  bool returnAttributes = false;  // fill the other fields
  MatchLimit limit = MatchLimit::one;
};

class Keychain {
 public:
  // A keychain over the store at `root`. `defaultAccessGroup` empty means the
  // process default (setDefaultAccessGroup). The folder is made on first use.
  explicit Keychain(std::string root, std::string defaultAccessGroup = {});
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // The process's keychain over defaultRoot(). Never null.
  static std::shared_ptr<Keychain> shared();
  // FQ_KEYCHAIN_HOME, else $XDG_DATA_HOME/fernquill-keychain, else
  // ~/.local/share/fernquill-keychain; or what setSharedRoot set. "" when
  // there is none (HOME unset or not absolute): a store over "" answers
  // notAvailable and reports why.
  static std::string defaultRoot();
  // Points shared() at another store (tests, start-up); "" restores the default.
  static void setSharedRoot(std::string root);

  // The application's own group: team id + "." + bundle id, from the main
  // bundle's Info settings "AppIdentifierPrefix" (the team id and a ".";
  // kFallbackTeamIdentifier when absent) and "CFBundleIdentifier"
  // (kFallbackBundleIdentifier when absent). setDefaultAccessGroup replaces
  // it for the process; "" goes back to the bundle's.
  static void setDefaultAccessGroup(std::string group);
  static std::string processDefaultAccessGroup();
  static constexpr const char* kFallbackTeamIdentifier = "Q4TR7ZL2XW";
  static constexpr const char* kFallbackBundleIdentifier = "com.fernquill.app";

  // The group that add uses when the item names none.
  std::string defaultAccessGroup() const;
  // Further groups searched by queries that name no group (the default group
  // is always searched first).
  void setAccessGroups(std::vector<std::string> groups);
  // True for a name usable as a group: 1-200 of [A-Za-z0-9._-], not
  // beginning with ".".
  static bool isValidAccessGroup(const std::string& group);

  // Adds one item. service and account default to "", the group to the
  // default group, accessible to kAccessibleWhenUnlocked. duplicateItem when an item with the same service, account
  // and group exists. *added (optional) gets the stored item.
  KeychainStatus add(const KeychainAttributes& item, KeychainItem* added = nullptr);
  // Items matching every given attribute, oldest first; itemNotFound when
  // none. With MatchLimit::one at most one result.
  KeychainStatus copyMatching(const KeychainQuery& query, std::vector<KeychainItem>* results);
  // The first match only.
  KeychainStatus copyMatchingOne(const KeychainQuery& query, KeychainItem* result);
  // Applies `changes` to every match; duplicateItem (and nothing changed)
  // when a change of service, account or group would collide.
  KeychainStatus update(const KeychainAttributes& query, const KeychainAttributes& changes);
  // Deletes every match; itemNotFound when none.
  KeychainStatus remove(const KeychainAttributes& query);

  // Receives each problem found in the store (a corrupt file set aside, a
  // failed write), on the calling thread while this keychain is locked: the
  // handler must not call back into it. By default problems go to the
  // system console.
  void setProblemHandler(std::function<void(const std::string&)> handler);

  const std::string& root() const { return root_; }

 private:
  struct Located {
    KeychainItem item;
    std::string path;
  };
  KeychainStatus openStore(int* lockFd);
  KeychainStatus loadKey();
  std::vector<std::string> searchGroups(const KeychainAttributes& match) const;
  KeychainStatus loadGroup(const std::string& group, std::vector<Located>* out);
  KeychainStatus findMatches(const KeychainAttributes& match, std::vector<Located>* out);
  KeychainStatus writeItem(const KeychainItem& item);
  std::string itemPath(const std::string& group, const std::string& service,
                       const std::string& account) const;
  void report(const std::string& problem);

  const std::string root_;
  const std::string ownDefaultGroup_;
  mutable std::mutex mu_;
  std::vector<std::string> extraGroups_;
  Bytes key_;
  std::function<void(const std::string&)> problemHandler_;
};

}  // namespace platform::security
