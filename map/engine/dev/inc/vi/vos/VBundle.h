// The engine's typed key/value bundle with its JSON text form.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VMapTempl.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

struct VJsonItem;

namespace _kestu_vi {

class CVBundle;
struct VJsonWriter;

// One owned value: kind 1 bool, 2 number (or a 64-bit handle), 3 string,
// 4 bundle, 5 numbers, 6 strings, 7 bundles. m_pData points to the payload:
// the value's own field for a bool, number or string, else an engine object
// or array of the kind's type that the value owns.
class CVBundleValue {
 public:
  enum { kBool = 1, kNumber = 2, kString = 3, kBundle = 4, kDoubleArray = 5, kStringArray = 6, kBundleArray = 7 };

  CVBundleValue() = default;
  virtual ~CVBundleValue();
  CVBundleValue(const CVBundleValue&) = delete;
  CVBundleValue& operator=(const CVBundleValue&) = delete;

  // A deep copy (null when memory runs out).
  CVBundleValue* Clone() const;
  // The value of a JSON item, or null when the item gives none.
  static CVBundleValue* FromJsonItem(const VJsonItem* item);
  // The JSON item of the value, or null when it gives none.
  VJsonItem* ToJsonItem() const;

  unsigned int m_nType = 0;
  // Payloads kept in the value itself (the bool beside the kind, so that
  // the value packs into 48 bytes).
  uint32_t m_uBool = 0;
  void* m_pData = nullptr;
  double m_dNumber = 0;
  CVString m_strText;
};

// String-keyed map of owned values (17 chains). Copies are
// deep. A missing key reads as 0, false or null; a key of another kind
// reads the same way. Threads may read one bundle at once (no read
// writes); a write needs the bundle to itself.
class CVBundle {
 public:
  CVBundle();
  CVBundle(const CVBundle& other);
  CVBundle& operator=(const CVBundle& other);
  virtual ~CVBundle();

  void Clear();
  void Remove(const CVString& key);

  bool ContainsKey(const CVString& key) const;
  // The kind 1 to 7, 0 when absent.
  int GetType(const CVString& key) const;
  // Appends every key in the map's order.
  void GetKeys(CVArray<CVString, CVString&>& keys) const;

  bool GetBool(const CVString& key) const;
  // The number truncated toward zero, saturated at the 32-bit limits.
  int GetInt(const CVString& key) const;
  float GetFloat(const CVString& key) const;
  double GetDouble(const CVString& key) const;
  uint64_t GetHandle(const CVString& key) const;
  // Values lent by the bundle: valid until the key changes or the bundle dies.
  // Reads change nothing, so threads may read one bundle at once.
  CVString* GetString(const CVString& key) const;
  CVBundle* GetBundle(const CVString& key) const;
  CVArray<double, double&>* GetDoubleArray(const CVString& key) const;
  CVArray<CVString, CVString&>* GetStringArray(const CVString& key) const;
  CVArray<CVBundle, CVBundle&>* GetBundleArray(const CVString& key) const;

  void SetBool(const CVString& key, bool value);
  void SetInt(const CVString& key, int value);
  void SetFloat(const CVString& key, float value);
  void SetDouble(const CVString& key, double value);
  void SetHandle(const CVString& key, uint64_t value);
  void SetString(const CVString& key, const CVString& value);
  // Takes the text of `value` without a copy.
  void SetString(const CVString& key, CVString&& value);
  // As SetString(key, CVString(text)): code-page-0 bytes, null as "".
  // Short texts keep their units in the bundle's own blocks.
  void SetString(const CVString& key, const char* text);
  void SetBundle(const CVString& key, const CVBundle& value);
  void SetDoubleArray(const CVString& key, const CVArray<double, double&>& value);
  void SetStringArray(const CVString& key, const CVArray<CVString, CVString&>& value);
  void SetBundleArray(const CVString& key, const CVArray<CVBundle, CVBundle&>& value);
  // As SetBundle and SetBundleArray, taking what `value` holds without a
  // copy; `value` is left empty.
  void TakeBundle(const CVString& key, CVBundle& value);
  void TakeBundleArray(const CVString& key, CVArray<CVBundle, CVBundle&>& value);
  // Exchanges the contents of the two bundles.
  void Swap(CVBundle& other);
  // Room for `count` more keys in one block (a bundle about to be filled).
  void Reserve(int count);

  // Fills the bundle from JSON text (through code page 0); 1 on success, 0
  // when the text does not parse or its root is no object.
  int InitWithString(const CVString& json);
  // Stores every child of an object item; 0 when the item is no object.
  int InitWithJsonItem(const VJsonItem* item);
  // The compact JSON text of the bundle (keys in the map's order).
  void SerializeToString(CVString& out) const;
  // The object item of the whole bundle (VJsonDelete it); null on failure.
  VJsonItem* ToJsonObject() const;

 private:
  // Entries (key text and value in one record) are taken from blocks owned
  // by the bundle; the first block also holds the 17 chain heads. Order:
  // chains ascending, newest key first within a chain. Blocks also keep the
  // units of short string values, made when the value is set and lent to
  // its CVString (CVString::kLent): nothing changes them on a read.
  struct Entry;
  struct Block;

  CVBundleValue* Find(const CVString& key, unsigned int kind) const;
  void Put(const CVString& key, CVBundleValue* value);
  void CopyFrom(const CVBundle& other);
  Entry* FindEntry(const unsigned short* key) const;
  // The entry of the key at the head of its chain, without a value (an old
  // value is destroyed); null for a null key or when memory runs out.
  Entry* Claim(const unsigned short* key);
  Entry* NewEntry();
  bool Grow(int count);
  // Room for a kept text of `units` units (its length word and zero
  // written), or null: then the value is a string of its own.
  unsigned short* KeepText(int units);
  // A kept text of `units` units cut to `kept`; the bytes behind go back
  // when it was the last one kept.
  void GiveBackText(unsigned short* text, int units, int kept);
  template <class Each>
  void ForEach(Each each) const;
  friend struct CVBundleTextWriter;
  friend struct CVBundleTextReader;

  Entry** m_pChains = nullptr;
  Entry* m_pFree = nullptr;
  Block* m_pBlocks = nullptr;
  int m_nCount = 0;
  int m_nTextLeft = 0;  // bytes of kept text still allowed
};

}  // namespace _kestu_vi
