// Keyed archives: Values and typed records kept as bytes or files.
//
// Format (version 1): a binary plist whose root is the dictionary
//   { "$archiver" = "FQKeyedArchiver"; "$version" = 1; "$top" = <object>; }
// Every object of the tree is encoded as follows:
//   text, integer, real, bool, data, date   the plist scalar itself (the
//                                           class is the plist kind)
//   array                                   { "$class" = "NSArray"; "$items" = (<object>, ...); }
//   dictionary                              { "$class" = "NSDictionary"; "$entries" = { key = <object>; ... }; }
//   the null object                         { "$class" = "NSNull"; }
//   the null value                          { "$class" = "$nil"; }
//   a record                                { "$class" = <archiveClassName>; "$fields" = { key = <object>; ... }; }
// Key order is kept. Because plain dictionaries are always wrapped, a
// dictionary that itself holds a "$class" key round-trips unchanged.
//
// Records: a class that wants to be archived implements Archivable and
// registers a decoder under its class name (once, at start-up or on first use).
// Unarchiving a record whose class is not registered fails.
//
// Thread safety: all operations may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace platform::foundation {

// A typed record that can be put into a keyed archive.
class Archivable {
 public:
  virtual ~Archivable() = default;
  // The name the record is archived under (for example "NSHTTPCookie").
  virtual std::string archiveClassName() const = 0;
  // The record's fields as a dictionary of Values.
  virtual Value encodeWithCoder() const = 0;
};

class KeyedArchiver {
 public:
  // Makes a record from its fields; answers nullptr when the fields do not
  // make a valid record.
  using Decoder = std::function<std::shared_ptr<Archivable>(const Value& fields)>;

  // Registers (or replaces) the decoder of a class name.
  static void registerClass(const std::string& className, Decoder decoder);
  static bool isClassRegistered(const std::string& className);

  // The archive of a Value tree. Answers empty bytes and sets *error on failure.
  static Bytes archivedDataWithRootObject(const Value& root, std::string* error = nullptr);
  // The archive of one record.
  static Bytes archivedDataWithRootRecord(const Archivable& record, std::string* error = nullptr);
  // The archive of an array of records (null entries are skipped).
  static Bytes archivedDataWithRootRecords(const std::vector<const Archivable*>& records,
                                           std::string* error = nullptr);
  template <class T>
  static Bytes archivedDataWithRootRecords(const std::vector<std::shared_ptr<T>>& records,
                                           std::string* error = nullptr) {
    std::vector<const Archivable*> raw;
    raw.reserve(records.size());
    for (const auto& r : records) raw.push_back(r.get());
    return archivedDataWithRootRecords(raw, error);
  }
  // Writes archivedDataWithRootObject(root) to path atomically.
  static bool archiveRootObject_toFile(const Value& root, const std::string& path,
                                       std::string* error = nullptr);
};

class KeyedUnarchiver {
 public:
  // The Value tree of an archive. Records come back as their fields
  // dictionary with one more entry, "$class", holding the class name.
  // Corrupt bytes answer a null Value and set *error.
  static Value unarchiveObjectWithData(const Bytes& data, std::string* error = nullptr);
  static Value unarchiveObjectWithFile(const std::string& path, std::string* error = nullptr);

  // The record of an archive made by archivedDataWithRootRecord.
  static std::shared_ptr<Archivable> unarchiveRecordWithData(const Bytes& data,
                                                             std::string* error = nullptr);
  // The records of an archive made by archivedDataWithRootRecords (a single
  // record archive answers one element). Fails as a whole on any bad record.
  static std::vector<std::shared_ptr<Archivable>> unarchiveRecordsWithData(
      const Bytes& data, std::string* error = nullptr);
  // The same, keeping only records of type T.
  template <class T>
  static std::vector<std::shared_ptr<T>> unarchiveRecordsOfType(const Bytes& data,
                                                                std::string* error = nullptr) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& r : unarchiveRecordsWithData(data, error)) {
      if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(std::move(t));
    }
    return out;
  }
};

}  // namespace platform::foundation
