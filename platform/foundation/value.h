// The dynamic value of the platform: what the original keeps in dictionaries,
// arrays, numbers, strings, data and dates decoded from JSON or plists.
//
// A Value is one of: null (absent, nil), the null object (JSON null, NSNull),
// bool, integer (64-bit), real, text (UTF-8), data (bytes), date, array,
// dictionary (text keys, insertion order kept).
//
// Sharing: arrays and dictionaries are held by shared pointer, so copies of a
// Value share one container and a change through one copy is seen by all, as
// with the original's mutable containers. copy() and mutableCopy() make a deep,
// independent copy. Texts, numbers, data and dates behave as plain values.
//
// Thread safety: a Value may be read from several threads at once; a container
// that is being changed must not be read or changed by another thread at the
// same time (external synchronisation, as with the standard containers).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace platform::foundation {

using Bytes = std::vector<uint8_t>;

// A point in time: seconds since 1970-01-01 00:00:00 UTC, with a fraction.
struct Date {
  double epochSeconds = 0;
  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;
};

// The null object (JSON null, NSNull), distinct from an absent value.
struct NullObject {
  bool operator==(const NullObject&) const = default;
};

class Value;

// An insertion-ordered dictionary with text keys. Setting an existing key
// replaces its value in place (the key keeps its position).
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;
  using const_iterator = std::vector<Entry>::const_iterator;

  Dictionary() = default;
  Dictionary(const Dictionary& other);
  Dictionary& operator=(const Dictionary& other);
  Dictionary(Dictionary&&) noexcept = default;
  Dictionary& operator=(Dictionary&&) noexcept = default;

  size_t size() const;
  bool empty() const;
  // The value of `key`, or nullptr. Pointers stay valid until the next change.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  void set(std::string key, Value value);
  // Answers false when the key was not there.
  bool remove(std::string_view key);
  void clear();
  std::vector<std::string> keys() const;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Reserves room for n entries (parsers).
  void reserve(size_t n);

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  ptrdiff_t indexOf(std::string_view key) const;
  void rebuildIndex() const;

  std::vector<Entry> entries_;
  // Built only for larger dictionaries; maps a key to its position.
  mutable std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

class Value {
 public:
  enum class Type { Null, NullObject, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
  using Array = std::vector<Value>;

