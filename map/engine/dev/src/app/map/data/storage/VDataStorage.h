// The key/value store component: byte values under UTF-16 keys, on one
// SQLite table (folder + name + ".sdb") fronted by an optional memory cache,
// or on the block file cache (folder + name + ".idx"/".dat"). Made through
// the component registry as "kestu_base_datastorage_sqlite_engine" or
// "kestu_base_datastorage_file_engine". Every call is serialised by the
// store's own recursive lock, so a store may be shared between threads.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/storage/GridDataCache.h"

namespace _kestu_vi {
class CVDatabase;
}

namespace _kestu_framework {

#define KESTU_DATASTORAGE_SQLITE_ENGINE "kestu_base_datastorage_sqlite_engine"
#define KESTU_DATASTORAGE_FILE_ENGINE "kestu_base_datastorage_file_engine"
#define KESTU_DATASTORAGE_SQLITE_INSTANCE "kestu_base_datastorage_sqlite_0"

class IVDataStorageInterface : public IVInterface {
 public:
  virtual int Open(const CVString& folder, const CVString& name, const CVString& mode, int memoryEntries,
                   int fileEntries, int fileBytes) = 0;
  virtual int Close() = 0;
  virtual int Reopen() = 0;
  virtual int PutInt(const CVString& key, int value) = 0;
  virtual int PutUInt(const CVString& key, unsigned int value) = 0;
  virtual int PutString(const CVString& key, const CVString& value) = 0;
  virtual int PutShort(const CVString& key, short value) = 0;
  virtual int PutFloat(const CVString& key, float value) = 0;
  virtual int PutDouble(const CVString& key, double value) = 0;
  virtual int Put(const CVString& key, const void* data, int length) = 0;
  virtual int GetInt(const CVString& key, int& value) = 0;
  virtual int GetUInt(const CVString& key, unsigned int& value) = 0;
  virtual int GetString(const CVString& key, CVString& value) = 0;
  virtual int GetShort(const CVString& key, short& value) = 0;
  virtual int GetFloat(const CVString& key, float& value) = 0;
  virtual int GetDouble(const CVString& key, double& value) = 0;
  virtual int Get(const CVString& key, void** data, int* length) = 0;
  virtual int GetKeys(CVArray<CVString, CVString&>& keys) = 0;
  virtual int IsExist(const CVString& key) = 0;
  virtual int Remove(const CVString& key) = 0;
  virtual int Clear() = 0;
  virtual int Drop() = 0;
  virtual int GetSize() = 0;
  virtual int GetCount() = 0;
  virtual int GetKeysAsc(CVArray<CVString, CVString&>& keys, int start, int count) = 0;
  virtual int GetKeysDesc(CVArray<CVString, CVString&>& keys, int start, int count) = 0;
  virtual int CommitTransaction() = 0;
  virtual int Update(const CVString& key, const void* data, int length) = 0;
};

// Close or Reopen of a store under its owner's lock; 0 without a store.
int CloseStoreUnder(_kestu_vi::CVMutex& lock, IVDataStorageInterface* store);
int ReopenStoreUnder(_kestu_vi::CVMutex& lock, IVDataStorageInterface* store);

class CVDataStorage : public IVDataStorageInterface {
 public:
  CVDataStorage();
  ~CVDataStorage() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;

  // "file" or "sqlite": 1; anything else 0.
  int SetEngineType(const CVString& type);

  // 1 on success. Mode must be "fifo"; entry counts above 20480 fail, a
  // negative count means 20480 and negative bytes 0x7fffffff. With a
  // folder, a name and non-zero file limits the store keeps files (the
  // SQLite table then holds at most fileEntries rows and fileBytes bytes of
  // keys and values: the oldest rows go first); otherwise memory alone.
  int Open(const CVString& folder, const CVString& name, const CVString& mode, int memoryEntries, int fileEntries,
           int fileBytes) override;
  int Close() override;
  int Reopen() override;
  int PutInt(const CVString& key, int value) override;
  int PutUInt(const CVString& key, unsigned int value) override;
  int PutString(const CVString& key, const CVString& value) override;
  int PutShort(const CVString& key, short value) override;
  int PutFloat(const CVString& key, float value) override;
  int PutDouble(const CVString& key, double value) override;
  // Never replaces: a key stored again gets a further row (SQLite).
  int Put(const CVString& key, const void* data, int length) override;
  int GetInt(const CVString& key, int& value) override;
  int GetUInt(const CVString& key, unsigned int& value) override;
  int GetString(const CVString& key, CVString& value) override;
  int GetShort(const CVString& key, short& value) override;
  int GetFloat(const CVString& key, float& value) override;
  int GetDouble(const CVString& key, double& value) override;
  // A new buffer (CVMem::Deallocate it); of several rows of a key, the
  // newest.
  int Get(const CVString& key, void** data, int* length) override;
  int GetKeys(CVArray<CVString, CVString&>& keys) override;
  int IsExist(const CVString& key) override;
  int Remove(const CVString& key) override;
  int Clear() override;
  int Drop() override;
  int GetSize() override;
  int GetCount() override;
  int GetKeysAsc(CVArray<CVString, CVString&>& keys, int start, int count) override;
  int GetKeysDesc(CVArray<CVString, CVString&>& keys, int start, int count) override;
  int CommitTransaction() override;
  int Update(const CVString& key, const void* data, int length) override;

  // Keys of fewer than 32 units are kept; longer ones become the 16-unit
  // packed MD5 digest of their UTF-16 bytes. 0 for an empty key.
  static int NormalizeKey(const CVString& key, CVString& out);

 private:
  int IsSqlite() const;
  int Exec(const CVString& sql);
  int CreateTable();
  int DropTable();
  int KeyRows(const CVString& key, int& rows, int64_t& bytes);
  void LoadTotals();
  void EnforceLimits();
  int GetKeyPage(CVArray<CVString, CVString&>& keys, int start, int count, const char* order);
  int GetKeys(CVArray<CVString, CVString&>& keys, int start, int count, bool ascending);
  int GetTyped(const CVString& key, void* out, int size);

  CVComRefCount m_ref;
  CVString m_strPath;
  CGridDataCache* m_pFileCache = nullptr;
  CVString m_strTable;
  _kestu_vi::CVDatabase* m_pDatabase = nullptr;
  CGridDataCache* m_pMemCache = nullptr;
  unsigned int m_nPending = 0;
  CVString m_strEngine;
  CVString m_strFolder;
  CVString m_strName;
  CVString m_strMode;
  int m_nMemoryEntries = 0;
  int m_nFileEntries = 0;
  int m_nFileBytes = 0;
  // The limits in force (negative arguments resolved).
  int64_t m_nLimitEntries = 0;
  int64_t m_nLimitBytes = 0;
  // Rows and bytes (keys and values) of the table, for the limits.
  int64_t m_nRows = 0;
  int64_t m_nBytes = 0;
  _kestu_vi::CVMutex m_mutex;
};

// Registry factories of the two engines.
unsigned int CreateSqliteDataStorageInstance(const CVString& interfaceName, void** out);
unsigned int CreateFileDataStorageInstance(const CVString& interfaceName, void** out);

}  // namespace _kestu_framework
