// The engine's SQLite wrapper: a connection, a prepared statement and the
// reading of a statement's rows. Results are SQLite's codes (0 OK, 100 ROW,
// 101 DONE, others errors) unless stated; 1001 means no open connection and
// 1002 no prepared statement. One connection and its statements are used by
// one thread at a time.
#pragma once

#include "map/engine/dev/inc/vi/vos/VString.h"

struct sqlite3;
struct sqlite3_stmt;

namespace _kestu_vi {

class CVStatement;
class CVResultSet;

class CVDatabase {
 public:
  CVDatabase() = default;
  CVDatabase(const CVDatabase&) = delete;
  CVDatabase& operator=(const CVDatabase&) = delete;
  // Closes an open connection.
  virtual ~CVDatabase();

  // Opens (creating when missing) the database at the UTF-16 path for
  // reading and writing; 0 and no change when one is already open.
  int Open(const CVString& path);
  // 1001 without a connection; the handle is forgotten whatever the result.
  int Close();
  // Whether a table of that name exists. Only identifier names (letters,
  // digits and "_", not starting with a digit) are looked up; any other
  // name answers false.
  bool IsTableExist(const CVString& name);
  int BeginTransaction();
  // A failure clears m_bInTransaction.
  int CommitTransaction();
  // Prepares the UTF-16 SQL into the statement (replacing a held handle); an
  // empty text prepares nothing and answers 0; 1001 without a connection.
  int CompileStatement(const CVString& sql, CVStatement& statement);

  sqlite3* m_pDB = nullptr;
  int m_bInTransaction = 1;
};

class CVStatement {
 public:
  CVStatement() = default;
  CVStatement(const CVStatement&) = delete;
  CVStatement& operator=(const CVStatement&) = delete;
  // Finalises a held handle.
  virtual ~CVStatement();

  // 1002 without a handle.
  int Close();
  // Binds the text (copied); a string never given a text binds NULL.
  int BindString(int index, const CVString& value);
  // Binds the bytes (copied); null binds NULL.
  int BindBlob(int index, const void* bytes, int length);
  // One step: 1 when the statement ran to its end (it is then reset so that
  // it can run again), else 0.
  int ExecUpdate();
  // One step as a probe: without a row answers that step's code and leaves
  // the result set alone; with a row, resets the statement, attaches it to
  // the result set and answers the reset's code (0). Without a handle the
  // step fails as in SQLite: 21 (misuse).
  int ExecQuery(CVResultSet& result);

  sqlite3_stmt* m_pStmt = nullptr;
  void* m_pReserved = nullptr;
};

class CVResultSet {
 public:
  CVResultSet() = default;
  CVResultSet(const CVResultSet&) = delete;
  CVResultSet& operator=(const CVResultSet&) = delete;
  // Resets the attached statement (it stays prepared) and detaches it.
  virtual ~CVResultSet();

  // 1 on a row; at the end resets the statement and answers 0.
  int Next();
  // Counts the rows, then resets, so that Next reads the first row again.
  int GetCount();
  int GetIntValue(int column);
  // The column as UTF-16 text; out unchanged when empty.
  void GetStringValue(int column, CVString& out);
  // Copies the column's bytes when buffer is given and *length is at least
  // the column's size; *length becomes the column's size either way.
  void GetBytesValue(int column, void* buffer, int* length);

  CVStatement* m_pStatement = nullptr;  // not owned; must outlive the set
};

}  // namespace _kestu_vi
