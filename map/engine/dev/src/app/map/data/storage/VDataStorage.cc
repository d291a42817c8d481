/*
 * Stores byte values under text keys with one of two engines: "file" puts everything into a
 * CGridDataCache, "sqlite" uses a database table with an optional memory cache in front. The
 * engine has to be set before Open, which fails without one. Operations on a key take the
 * recursive mutex, normalise the key and then branch on the engine. For the table, m_nRows and
 * m_nBytes mirror its contents so that limits can be checked without a query, and m_nPending
 * counts writes not yet committed; code that changes the table has to keep all three in step.
 */
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"

#include <sqlite3.h>

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"
#include "map/engine/dev/src/vi/com/util/VDatabase.h"

namespace _kestu_framework {

using _kestu_vi::CVDatabase;
using _kestu_vi::CVFile;
using _kestu_vi::CVMem;
using _kestu_vi::CVMutexLock;
using _kestu_vi::CVResultSet;
using _kestu_vi::CVStatement;

namespace {

// The largest entry count Open accepts, and also the count that a negative argument stands for.
const int kMaxEntries = 20480;

// Table names go into SQL text: only identifiers are taken.
bool IsIdentifier(const CVString& s) {
  // SQL cannot bind a table name as a parameter, so the name is joined into the statement text.
  // Letters, digits and underscores leave no room for quotes, blanks or semicolons.
  int n = s.GetLength();
  if (n < 1 || n > 64) return false;
  for (int i = 0; i < n; ++i) {
    unsigned short c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    // A digit may not come first: "t1" passes, "1t" does not.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Steps a prepared statement for its rows (one step each).
struct Rows {
  // The result set keeps only a pointer, so the statement has to outlive this object.
  explicit Rows(CVStatement& s) { set.m_pStatement = &s; }
  int Next() { return set.Next(); }
  CVResultSet set;
};

}  // namespace

CVDataStorage::CVDataStorage() { m_mutex.Create(); }

CVDataStorage::~CVDataStorage() { Close(); }

unsigned int CVDataStorage::QueryInterface(const CVString& name, void** out) {
  if (!out) return VI_E_NOINTERFACE;
  // Either name is accepted whatever engine the object is set to; asking for one does not switch
  // the engine.
  if (name.Compare(KESTU_DATASTORAGE_SQLITE_ENGINE) != 0 && name.Compare(KESTU_DATASTORAGE_FILE_ENGINE) != 0)
    return VI_E_NOINTERFACE;
  AddRef();
  *out = this;
  return VI_S_OK;
}

int CVDataStorage::AddRef() { return VComAddRef(m_ref); }

int CVDataStorage::Release() { return VComRelease(this, m_ref); }

// Only records the name and converts nothing that is open. Open or Reopen has to follow; both
// begin with Close, which releases the parts of either engine.
int CVDataStorage::SetEngineType(const CVString& type) {
  if (type.Compare("file") != 0 && type.Compare("sqlite") != 0) return 0;
  CVMutexLock lock(m_mutex);
  m_strEngine = type;
  return 1;
}

int CVDataStorage::IsSqlite() const { return m_strEngine.Compare("sqlite") == 0; }

// Keys of 1 to 31 units pass unchanged, which is what an entry's key field can hold. Longer keys
// are replaced by their MD5 digest packed into 16 units, so the original text cannot be recovered
// and GetKeys returns the packed form. That form is itself short enough to pass unchanged, so it
// can be used to look the value up again.
int CVDataStorage::NormalizeKey(const CVString& key, CVString& out) {
  int n = key.GetLength();
  if (n < 1) return 0;
  if (n < 32) {
    out = key;
    return 1;
  }
  unsigned char* bytes = static_cast<unsigned char*>(CVMem::Allocate(static_cast<unsigned int>(n) * 2, __FILE__, __LINE__));
  if (!bytes) return 0;
  // The bytes are laid out low byte first by hand, so the digest does not depend on the machine's
  // byte order.
  for (int i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(key[i]);
    bytes[2 * i + 1] = static_cast<unsigned char>(key[i] >> 8);
  }
  char hex[33] = {};
  _kestu_vi::MD5().DigestHex(hex, bytes, static_cast<unsigned int>(n) * 2);
  CVMem::Deallocate(bytes);
  unsigned short packed[17] = {};
  // Two hex characters go into one unit, the first in the low byte: "a1" is 0x61 and 0x31 and
  // becomes 0x3161.
  for (int i = 0; i < 16; ++i)
    packed[i] = static_cast<unsigned short>(static_cast<unsigned char>(hex[2 * i]) + 256 * static_cast<unsigned char>(hex[2 * i + 1]));
  out = CVString(packed, 16);
  return 1;
}

int CVDataStorage::Exec(const CVString& sql) {
  if (!m_pDatabase) return 0;
  CVStatement st;
  // CompileStatement reports success as 0, the opposite of this class's own methods, where 0 is
  // failure.
  if (m_pDatabase->CompileStatement(sql, st) != 0) return 0;
  return st.ExecUpdate();
}

int CVDataStorage::CreateTable() {
  // SQLite applies this setting only if it comes before the first table is created. With the value
  // 1, pages freed by deletes are given back at commit and the file shrinks.
  if (!Exec(CVString("PRAGMA auto_vacuum = 1;"))) return 0;
  // AUTOINCREMENT does not reuse ids, so id order is insertion order; EnforceLimits, Get and the
  // key pages depend on that. The key column is not unique, so one key may have several rows.
  if (!Exec(CVString("CREATE TABLE ") + m_strTable + " ( id INTEGER PRIMARY KEY AUTOINCREMENT,key varchar(64), value blob )"))
    return 0;
  return Exec(CVString("CREATE INDEX ") + m_strTable + "_idx_key" + " ON " + m_strTable + "( key )");
}

int CVDataStorage::DropTable() {
  int dropped = Exec(CVString("DROP TABLE IF EXISTS ") + m_strTable);
  // SQLite drops a table's indexes along with the table, so this normally finds nothing, and its
  // result is not looked at.
  Exec(CVString("DROP INDEX IF EXISTS ") + m_strTable + "_idx_key");
  m_nPending = 0;
  m_pDatabase->CommitTransaction();
  m_nRows = 0;
  m_nBytes = 0;
  return dropped;
}

void CVDataStorage::LoadTotals() {
  m_nRows = 0;
  m_nBytes = 0;
  CVStatement st;
  // Counts a row as its value bytes plus two bytes per key unit, the same measure that Put adds:
  // 100 bytes under a 5-unit key count as 110. total() gives 0 for an empty table, where sum()
  // would give NULL.
  if (m_pDatabase->CompileStatement(
          CVString("SELECT count(*), total(length(value)) + 2 * total(length(key)) FROM ") + m_strTable, st) != 0)
    return;
  Rows rows(st);
  if (rows.Next()) {
    m_nRows = sqlite3_column_int64(st.m_pStmt, 0);
    m_nBytes = static_cast<int64_t>(sqlite3_column_double(st.m_pStmt, 1));
  }
}

// Rows and bytes stored under one key.
int CVDataStorage::KeyRows(const CVString& key, int& rows, int64_t& bytes) {
  // Has to run before the DELETE or UPDATE it serves, because afterwards the old sizes are gone.
  // The outputs are zeroed first, so a failed query leaves the totals unchanged by a delete.
  rows = 0;
  bytes = 0;
  CVStatement st;
  if (m_pDatabase->CompileStatement(
          CVString("SELECT count(*), total(length(value)) + 2 * total(length(key)) FROM ") + m_strTable + " WHERE key = ?",
          st) != 0)
    return 0;
  st.BindString(1, key);
  Rows r(st);
  if (!r.Next()) return 0;
  rows = sqlite3_column_int(st.m_pStmt, 0);
  bytes = static_cast<int64_t>(sqlite3_column_double(st.m_pStmt, 1));
  return 1;
}

// The table keeps at most fileEntries rows and fileBytes bytes: the oldest
// rows (lowest ids) go first.
void CVDataStorage::EnforceLimits() {
  // Works in batches of up to 64 rows. With a limit of 100 rows, 103 stored and the bytes within
  // bounds, three rows are read and everything up to the third id is deleted in one statement.
  while (m_nRows > m_nLimitEntries || m_nBytes > m_nLimitBytes) {
    CVStatement st;
    if (m_pDatabase->CompileStatement(
            CVString("SELECT id, length(value) + 2 * length(key) FROM ") + m_strTable + " order by id asc LIMIT 64", st) != 0)
      return;
    Rows r(st);
    int64_t lastId = -1;
    // The new totals are worked out on copies and taken over only after the DELETE has succeeded,
    // so a failed one leaves the members matching the table.
    int64_t rows = m_nRows, bytes = m_nBytes;
    while ((rows > m_nLimitEntries || bytes > m_nLimitBytes) && r.Next()) {
      lastId = sqlite3_column_int64(st.m_pStmt, 0);
      bytes -= sqlite3_column_int64(st.m_pStmt, 1);
      --rows;
    }
    // The result set is detached and the select closed first, so this cursor is no longer open on
    // the table when the DELETE runs.
    r.set.m_pStatement = nullptr;
    st.Close();
    // No row was read although the totals are over the limit; without this return the loop would
    // not end.
    if (lastId < 0) return;
    CVStatement del;
    if (m_pDatabase->CompileStatement(CVString("DELETE FROM ") + m_strTable + " WHERE id <= ?", del) != 0) return;
    sqlite3_bind_int64(del.m_pStmt, 1, lastId);
    if (!del.ExecUpdate()) return;
    // Counts statements, not rows: one DELETE adds one, however many rows it takes.
    ++m_nPending;
    m_nRows = rows;
    m_nBytes = bytes;
  }
}

int CVDataStorage::Open(const CVString& folder, const CVString& name, const CVString& mode, int memoryEntries,
                        int fileEntries, int fileBytes) {
  CVMutexLock lock(m_mutex);
  Close();
  // Saved before any check, so that Reopen can try the same arguments again after a failed Open.
  m_strFolder = folder;
  m_strName = name;
  m_strMode = mode;
  m_nMemoryEntries = memoryEntries;
  m_nFileEntries = fileEntries;
  m_nFileBytes = fileBytes;
  if (mode.Compare("fifo") != 0 || m_strEngine.IsEmpty()) return 0;
  // Too large a count is refused, not cut down: 20481 fails, while -1 is accepted and means 20480.
  if (memoryEntries > kMaxEntries || fileEntries > kMaxEntries) return 0;
  int memory = memoryEntries < 0 ? kMaxEntries : memoryEntries;
  int entries = fileEntries < 0 ? kMaxEntries : fileEntries;
  int bytes = fileBytes < 0 ? 0x7fffffff : fileBytes;
  // A zero limit or a missing folder or name turns the disk part off. The store then lives in
  // memory only, and with no memory entries either there is nothing to open.
  bool files = !folder.IsEmpty() && !name.IsEmpty() && entries != 0 && bytes != 0;
  if (!files && memory == 0) return 0;
  if (files && !CVFile::IsDirExist(folder) && !CVFile::CreateDirectory(folder)) return 0;
  CVString empty;
  if (IsSqlite()) {
    if (files && !IsIdentifier(name)) return 0;
    if (memory >= 1) {
      m_pMemCache = new (std::nothrow) CGridDataCache();
      // Empty paths and zero file limits: under SQLite this cache is used for memory alone, and
      // the table takes the place of the file pair.
      if (!m_pMemCache || !m_pMemCache->Init(empty, empty, memory, 0, 0)) {
        Close();
        return 0;
      }
    }
    if (files) {
      // Folder and name are joined as they are, so the folder has to end with its separator: "a/"
      // and "tiles" give "a/tiles.sdb".
      m_strPath = folder + name + ".sdb";
      m_strTable = name;
      m_pDatabase = new (std::nothrow) CVDatabase();
      if (!m_pDatabase || m_pDatabase->Open(m_strPath) != 0) {
        Close();
        return 0;
      }
      if (!m_pDatabase->IsTableExist(m_strTable) && !CreateTable()) {
        Close();
        return 0;
      }
      // Totals of an existing table are only read here. If it is over the limits, rows are removed
      // at the next successful Put or Update.
      LoadTotals();
      m_pDatabase->BeginTransaction();
    }
  } else {
    m_pFileCache = new (std::nothrow) CGridDataCache();
    int ok = 0;
    if (m_pFileCache) {
      if (files) {
        m_strPath = folder + name;
        ok = m_pFileCache->Init(m_strPath + ".idx", m_strPath + ".dat", memory, entries, bytes);
      } else {
        ok = m_pFileCache->Init(empty, empty, memory, 0, 0);
      }
    }
    if (!ok) {
      Close();
      return 0;
    }
  }
  // Restore the caller's arguments for Reopen.
  m_nFileEntries = fileEntries;
  m_nFileBytes = fileBytes;
  // Put and EnforceLimits use these resolved values. For an argument of -1, Reopen gets the -1
  // back, while the limits hold 20480 entries and 0x7fffffff bytes.
  m_nLimitEntries = entries;
  m_nLimitBytes = bytes;
  return 1;
}

// Takes the caller's lock first and the store's own mutex inside Close. Code that needs both has
// to keep this order, or two threads could block each other. A null store gives 0.
int CloseStoreUnder(_kestu_vi::CVMutex& lock, IVDataStorageInterface* store) {
  CVMutexLock guard(lock);
  return store ? store->Close() : 0;
}

int ReopenStoreUnder(_kestu_vi::CVMutex& lock, IVDataStorageInterface* store) {
  CVMutexLock guard(lock);
  return store ? store->Reopen() : 0;
}

// Can be called repeatedly and on a half-opened store: each part is handled only if present, and
// its pointer is then cleared. The failure paths in Open and the destructor rely on that.
int CVDataStorage::Close() {
  CVMutexLock lock(m_mutex);
  if (m_pFileCache) {
    m_pFileCache->Release();
    delete m_pFileCache;
    m_pFileCache = nullptr;
  }
  if (m_pDatabase) {
    // SQLite rolls back an open transaction when the connection closes, so pending writes have to
    // be committed first.
    if (m_nPending != 0) {
      m_nPending = 0;
      m_pDatabase->CommitTransaction();
    }
    m_pDatabase->Close();
    delete m_pDatabase;
    m_pDatabase = nullptr;
  }
  if (m_pMemCache) {
    m_pMemCache->Release();
    delete m_pMemCache;
    m_pMemCache = nullptr;
  }
  m_strPath.Empty();
  m_strTable.Empty();
  m_nPending = 0;
  m_nRows = m_nBytes = 0;
  return 1;
}

int CVDataStorage::Reopen() {
  CVMutexLock lock(m_mutex);
  // Open assigns to these very members, so it is given copies and its reference parameters do not
  // alias the fields being overwritten.
  CVString folder = m_strFolder, name = m_strName, mode = m_strMode;
  return Open(folder, name, mode, m_nMemoryEntries, m_nFileEntries, m_nFileBytes);
}

// Numbers are stored as their raw bytes in the machine's byte order, without a type mark, so the
// reader has to ask for the type that was written.
int CVDataStorage::PutInt(const CVString& key, int value) { return Put(key, &value, 4); }
int CVDataStorage::PutUInt(const CVString& key, unsigned int value) { return Put(key, &value, 4); }
int CVDataStorage::PutShort(const CVString& key, short value) { return Put(key, &value, 2); }
int CVDataStorage::PutFloat(const CVString& key, float value) { return Put(key, &value, 4); }
int CVDataStorage::PutDouble(const CVString& key, double value) { return Put(key, &value, 8); }
int CVDataStorage::PutString(const CVString& key, const CVString& value) {
  // Two bytes a unit, without a terminator. An empty string has length 0, which Put refuses.
  return Put(key, value.GetBuffer(), value.GetLength() * 2);
}

int CVDataStorage::GetTyped(const CVString& key, void* out, int size) {
  void* data = nullptr;
  int length = 0;
  if (!Get(key, &data, &length)) return 0;
  // A longer value is accepted and only its first `size` bytes are used; a shorter one fails and
  // leaves `out` untouched. So GetInt on a stored short returns 0.
  int ok = length >= size && data;
  if (ok) std::memcpy(out, data, static_cast<size_t>(size));
  CVMem::Deallocate(data);
  return ok ? 1 : 0;
}

int CVDataStorage::GetInt(const CVString& key, int& value) { return GetTyped(key, &value, 4); }
int CVDataStorage::GetUInt(const CVString& key, unsigned int& value) { return GetTyped(key, &value, 4); }
int CVDataStorage::GetShort(const CVString& key, short& value) { return GetTyped(key, &value, 2); }
int CVDataStorage::GetFloat(const CVString& key, float& value) { return GetTyped(key, &value, 4); }
int CVDataStorage::GetDouble(const CVString& key, double& value) { return GetTyped(key, &value, 8); }

int CVDataStorage::GetString(const CVString& key, CVString& value) {
  void* data = nullptr;
  int length = 0;
  if (!Get(key, &data, &length)) return 0;
  if (!data || length < 1) {
    CVMem::Deallocate(data);
    return 0;
  }
  // An odd length is rounded up: 5 bytes make 3 units, and the last one has only its low byte
  // filled, without reading past the buffer.
  int units = (length + 1) / 2;
  auto* text = static_cast<unsigned short*>(CVMem::Allocate(static_cast<unsigned int>(units) * 2, __FILE__, __LINE__));
  if (!text) {
    CVMem::Deallocate(data);
    return 0;
  }
  const auto* b = static_cast<const unsigned char*>(data);
  for (int i = 0; i < units; ++i)
    text[i] = static_cast<unsigned short>(b[2 * i] | (2 * i + 1 < length ? b[2 * i + 1] << 8 : 0));
  value = CVString(text, units);
  CVMem::Deallocate(text);
  CVMem::Deallocate(data);
  return 1;
}

int CVDataStorage::Put(const CVString& rawKey, const void* data, int length) {
  CVMutexLock lock(m_mutex);
  CVString key;
  if (!NormalizeKey(rawKey, key) || !data || length < 1) return 0;
  if (!IsSqlite()) return m_pFileCache ? m_pFileCache->Put(key, data, length, 1) : 0;
  // The memory cache and the table are tried independently, and the call succeeds if either of
  // them took the value.
  int memory = m_pMemCache ? m_pMemCache->Put(key, data, length, 0) : 0;
  int inserted = 0;
  int64_t bytes = static_cast<int64_t>(length) + 2 * key.GetLength();
  // A value larger than the whole table may hold is kept in memory only.
  if (m_pDatabase && bytes <= m_nLimitBytes) {
    CVStatement st;
    // A plain insert: a row already stored under the key stays, and the new one gets a higher id.
    if (m_pDatabase->CompileStatement(CVString("INSERT INTO ") + m_strTable + " ( key, value )" + "VALUES( ?, ? )", st) == 0) {
      st.BindString(1, key);
      st.BindBlob(2, data, length);
      inserted = st.ExecUpdate();
    }
    if (inserted) {
      ++m_nPending;
      ++m_nRows;
      m_nBytes += bytes;
      // The insert is closed before rows are evicted. The new row has the highest id and is
      // therefore the last in line.
      st.Close();
      EnforceLimits();
    }
  }
  return inserted || memory ? 1 : 0;
}

int CVDataStorage::Get(const CVString& rawKey, void** data, int* length) {
  CVMutexLock lock(m_mutex);
  CVString key;
  // Outputs are cleared before the checks, so a caller sees null and 0 on every failure. On
  // success the caller owns the buffer and frees it with CVMem::Deallocate.
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (!data || !length || !NormalizeKey(rawKey, key)) return 0;
  if (!IsSqlite()) {
    if (!m_pFileCache) return 0;
    *data = m_pFileCache->Get(key, length);
    return *data ? 1 : 0;
  }
  // A value found in the table further down is not copied into the memory cache, which is filled
  // by Put alone.
  if (m_pMemCache) {
    *data = m_pMemCache->Get(key, length);
    if (*data) return 1;
  }
  if (!m_pDatabase) return 0;
  CVStatement st;
  // With several rows under one key, the highest id is the latest insert.
  if (m_pDatabase->CompileStatement(CVString("SELECT value FROM ") + m_strTable + " WHERE key = ? order by id desc LIMIT 1", st) != 0)
    return 0;
  st.BindString(1, key);
  int found = 0;
  {
    Rows r(st);
    if (r.Next()) {
      int n = 0;
      // The first call, with no buffer, asks for the size; the second copies the bytes. A value of
      // size 0 counts as not found.
      r.set.GetBytesValue(0, nullptr, &n);
      if (n > 0) {
        void* buffer = CVMem::Allocate(static_cast<unsigned int>(n), __FILE__, __LINE__);
        if (buffer) {
          r.set.GetBytesValue(0, buffer, &n);
          *data = buffer;
          *length = n;
          found = 1;
        }
      }
    }
  }
  // Commits are batched: once 41 writes are pending, the next read that finds its value in the
  // table commits them. Put does not commit by itself, so a run of writes without such a read
  // stays pending until CommitTransaction, Close, Clear or Drop.
  if (found && m_nPending > 40) {
    m_nPending = 0;
    st.Close();
    m_pDatabase->CommitTransaction();
  }
  return found;
}

int CVDataStorage::IsExist(const CVString& rawKey) {
  CVMutexLock lock(m_mutex);
  CVString key;
  if (!NormalizeKey(rawKey, key)) return 0;
  if (!IsSqlite()) return m_pFileCache ? m_pFileCache->IsExist(key) : 0;
  if (m_pMemCache && m_pMemCache->IsExist(key)) return 1;
  if (!m_pDatabase) return 0;
  CVStatement st;
  if (m_pDatabase->CompileStatement(CVString("SELECT id FROM ") + m_strTable + " WHERE key = ? LIMIT 1", st) != 0) return 0;
  st.BindString(1, key);
  Rows r(st);
  return r.Next() ? 1 : 0;
}

int CVDataStorage::Remove(const CVString& rawKey) {
  CVMutexLock lock(m_mutex);
  CVString key;
  // IsExist gets the raw key because it normalises by itself, and the recursive mutex allows the
  // nested call. For the file engine its success also proves that m_pFileCache is set, which the
  // next branch relies on.
  if (!NormalizeKey(rawKey, key) || !IsExist(rawKey)) return 0;
  if (!IsSqlite()) {
    m_pFileCache->Remove(key, 1);
    return 1;
  }
  if (m_pMemCache) m_pMemCache->Remove(key, 0);
  int deleted = 0;
  if (m_pDatabase) {
    int rows = 0;
    int64_t bytes = 0;
    KeyRows(key, rows, bytes);
    CVStatement st;
    if (m_pDatabase->CompileStatement(CVString("DELETE FROM ") + m_strTable + " WHERE key = ?", st) == 0) {
      st.BindString(1, key);
      deleted = st.ExecUpdate();
    }
    if (deleted) {
      ++m_nPending;
      // The DELETE takes every row under the key, so the totals fall by all the rows KeyRows
      // counted.
      m_nRows -= rows;
      m_nBytes -= bytes;
    }
  }
  return deleted || m_pMemCache ? 1 : 0;
}

int CVDataStorage::Update(const CVString& rawKey, const void* data, int length) {
  CVMutexLock lock(m_mutex);
  CVString key;
  if (!NormalizeKey(rawKey, key)) return 0;
  if (!IsSqlite()) {
    if (!m_pFileCache) return 0;
    // The cache does not replace a held value, so the old one has to go first. An absent key is
    // simply stored.
    m_pFileCache->Remove(key, 1);
    return Put(rawKey, data, length);
  }
  if (!m_pDatabase || !data || length < 1) return 0;
  int rows = 0;
  int64_t before = 0;
  KeyRows(key, rows, before);
  CVStatement st;
  int updated = 0;
  if (m_pDatabase->CompileStatement(CVString("UPDATE ") + m_strTable + " SET value = ? WHERE key = ?", st) == 0) {
    st.BindBlob(1, data, length);
    st.BindString(2, key);
    updated = st.ExecUpdate();
  }
  if (!updated) return 0;
  ++m_nPending;
  // Every row under the key now holds the new value. Two rows that counted 220 bytes together,
  // updated to 50 bytes under a 5-unit key, change the total by 2 * 60 - 220 = -100.
  m_nBytes += static_cast<int64_t>(rows) * (length + 2 * key.GetLength()) - before;
  // The copy in memory is dropped, not rewritten, so the next Get reads the new value from the
  // table.
  if (m_pMemCache) m_pMemCache->Remove(key, 0);
  st.Close();
  EnforceLimits();
  return 1;
}

int CVDataStorage::GetKeys(CVArray<CVString, CVString&>& keys) {
  CVMutexLock lock(m_mutex);
  if (keys.GetSize() != 0) return 0;
  if (!IsSqlite()) return m_pFileCache ? m_pFileCache->GetKeys(keys) : 0;
  int fromTable = 0;
  if (m_pDatabase) {
    CVStatement st;
    if (m_pDatabase->CompileStatement(CVString("SELECT key FROM ") + m_strTable, st) == 0) {
      Rows r(st);
      while (r.Next()) {
        CVString k;
        r.set.GetStringValue(0, k);
        keys.Add(k);
        fromTable = 1;
      }
    }
  }
  int fromMemory = 0;
  if (m_pMemCache) {
    CVArray<CVString, CVString&> memory;
    if (m_pMemCache->GetKeys(memory)) {
      // Fixed before the loop appends anything, so memory keys are compared only with the keys
      // that came from the table.
      int tableCount = keys.GetSize();
      for (int i = 0; i < memory.GetSize(); ++i) {
        bool seen = false;
        for (int j = 0; j < tableCount && !seen; ++j) seen = keys[j] == memory[i];
        if (!seen) keys.Add(memory[i]);
        fromMemory = 1;
      }
    }
  }
  return fromTable || fromMemory ? 1 : 0;
}

// `order` goes into the SQL text as it is and has to be "asc" or "desc". The caller holds the
// mutex. Returns how many keys were added, so a count of 20 from start 40 gives up to 20 keys
// after skipping 40 rows.
int CVDataStorage::GetKeyPage(CVArray<CVString, CVString&>& keys, int start, int count, const char* order) {
  if (!m_pDatabase) return 0;
  CVString full = CVString("SELECT key FROM ") + m_strTable + " order by id " + order;
  CVString tail;
  tail.Format(" LIMIT %d OFFSET %d ", count, start);
  full += tail;
  CVStatement st;
  if (m_pDatabase->CompileStatement(full, st) != 0) return 0;
  Rows r(st);
  int n = 0;
  while (r.Next()) {
    CVString k;
    r.set.GetStringValue(0, k);
    keys.Add(k);
    ++n;
  }
  return n;
}

// SQLite: a page of rows by id. File engine: of the cache's keys (most
// recently used first), Desc from `start` on, Asc from the other end.
int CVDataStorage::GetKeys(CVArray<CVString, CVString&>& keys, int start, int count, bool ascending) {
  CVMutexLock lock(m_mutex);
  if (IsSqlite()) return GetKeyPage(keys, start, count, ascending ? "asc" : "desc");
  if (!m_pFileCache) return 0;
  CVArray<CVString, CVString&> all;
  m_pFileCache->GetKeys(all);
  int total = all.GetSize();
  if (start < 0 || start >= total) return 0;
  // With 10 keys, start 2 and count 3, descending takes positions 2, 3 and 4, and ascending takes
  // 7, 6 and 5.
  for (int n = 0; n < count && start + n < total; ++n) keys.Add(all[ascending ? total - start - 1 - n : start + n]);
  return keys.GetSize();
}

int CVDataStorage::GetKeysAsc(CVArray<CVString, CVString&>& keys, int start, int count) {
  return GetKeys(keys, start, count, true);
}

int CVDataStorage::GetKeysDesc(CVArray<CVString, CVString&>& keys, int start, int count) {
  return GetKeys(keys, start, count, false);
}

int CVDataStorage::GetCount() {
  CVMutexLock lock(m_mutex);
  if (!IsSqlite()) {
    if (!m_pFileCache) return 0;
    CVArray<CVString, CVString&> all;
    m_pFileCache->GetKeys(all);
    return all.GetSize();
  }
  if (!m_pDatabase) return 0;
  CVStatement st;
  // Counts table rows, so a key with two rows counts twice and keys held only in memory are not
  // included.
  if (m_pDatabase->CompileStatement(CVString("SELECT count(*) FROM ") + m_strTable, st) != 0) return 0;
  Rows r(st);
  return r.Next() ? r.set.GetIntValue(0) : 0;
}

int CVDataStorage::GetSize() {
  CVMutexLock lock(m_mutex);
  if (!IsSqlite()) return m_pFileCache ? static_cast<int>(m_pFileCache->GetDataSize()) : 0;
  if (!m_pDatabase) return 0;
  // This is the size of the whole database file, index and page overhead included, and so differs
  // from m_nBytes, which counts only keys and values.
  CVFile f;
  if (!f.Open(m_strPath, CVFile::modeRead)) return 0;
  return static_cast<int>(f.GetLength());
}

int CVDataStorage::Clear() {
  CVMutexLock lock(m_mutex);
  if (!IsSqlite()) return m_pFileCache ? m_pFileCache->Clear() : 0;
  int cleared = 0;
  if (m_pMemCache) cleared = m_pMemCache->Clear();
  if (!m_pDatabase) return cleared;
  int dropped = DropTable();
  // The table is dropped and made again, not emptied row by row. If it cannot be made, the store
  // is closed, since later statements would have no table to work on.
  if (!CreateTable()) {
    Close();
    return 0;
  }
  m_pDatabase->BeginTransaction();
  return dropped || cleared ? 1 : 0;
}

int CVDataStorage::Drop() {
  CVMutexLock lock(m_mutex);
  if (!IsSqlite()) {
    // Copied because Close empties m_strPath. Close has to come first so that the cache has let go
    // of both files before they are removed. An empty path means there is no file pair.
    CVString path = m_strPath;
    Close();
    if (path.IsEmpty()) return 0;
    int a = CVFile::Remove(path + ".idx");
    int b = CVFile::Remove(path + ".dat");
    return a && b ? 1 : 0;
  }
  int cleared = 0;
  if (m_pMemCache) cleared = m_pMemCache->Clear();
  // Only the table goes; the database file and its connection stay. Clear or Reopen creates the
  // table again.
  int dropped = m_pDatabase ? DropTable() : 0;
  return cleared || dropped ? 1 : 0;
}

int CVDataStorage::CommitTransaction() {
  CVMutexLock lock(m_mutex);
  // The file engine has no database and therefore gets 0 here.
  if (!m_pDatabase) return 0;
  m_nPending = 0;
  m_pDatabase->CommitTransaction();
  return 1;
}

namespace {

// The factory's `engine` text decides how the object stores its values; interfaceName is only
// checked against the two accepted names.
unsigned int CreateStorage(const CVString& interfaceName, const char* engine, void** out) {
  if (!out) return VI_E_NOINTERFACE;
  if (interfaceName.Compare(KESTU_DATASTORAGE_SQLITE_ENGINE) != 0 && interfaceName.Compare(KESTU_DATASTORAGE_FILE_ENGINE) != 0)
    return VI_E_NOINTERFACE;
  CVDataStorage* store = VNEW(CVDataStorage);
  if (!store) return VI_E_NOINTERFACE;
  store->SetEngineType(CVString(engine));
  // The reference added by QueryInterface is the one handed to the caller. If it fails, nobody
  // holds the object and it is deleted directly.
  unsigned int r = store->QueryInterface(interfaceName, out);
  if (r != 0) {
    _kestu_vi::VDelete(store);
    *out = nullptr;
  }
  return r;
}

}  // namespace

unsigned int CreateSqliteDataStorageInstance(const CVString& interfaceName, void** out) {
  return CreateStorage(interfaceName, "sqlite", out);
}

unsigned int CreateFileDataStorageInstance(const CVString& interfaceName, void** out) {
  return CreateStorage(interfaceName, "file", out);
}

}  // namespace _kestu_framework
