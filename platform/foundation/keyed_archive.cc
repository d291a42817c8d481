/*
 * Turns Value trees and typed records into binary plists and back. Archiving wraps arrays,
 * dictionaries and nulls in small dictionaries tagged with "$class", puts the result in a "$top"
 * envelope and hands it to the plist writer; unarchiving parses the bytes, checks the envelope and
 * unwraps the tags recursively. Records also need a decoder, looked up by class name in a
 * process-wide registry behind a mutex, so registerClass must run before a record of that class is
 * unarchived as an object. The internal helpers report a reason in a string, which the public
 * functions pass on through an optional error pointer.
 */
#include "platform/foundation/keyed_archive.h"

#include <map>
#include <mutex>

#include "platform/foundation/plist.h"

namespace platform::foundation {

namespace {

constexpr const char* kArchiverName = "FQKeyedArchiver";
constexpr int kVersion = 1;
// Bounds the recursion of encode and decode. One array or dictionary level here becomes two plist
// levels, the wrapper and its contents, so the plist writer's own limit of 512 is met first: a
// number inside 255 nested arrays sits at plist level 511 and fits, inside 256 it would sit at
// 513.
constexpr int kMaxDepth = 512;

// A function-local static is built on first use, so classes can be registered from static
// initialisers in any order.
std::mutex& registryMutex() {
  static std::mutex mu;
  return mu;
}
std::map<std::string, KeyedArchiver::Decoder>& registry() {
  static std::map<std::string, KeyedArchiver::Decoder> r;
  return r;
}

// Answers a copy, so the decoder runs after the lock is released and may itself register classes
// or unarchive. An unknown name gives an empty function, which tests as false.
KeyedArchiver::Decoder decoderFor(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

// Children are encoded first and wrapped afterwards. The array (1, null) becomes { "$class" =
// "NSArray"; "$items" = (1, { "$class" = "$nil"; }); }. When a child fails, the error passes up
// and out is not set.
bool encode(const Value& v, int depth, Value& out, std::string& error) {
  if (depth > kMaxDepth) {
    error = "value nesting too deep to archive (a cycle?)";
    return false;
  }
  switch (v.type()) {
    // The plist writer refuses both kinds of null, so they travel as tagged dictionaries, with
    // different tags to keep them apart on the way back.
    case Value::Type::Null: out = Value::dict({{"$class", "$nil"}}); return true;
    case Value::Type::NullObject: out = Value::dict({{"$class", "NSNull"}}); return true;
    case Value::Type::Array: {
      Value items = Value::array();
      for (const Value& e : v.arrayItems()) {
        Value enc;
        if (!encode(e, depth + 1, enc, error)) return false;
        items.append(std::move(enc));
      }
      out = Value::dict({{"$class", "NSArray"}, {"$items", items}});
      return true;
    }
    case Value::Type::Dictionary: {
      Value entries = Value::dictionary();
      for (const auto& [k, e] : v.dictionaryItems()) {
        Value enc;
        if (!encode(e, depth + 1, enc, error)) return false;
        entries.mutableDictionary()->set(k, std::move(enc));
      }
      out = Value::dict({{"$class", "NSDictionary"}, {"$entries", entries}});
      return true;
    }
    // Scalars stay unwrapped. decode depends on this: it takes whatever is neither a dictionary
    // nor an array as a finished value.
    default: out = v; return true;
  }
}

bool encodeRecord(const Archivable& record, Value& out, std::string& error) {
  std::string name = record.archiveClassName();
  Value fields = record.encodeWithCoder();
  // decode gives these names a meaning of its own. A record stored as "NSArray", for instance,
  // would be searched for "$items" instead of "$fields".
  if (name.empty() || name[0] == '$' || name == "NSArray" || name == "NSDictionary" ||
      name == "NSNull") {
    error = "\"" + name + "\" is not a usable record class name";
    return false;
  }
  if (!fields.isDictionary()) {
    error = "record of class " + name + " did not encode to a dictionary";
    return false;
  }
  Value entries = Value::dictionary();
  for (const auto& [k, e] : fields.dictionaryItems()) {
    Value enc;
    if (!encode(e, 1, enc, error)) return false;
    entries.mutableDictionary()->set(k, std::move(enc));
  }
  out = Value::dict({{"$class", name}, {"$fields", entries}});
  return true;
}

// Decodes one object. Records become their fields plus "$class".
bool decode(const Value& enc, int depth, Value& out, std::string& error) {
  if (depth > kMaxDepth) {
    error = "archive nesting too deep";
    return false;
  }
  if (!enc.isDictionary()) {
    // encode wraps each array it meets, so an untagged one cannot have come from it.
    if (enc.isArray()) {
      error = "archive holds a bare array";
      return false;
    }
    out = enc;
    return true;
  }
  const Value& cls = enc["$class"];
  if (!cls.isString()) {
    error = "archive object without a class name";
    return false;
  }
  const std::string& name = cls.string();
  if (name == "$nil") {
    out = Value();
    return true;
  }
  if (name == "NSNull") {
    out = Value::nullObject();
    return true;
  }
  if (name == "NSArray") {
    const Value& items = enc["$items"];
    if (!items.isArray()) {
      error = "archived array without items";
      return false;
    }
    Value::Array a;
    a.reserve(items.count());
    for (const Value& e : items.arrayItems()) {
      Value d;
      if (!decode(e, depth + 1, d, error)) return false;
      a.push_back(std::move(d));
    }
    out = Value(std::move(a));
    return true;
  }
  // Whatever name is left counts as a record class. The registry is not asked, so a record of an
  // unregistered class can still be read as a Value.
  const bool isDict = name == "NSDictionary";
  const Value& entries = enc[isDict ? "$entries" : "$fields"];
  if (!entries.isDictionary()) {
    error = "archived " + name + " without its entries";
    return false;
  }
  Dictionary d;
  d.reserve(entries.count() + 1);
  for (const auto& [k, e] : entries.dictionaryItems()) {
    Value v;
    if (!decode(e, depth + 1, v, error)) return false;
    d.set(k, std::move(v));
  }
  // decodeRecord takes this entry out again before a decoder sees the fields. A plain dictionary
  // gets none, so a "$class" key found in it is its own.
  if (!isDict) d.set("$class", name);
  out = Value(std::move(d));
  return true;
}

// top must already be in encoded form. writePlist sets or clears *error, so callers need not touch
// it after this.
Bytes finish(const Value& top, std::string* error) {
  Value root = Value::dict({{"$archiver", kArchiverName}, {"$version", kVersion}, {"$top", top}});
  return writePlist(root, PlistFormat::Binary, error);
}

// The "$top" object of an archive, checked.
bool openArchive(const PlistResult& r, Value& top, std::string& error) {
  if (!r.ok()) {
    error = "archive is corrupt: " + r.error;
    return false;
  }
  // The marker is checked before the version, so a foreign plist is reported as no archive and not
  // as an unsupported version.
  if (r.value["$archiver"].string() != kArchiverName) {
    error = "not a keyed archive";
    return false;
  }
  if (r.value["$version"].integerValue() != kVersion) {
    error = "keyed archive version " + r.value["$version"].stringValue() + " is not supported";
    return false;
  }
  if (!r.value.contains("$top")) {
    error = "keyed archive without a root object";
    return false;
  }
  top = r.value["$top"];
  return true;
}

bool openArchive(const Bytes& data, Value& top, std::string& error) {
  return openArchive(parsePlist(data), top, error);
}

std::shared_ptr<Archivable> decodeRecord(const Value& enc, std::string& error) {
  const std::string& name = enc["$class"].string();
  if (!enc.isDictionary() || !enc["$fields"].isDictionary()) {
    error = "archive object is not a record";
    return nullptr;
  }
  // Looked up before the fields are unpacked, so an unregistered class fails early.
  KeyedArchiver::Decoder decoder = decoderFor(name);
  if (!decoder) {
    error = "class " + name + " is not registered for unarchiving";
    return nullptr;
  }
  Value fields;
  if (!decode(enc, 1, fields, error)) return nullptr;
  fields.remove("$class");
  std::shared_ptr<Archivable> record = decoder(fields);
  if (!record) error = "archived " + name + " could not be decoded";
  return record;
}

void setError(std::string* out, const std::string& error) {
  if (out) *out = error;
}

}  // namespace

void KeyedArchiver::registerClass(const std::string& className, Decoder decoder) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry()[className] = std::move(decoder);
}

// A class registered with an empty decoder answers false here, and decodeRecord refuses it
// likewise.
bool KeyedArchiver::isClassRegistered(const std::string& className) {
  return decoderFor(className) != nullptr;
}

Bytes KeyedArchiver::archivedDataWithRootObject(const Value& root, std::string* error) {
  Value top;
  std::string why;
  if (!encode(root, 0, top, why)) {
    setError(error, why);
    return {};
  }
  return finish(top, error);
}

Bytes KeyedArchiver::archivedDataWithRootRecord(const Archivable& record, std::string* error) {
  Value top;
  std::string why;
  if (!encodeRecord(record, top, why)) {
    setError(error, why);
    return {};
  }
  return finish(top, error);
}

Bytes KeyedArchiver::archivedDataWithRootRecords(const std::vector<const Archivable*>& records,
                                                 std::string* error) {
  Value items = Value::array();
  for (const Archivable* r : records) {
    // Skipped entries leave no gap: a record, a null and a record give two items, so positions may
    // differ from the input.
    if (!r) continue;
    Value enc;
    std::string why;
    if (!encodeRecord(*r, enc, why)) {
      setError(error, why);
      return {};
    }
    items.append(std::move(enc));
  }
  // The same shape encode gives an array, so unarchiveObjectWithData reads it too, and an empty
  // list still makes a valid archive.
  return finish(Value::dict({{"$class", "NSArray"}, {"$items", items}}), error);
}

bool KeyedArchiver::archiveRootObject_toFile(const Value& root, const std::string& path,
                                             std::string* error) {
  Bytes bytes = archivedDataWithRootObject(root, error);
  // A good archive holds at least its envelope, so empty bytes mean failure. The file at path is
  // then left as it was.
  if (bytes.empty()) return false;
  return writeFileAtomically(path, bytes, error);
}

Value KeyedUnarchiver::unarchiveObjectWithData(const Bytes& data, std::string* error) {
  Value top, out;
  std::string why;
  if (!openArchive(data, top, why) || !decode(top, 0, out, why)) {
    setError(error, why);
    return Value();
  }
  // An archived null also decodes to a null Value, so the emptied error text is what tells success
  // from failure.
  setError(error, "");
  return out;
}

Value KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path, std::string* error) {
  Value top, out;
  std::string why;
  if (!openArchive(readPlistFile(path), top, why) || !decode(top, 0, out, why)) {
    setError(error, why);
    return Value();
  }
  setError(error, "");
  return out;
}

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveRecordWithData(const Bytes& data,
                                                                     std::string* error) {
  Value top;
  std::string why;
  if (!openArchive(data, top, why)) {
    setError(error, why);
    return nullptr;
  }
  auto record = decodeRecord(top, why);
  setError(error, record ? "" : why);
  return record;
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::unarchiveRecordsWithData(
    const Bytes& data, std::string* error) {
  Value top;
  std::string why;
  if (!openArchive(data, top, why)) {
    setError(error, why);
    return {};
  }
  std::vector<std::shared_ptr<Archivable>> out;
  // Anything not tagged as an array is tried as one record. An archived dictionary is refused
  // there, since it has "$entries" and no "$fields".
  if (top["$class"].string() != "NSArray") {
    auto one = decodeRecord(top, why);
    if (!one) {
      setError(error, why);
      return {};
    }
    out.push_back(std::move(one));
    setError(error, "");
    return out;
  }
  for (const Value& enc : top["$items"].arrayItems()) {
    auto r = decodeRecord(enc, why);
    if (!r) {
      setError(error, why);
      return {};
    }
    out.push_back(std::move(r));
  }
  setError(error, "");
  return out;
}

}  // namespace platform::foundation