  // Construction. An empty Value is null.
  Value() = default;
  Value(std::nullptr_t) {}
  Value(NullObject n) : v_(n) {}
  Value(bool b) : v_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T i) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      if (i > static_cast<T>(INT64_MAX)) {
        v_ = static_cast<double>(i);
        return;
      }
    }
    v_ = static_cast<int64_t>(i);
  }
  Value(double d) : v_(d) {}
  Value(float f) : v_(static_cast<double>(f)) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {
    if (!s) v_ = std::monostate{};
  }
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Bytes data) : v_(std::make_shared<const Bytes>(std::move(data))) {}
  Value(Date d) : v_(d) {}
  Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
  Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}

  // Named makers.
  static Value nullObject() { return Value(NullObject{}); }
  static Value data(const void* bytes, size_t size);
  static Value date(double epochSeconds) { return Value(Date{epochSeconds}); }
  // A new, empty array or dictionary.
  static Value array() { return Value(Array{}); }
  static Value dictionary() { return Value(Dictionary{}); }
  // Value::array({1, "x", 2.5})
  static Value array(std::initializer_list<Value> items);
  // Value::dict({{"a", 1}, {"b", "x"}}); a repeated key keeps its last value.
  static Value dict(std::initializer_list<std::pair<std::string, Value>> entries);

  // Kind.
  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isNullObject() const { return type() == Type::NullObject; }
  // True for null and the null object, where code checks both.
  bool isNullOrNullObject() const { return isNull() || isNullObject(); }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  // Bool, integer or real (a number of the original).
  bool isNumber() const { return isBool() || isInteger() || isReal(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  // True unless null.
  explicit operator bool() const { return !isNull(); }

  // Lenient readers of numbers and texts. Texts are read
  // from the start: leading white space, an optional sign, digits (and for the
  // reals a fraction and exponent); anything after is ignored; no digits
  // answer 0. Integers saturate at the type's limits; reals are truncated
  // toward zero and saturate; NaN answers 0. Other kinds answer 0 / false.
  int64_t integerValue() const;
  int64_t longLongValue() const { return integerValue(); }
  int intValue() const;
  double doubleValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  // Numbers: non-zero. Texts: true when, after white space, an optional sign
  // and leading zeros, the first character is one of Y y T t 1-9 ("YES",
  // "true", "1", "007"); false otherwise ("NO", "0", "", "0.5").
  bool boolValue() const;
  // Texts as they are; numbers as decimal text (bools "1"/"0", reals in the
  // shortest form that reads back, integral reals without a fraction); other
  // kinds answer "".
  std::string stringValue() const;

  // Exact accessors: the content when of that kind, else an empty default.
  const std::string& string() const;
  const Bytes& bytes() const;
  Date dateValue() const;  // epoch 0 when not a date
  const Array& arrayItems() const;
  const Dictionary& dictionaryItems() const;
  // The shared container, or nullptr when not of that kind.
  Array* mutableArray();
  Dictionary* mutableDictionary();
  std::shared_ptr<Array> sharedArray() const;
  std::shared_ptr<Dictionary> sharedDictionary() const;

  // Lookups. A missing key, an index out of range or a value of another kind
  // answers a null Value. References stay valid until the container changes.
  const Value& get(std::string_view key) const;
  const Value& operator[](std::string_view key) const { return get(key); }
  const Value& operator[](const char* key) const { return get(key); }
  const Value& operator[](const std::string& key) const { return get(key); }
  const Value& at(size_t index) const;
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  const Value& operator[](T index) const {
    return index < 0 ? nullValue() : at(static_cast<size_t>(index));
  }
  bool contains(std::string_view key) const;
  // Keys of a dictionary in order; empty otherwise.
  std::vector<std::string> keys() const;
  // Range-for over the items of an array (none for other kinds); iterate a
  // dictionary's entries with dictionaryItems().
  Array::const_iterator begin() const { return arrayItems().begin(); }
  Array::const_iterator end() const { return arrayItems().end(); }
  // Entries of an array or dictionary; 0 for other kinds.
  size_t count() const;
  bool empty() const { return count() == 0; }

  // Changes. On a null Value, set turns it into a new dictionary and append
  // into a new array. Setting a null value removes the key (the null object
  // is stored). On another kind they do nothing and answer false.
  bool set(std::string key, Value value);
  bool remove(std::string_view key);
  bool append(Value value);
  bool insert(size_t index, Value value);  // index <= count()
  bool removeAt(size_t index);
  // Removes every entry of an array or dictionary.
  void removeAll();

  // Deep copies (the containers are new, the leaves equal).
  Value copy() const;
  Value mutableCopy() const { return copy(); }

  // The original's description: "(null)" for null, "<null>" for the null
  // object, texts as they are at top level, numbers as stringValue(), data as
  // "<0a1b2c3d ...>" (hex in groups of four bytes), dates as
  // "2024-01-02 03:04:05 +0000", arrays "(\n    a,\n    b\n)", dictionaries
  // "{\n    key = value;\n}" with four spaces per level; texts inside
  // containers are quoted when they hold anything but letters, digits and _.$/
  std::string description() const;

  // Deep equality: numbers compare by value
  // across bool/integer/real (1 == 1.0 == true), other kinds must match.
  friend bool operator==(const Value& a, const Value& b);

  // The shared null returned by lookups.
  static const Value& nullValue();

 private:
  using Storage = std::variant<std::monostate, NullObject, bool, int64_t, double, std::string,
                               std::shared_ptr<const Bytes>, Date, std::shared_ptr<Array>,
                               std::shared_ptr<Dictionary>>;
  void describeInto(std::string& out, int level, bool nested) const;
  Storage v_;
};

inline size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline void Dictionary::reserve(size_t n) { entries_.reserve(n); }

// Writes v.description() (for logs and test failure messages).
std::ostream& operator<<(std::ostream& os, const Value& v);

// Lenient scanners of texts, shared with other readers of numbers.
int64_t scanInteger(std::string_view text);
double scanDouble(std::string_view text);
bool scanBool(std::string_view text);
// Shortest decimal text of a real that reads back to it; integral values in
// the integer range print without a fraction ("3", "-0" prints "0").
std::string formatReal(double d);

}  // namespace platform::foundation
