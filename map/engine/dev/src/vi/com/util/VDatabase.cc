/*
 * Wraps SQLite connections, prepared statements and the reading of rows. CVDatabase prepares SQL
 * into a CVStatement, whose parameters are bound before ExecUpdate or ExecQuery steps it;
 * ExecQuery attaches a CVResultSet, and Next then walks the rows. The result set holds just a
 * pointer to the statement, so two sets on one statement would move the same cursor.
 */
#include "map/engine/dev/src/vi/com/util/VDatabase.h"

#include <sqlite3.h>

#include <cstring>

namespace _kestu_vi {

namespace {

const unsigned short kEmptyUnits[1] = {0};
}  // namespace

CVDatabase::~CVDatabase() {
  if (m_pDB) sqlite3_close(m_pDB);
}

int CVDatabase::Open(const CVString& path) {
  if (m_pDB) return 0;
  const unsigned short* units = path.GetBuffer() ? path.GetBuffer() : kEmptyUnits;
  sqlite3* db = nullptr;
  int rc = sqlite3_open16(units, &db);
  if (rc != SQLITE_OK) {
    // A handle comes back even on failure; it holds nothing worth keeping.
    if (db) sqlite3_close(db);
    return rc;
  }
  m_pDB = db;
  return rc;
}

int CVDatabase::Close() {
  if (!m_pDB) return 1001;
  // Statements have to be finalised first: sqlite3_close answers SQLITE_BUSY while a prepared one
  // is left.
  int rc = sqlite3_close(m_pDB);
  m_pDB = nullptr;
  return rc;
}

bool CVDatabase::IsTableExist(const CVString& name) {
  if (!m_pDB) return false;
  // The name is bound as a value, so any text is looked up as it stands.
  CVStatement statement;
  if (CompileStatement(CVString("select [sql] from sqlite_master where [type] = 'table' and name = ?"), statement) !=
      SQLITE_OK)
    return false;
  if (statement.BindString(1, name) != SQLITE_OK) return false;
  // Declared after the statement so that it is destroyed first, as its destructor resets that
  // statement.
  CVResultSet result;
  // The set is attached only when a row was found; without a match GetCount sees no statement and
  // answers 0.
  statement.ExecQuery(result);
  return result.GetCount() > 0;
}

int CVDatabase::BeginTransaction() {
  if (!m_pDB) return 1001;
  int rc = sqlite3_exec(m_pDB, "begin transaction", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) m_bInTransaction = 1;
  return rc;
}

int CVDatabase::CommitTransaction() {
  if (!m_pDB) {
    m_bInTransaction = 0;
    return 1001;
  }
  int rc = sqlite3_exec(m_pDB, "commit transaction", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) m_bInTransaction = 0;
  return rc;
}

int CVDatabase::CompileStatement(const CVString& sql, CVStatement& statement) {
  if (sql.GetLength() == 0) return 0;
  if (!m_pDB) return 1001;
  // The prepare overwrites m_pStmt, so a held handle is finalised first, and its bindings go with
  // it.
  if (statement.m_pStmt) statement.Close();
  return sqlite3_prepare16_v2(m_pDB, sql.GetBuffer(), -1, &statement.m_pStmt, nullptr);
}

CVStatement::~CVStatement() {
  if (m_pStmt) sqlite3_finalize(m_pStmt);
}

int CVStatement::Close() {
  if (!m_pStmt) return 1002;
  int rc = sqlite3_finalize(m_pStmt);
  m_pStmt = nullptr;
  return rc;
}

int CVStatement::BindString(int index, const CVString& value) {
  if (!m_pStmt) return 1002;
  if (!value.GetBuffer()) return sqlite3_bind_null(m_pStmt, index);
  // SQLite wants the length in bytes, two for each UTF-16 unit.
  return sqlite3_bind_text16(m_pStmt, index, value.GetBuffer(), value.GetLength() * 2, SQLITE_TRANSIENT);
}

int CVStatement::BindBlob(int index, const void* bytes, int length) {
  if (!m_pStmt) return 1002;
  // Zero bytes at a non-null pointer bind an empty blob, which is not NULL.
  if (!bytes || length < 0) return sqlite3_bind_null(m_pStmt, index);
  return sqlite3_bind_blob(m_pStmt, index, bytes, length, SQLITE_TRANSIENT);
}

int CVStatement::ExecUpdate() {
  if (!m_pStmt) return 0;
  if (sqlite3_step(m_pStmt) != SQLITE_DONE) return 0;
  sqlite3_reset(m_pStmt);
  return 1;
}

int CVStatement::ExecQuery(CVResultSet& result) {
  // A step without a statement is SQLite's misuse.
  if (!m_pStmt) return SQLITE_MISUSE;
  int rc = sqlite3_step(m_pStmt);
  if (rc != SQLITE_ROW) return rc;
  // The probe used up the first row; without this reset the first Next would answer the second.
  // Bindings survive a reset.
  rc = sqlite3_reset(m_pStmt);
  result.m_pStatement = this;
  return rc;
}

CVResultSet::~CVResultSet() {
  if (m_pStatement && m_pStatement->m_pStmt) sqlite3_reset(m_pStatement->m_pStmt);
  m_pStatement = nullptr;
}

int CVResultSet::Next() {
  if (!m_pStatement || !m_pStatement->m_pStmt) return 0;
  int rc = sqlite3_step(m_pStatement->m_pStmt);
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) sqlite3_reset(m_pStatement->m_pStmt);
  return 0;
}

int CVResultSet::GetCount() {
  if (!m_pStatement || !m_pStatement->m_pStmt) return 0;
  // Counts from the cursor's position, so after one Next on three rows it finds two; call it
  // before reading rows.
  int count = 0;
  while (Next()) ++count;
  sqlite3_reset(m_pStatement->m_pStmt);
  return count;
}

int CVResultSet::GetIntValue(int column) {
  if (!m_pStatement || !m_pStatement->m_pStmt) return 0;
  // Columns count from 0, while bind indexes start at 1. Next must have answered 1 before a column
  // is read.
  return sqlite3_column_int(m_pStatement->m_pStmt, column);
}

void CVResultSet::GetStringValue(int column, CVString& out) {
  if (!m_pStatement || !m_pStatement->m_pStmt) return;
  const void* text = sqlite3_column_text16(m_pStatement->m_pStmt, column);
  // Asked for after the text, because fetching it may convert the value to UTF-16 and change its
  // size; 6 bytes make 3 units.
  int bytes = sqlite3_column_bytes16(m_pStatement->m_pStmt, column);
  if (!text) {
    out.Empty();
    return;
  }
  out = CVString(static_cast<const unsigned short*>(text), bytes / 2);
}

void CVResultSet::GetBytesValue(int column, void* buffer, int* length) {
  if (!m_pStatement || !m_pStatement->m_pStmt || !length) return;
  sqlite3_stmt* s = m_pStatement->m_pStmt;
  const void* blob = sqlite3_column_blob(s, column);
  int n = sqlite3_column_bytes(s, column);
  if (buffer && n <= *length && n > 0 && blob) std::memcpy(buffer, blob, static_cast<size_t>(n));
  *length = n;
}

}  // namespace _kestu_vi
