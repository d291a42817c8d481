/*
 * Keeps typed objects in an SQLite file, one table per entity and one column per attribute.
 * openStore checks the file against the model, migrates it and hands the connection to a context.
 * The context gives out objects by insert or fetch, collects unsaved work in its inserted, updated
 * and deleted sets, and writes them in one transaction at save or drops them at rollback. A row id
 * of 0 marks an object that has no row yet. A weak registry of entity and row id makes fetches of
 * one row share one live object.
 */
#include "platform/coredata/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/foundation/files.h"
#include "platform/foundation/thread_check.h"

namespace platform::coredata {

using platform::foundation::Date;
using platform::foundation::FileManager;

namespace {

// An SQL identifier; model names are checked in debug builds, and quotes are
// doubled all the same.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// checkSchema compares these spellings with the declared column types, and prepareSchema writes
// them. Changing one makes existing stores fail the check.
const char* sqlType(AttributeType t) {
  switch (t) {
    case AttributeType::Integer32: return "INTEGER";
    case AttributeType::String: return "TEXT";
    case AttributeType::Date: return "REAL";
  }
  return "";
}

bool exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before sqlite3_free releases it; freeing null
    // does nothing.
    if (error) *error = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

void bindValue(sqlite3_stmt* st, int index, const Value& v, AttributeType type) {
  // Coercing again here means the bound type fits the column whatever the caller passes, and what
  // cannot be converted to a date is stored as NULL.
  Value c = coerceValue(v, type);
  if (c.isNull()) {
    sqlite3_bind_null(st, index);
  } else if (type == AttributeType::Integer32) {
    sqlite3_bind_int64(st, index, c.integerValue());
  } else if (type == AttributeType::String) {
    const std::string& s = c.string();
    // SQLITE_TRANSIENT makes SQLite take its own copy; the text belongs to a local value that is
    // gone before the statement is stepped.
    sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_double(st, index, c.dateValue().epochSeconds);
  }
}

Value columnValue(sqlite3_stmt* st, int col, AttributeType type) {
  if (sqlite3_column_type(st, col) == SQLITE_NULL) return Value();
  switch (type) {
    case AttributeType::Integer32: return Value(static_cast<int32_t>(sqlite3_column_int64(st, col)));
    case AttributeType::String: {
      // The text is fetched before its byte count, since fetching may convert the column and
      // change the count. The count, not a terminating zero, sets the length, so text with
      // embedded zeros comes back whole.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      return Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, col))));
    }
    case AttributeType::Date: return Value::date(sqlite3_column_double(st, col));
  }
  return Value();
}

// Orders two stored values of one attribute; nulls first, as SQLite does.
int compareValues(const Value& a, const Value& b, AttributeType type) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  switch (type) {
    case AttributeType::Integer32: {
      auto x = a.integerValue(), y = b.integerValue();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Compares byte by byte, as SQLite's default collation does, so that the in-memory sort of a
    // fetch agrees with its ORDER BY.
    case AttributeType::String: return a.string().compare(b.string()) < 0 ? -1 : (a.string() == b.string() ? 0 : 1);
    case AttributeType::Date: {
      double x = a.dateValue().epochSeconds, y = b.dateValue().epochSeconds;
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  }
  return 0;
}

[[maybe_unused]] bool validName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// "" when the open database fits (or can be migrated to) the model; else why not.
std::string checkSchema(sqlite3* db, const ManagedObjectModel& model) {
  // Reading the schema also detects a file that is not a database.
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite3_errmsg(db);
  std::set<std::string> tables;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  // Copied into a string before the finalize, because a later SQLite call may overwrite the
  // message.
  std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (!err.empty()) return err;
  // A new or empty file has no tables yet and fits; prepareSchema fills it.
  if (tables.empty()) return "";
  if (!tables.count("Z_METADATA")) return "not a store of this application (no Z_METADATA table)";
  std::string storedModel;
  if (sqlite3_prepare_v2(db, "SELECT value FROM Z_METADATA WHERE key='model'", -1, &st, nullptr) == SQLITE_OK) {
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      storedModel = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  // Without a model row the stored name stays empty, so such a file is refused here too unless the
  // model itself has no name.
  if (storedModel != model.name()) return "store of model \"" + storedModel + "\", expected \"" + model.name() + "\"";
  for (const auto& entity : model.entities()) {
    if (!tables.count(entity.name)) continue;  // added by migration
    std::map<std::string, std::string> columns;
    std::string sql = "PRAGMA table_info(" + quoted(entity.name) + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // In table_info, column 1 is the name and column 2 the declared type.
      columns[reinterpret_cast<const char*>(sqlite3_column_text(st, 1))] =
          reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    }
    sqlite3_finalize(st);
    // The lookup creates an empty entry when the column is missing, so a missing key and one of
    // another type fail the same test.
    if (columns["Z_PK"] != "INTEGER") return "table " + entity.name + " has no Z_PK key";
    for (const auto& a : entity.attributes) {
      auto it = columns.find(a.name);
      // A missing column is fine, as prepareSchema adds it. One with another type is refused,
      // because the migration only adds columns and never converts them.
      if (it != columns.end() && it->second != sqlType(a.type))
        return "attribute " + entity.name + "." + a.name + " is " + it->second + ", expected " + sqlType(a.type);
    }
  }
  return "";
}

// Creates missing tables, columns and indexes.
bool prepareSchema(sqlite3* db, const ManagedObjectModel& model, std::string* error) {
  // SQLite's schema changes are transactional, so a failure halfway leaves the file as it was and
  // not partly migrated.
  if (!exec(db, "BEGIN", error)) return false;
  bool ok = exec(db, "CREATE TABLE IF NOT EXISTS Z_METADATA (key TEXT PRIMARY KEY, value TEXT)", error);
  if (ok) {
    sqlite3_stmt* st = nullptr;
    ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES ('model', ?)", -1, &st,
                            nullptr) == SQLITE_OK;
    if (ok) {
      sqlite3_bind_text(st, 1, model.name().c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(st) == SQLITE_DONE;
    }
    if (!ok && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
  }
  for (const auto& entity : model.entities()) {
    if (!ok) break;
    // Z_PK never leaves the store, and deleted objects leave the context at
    // save: a plain rowid key, without the extra sqlite_sequence write of
    // AUTOINCREMENT on every insert. Tables made that way before keep it.
    ok = exec(db, "CREATE TABLE IF NOT EXISTS " + quoted(entity.name) + " (Z_PK INTEGER PRIMARY KEY)", error);
    // Read after the CREATE, so one path serves both cases: a new table has only Z_PK and gets
    // each attribute added below, an older one gets just those it lacks. Rows already there read
    // NULL in an added column.
    std::set<std::string> columns;
    if (ok) {
      sqlite3_stmt* st = nullptr;
      std::string sql = "PRAGMA table_info(" + quoted(entity.name) + ")";
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      }
      sqlite3_finalize(st);
    }
    for (const auto& a : entity.attributes) {
      if (!ok) break;
      if (!columns.count(a.name))
        ok = exec(db, "ALTER TABLE " + quoted(entity.name) + " ADD COLUMN " + quoted(a.name) + " " + sqlType(a.type),
                  error);
      // Indexes are only ever added; clearing the flag in the model leaves an existing index in
      // place.
      if (ok && a.indexed)
        ok = exec(db, "CREATE INDEX IF NOT EXISTS " + quoted("Z_" + entity.name + "_" + a.name) + " ON " +
                          quoted(entity.name) + " (" + quoted(a.name) + ")",
                  error);
    }
  }
  if (!ok) {
    exec(db, "ROLLBACK", nullptr);
    return false;
  }
  return exec(db, "COMMIT", error);
}

sqlite3* openDatabase(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed
    // after it is read; closing null does nothing.
    if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return nullptr;
  }
  // When another connection holds a lock, calls wait up to 2000 ms before they report the database
  // as busy.
  sqlite3_busy_timeout(db, 2000);
  return db;
}

// Moves the store and its journal files aside; answers the new path of the store.
std::string moveAside(const std::string& path) {
  // Takes the first free number. A store "a.db" becomes "a.db.broken-1" and its "a.db-wal" becomes
  // "a.db.broken-1-wal": SQLite finds the journal by the store's name plus suffix, so the set can
  // still be opened together. An empty answer means the store was not moved. The connection must
  // be closed before.
  for (int n = 1; n < 10000; ++n) {
    std::string target = path + ".broken-" + std::to_string(n);
    if (FileManager::fileExists(target)) continue;
    if (!FileManager::moveItem(path, target)) return "";
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      if (FileManager::fileExists(path + suffix)) FileManager::moveItem(path + suffix, target + suffix);
    }
    return target;
  }
  return "";
}

}  // namespace

// The common conversion to an attribute's type, shared by setters, binding and fetch conditions,
// so that all three compare like with like: a number in a condition on a string attribute becomes
// its text first. For a date, a number counts as epoch seconds, and anything else that is not a
// date becomes null.
Value coerceValue(const Value& value, AttributeType type) {
  if (value.isNullOrNullObject()) return Value();
  switch (type) {
    case AttributeType::Integer32:
      return Value(static_cast<int32_t>(value.intValue()));
    case AttributeType::String:
      return value.isString() ? value : Value(value.stringValue());
    case AttributeType::Date:
      if (value.isDate()) return value;
      if (value.isNumber()) return Value::date(value.doubleValue());
      return Value();
  }
  return Value();
}

// The answer points into the attributes vector. valueForKey and setValue_forKey subtract the start
// of the vector from it to get the index of the value, so it must not be replaced by a pointer to
// a copy.
const AttributeDescription* EntityDescription::attribute(const std::string& n) const {
  for (const auto& a : attributes)
    if (a.name == n) return &a;
  return nullptr;
}

ManagedObjectModel::ManagedObjectModel(std::string name, std::vector<EntityDescription> entities)
    : name_(std::move(name)), entities_(std::move(entities)) {
  for ([[maybe_unused]] const auto& e : entities_) {
    assert(validName(e.name));
    // Z_PK is the key column that prepareSchema gives each table, so an attribute of that name
    // would clash with it.
    for ([[maybe_unused]] const auto& a : e.attributes) assert(validName(a.name) && a.name != "Z_PK");
  }
}

// Contexts compare entities by this address and use it as a map key, so the model's entities must
// stay where they are as long as a context uses them. Null for an unknown name.
const EntityDescription* ManagedObjectModel::entity(const std::string& n) const {
  for (const auto& e : entities_)
    if (e.name == n) return &e;
  return nullptr;
}

ManagedObject::ManagedObject(const EntityDescription* entity, ManagedObjectContext* context)
    : entity_(entity), context_(context), values_(entity->attributes.size()) {}

// The reference leads into the object, so a later set of the same key changes what it shows; copy
// the value to keep the old one. An unknown key reads as null.
const Value& ManagedObject::valueForKey(const std::string& key) const {
  const AttributeDescription* a = entity_->attribute(key);
  return a ? values_[static_cast<size_t>(a - entity_->attributes.data())] : Value::nullValue();
}

// Unknown keys and deleted objects are ignored without an error. The value is coerced before the
// comparison, so setting an integer attribute of 5 to the string "5" marks nothing as changed if
// that string converts to 5.
void ManagedObject::setValue_forKey(Value value, const std::string& key) {
  if (context_) context_->checkThread();
  const AttributeDescription* a = entity_->attribute(key);
  if (!a || deleted_) return;
  Value c = coerceValue(value, a->type);
  Value& stored = values_[static_cast<size_t>(a - entity_->attributes.data())];
  // Nullness is compared on its own, so that going from null to a value that might compare equal
  // to it still counts as a change.
  if (stored == c && stored.isNull() == c.isNull()) return;
  stored = std::move(c);
  if (rowId_ == 0) return;  // inserted: written whole at save
  changed_.insert(key);
  if (context_) context_->noteChanged(this);
}

int32_t ManagedObject::intForKey(const std::string& key) const {
  return static_cast<int32_t>(valueForKey(key).integerValue());
}

std::string ManagedObject::stringForKey(const std::string& key) const { return valueForKey(key).string(); }

std::optional<Date> ManagedObject::dateForKey(const std::string& key) const {
  const Value& v = valueForKey(key);
  if (!v.isDate()) return std::nullopt;
  return v.dateValue();
}

// Tries the file as it stands and, if that fails, moves it aside and starts an empty store in its
// place. The context tells whether there is a store: after a successful second try the error still
// holds the reason the old file was refused, next to the path it was moved to.
ManagedObjectContext::OpenResult ManagedObjectContext::openStore(const std::string& path,
                                                                 std::shared_ptr<const ManagedObjectModel> model) {
  OpenResult result;
  std::string error;
  sqlite3* db = openDatabase(path, &error);
  if (db) {
    // Nothing is written before the file is known to be ours.
    std::string why = checkSchema(db, *model);
    // Switching to WAL writes to the file and cannot be done inside a transaction, hence its place
    // after the check and before the BEGIN of prepareSchema. The result is ignored, since the
    // store also works with another journal mode.
    if (why.empty()) exec(db, "PRAGMA journal_mode=WAL", nullptr);
    // A non-empty reason is what marks failure below, so a failure without a message is given one.
    if (why.empty() && !prepareSchema(db, *model, &why) && why.empty()) why = "cannot prepare the store";
    if (!why.empty()) {
      // Closed before the file is moved, so that no connection goes on using it under its new
      // name.
      sqlite3_close(db);
      db = nullptr;
      error = why;
    }
  }
  if (!db) {
    result.error = error;
    // With no file at the path, for instance when its directory is missing, there is nothing to
    // move and no second try.
    if (FileManager::fileExists(path)) {
      result.movedAsidePath = moveAside(path);
      if (result.movedAsidePath.empty()) return result;  // left where it is
      db = openDatabase(path, &error);
      if (db) {
        exec(db, "PRAGMA journal_mode=WAL", nullptr);
        if (!prepareSchema(db, *model, &error)) {
          sqlite3_close(db);
          db = nullptr;
        }
      }
    }
    if (!db) return result;
  }
  // Unlike WAL mode, this setting is not kept in the file and has to be made on each connection.
  // Under WAL a power cut may then cost the latest commits but does not corrupt the store.
  exec(db, "PRAGMA synchronous=NORMAL", nullptr);
  // From here on the context owns the connection and closes it in its destructor.
  result.context.reset(new ManagedObjectContext(path, std::move(model), db));
  return result;
}

ManagedObjectContext::ManagedObjectContext(std::string path, std::shared_ptr<const ManagedObjectModel> model,
                                           sqlite3* db)
    : path_(std::move(path)), model_(std::move(model)), db_(db) {
  // The thread that opens the store becomes the one that later calls are checked against.
  owner_.bindToCurrentThread();
}

ManagedObjectContext::~ManagedObjectContext() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has some.
  // Those in insertStatements_ are the same pointers, so finalizing them as well would free them
  // twice.
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  // Callers may hold objects longer than the context lives. With the pointer cleared, their
  // setters no longer call into it.
  for (auto& o : inserted_) o->context_ = nullptr;
  for (auto& [key, weak] : registered_)
    if (auto o = weak.lock()) o->context_ = nullptr;
  sqlite3_close(db_);
}

void ManagedObjectContext::checkThread() const { FQ_DCHECK_ON_THREAD(owner_); }

// One prepared statement is kept for each SQL text and stays owned by the cache, so callers reset
// it but never finalize it. The same text gives the same statement: do not ask for it again while
// still stepping through it. Clearing the bindings keeps values of the last use from leaking into
// the next.
sqlite3_stmt* ManagedObjectContext::statement(const std::string& sql, std::string* error) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(db_);
    return nullptr;
  }
  statements_[sql] = st;
  return st;
}

ManagedObjectPtr ManagedObjectContext::insertNewObjectForEntityForName(const std::string& entityName) {
  checkThread();
  const EntityDescription* e = model_->entity(entityName);
  if (!e) return nullptr;
  auto object = std::make_shared<ManagedObject>(e, this);
  // The context holds new objects strongly, so one is saved even if the caller lets go of it.
  inserted_.push_back(object);
  return object;
}

void ManagedObjectContext::noteChanged(ManagedObject* object) {
  if (object->rowId_ == 0) return;  // inserted: written whole at save
  auto key = std::make_pair(object->entity_, object->rowId_);
  auto it = registered_.find(key);
  if (it == registered_.end()) return;
  // The registry holds only a weak pointer. The strong one stored here keeps a changed object
  // alive until save or rollback, so its changes are not lost when the caller drops it.
  if (auto strong = it->second.lock()) updated_[object] = strong;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
  checkThread();
  if (!object || object->context_ != this || object->deleted_) return;
  // An object without a row needs no DELETE; taking it off the insert list is enough.
  if (object->rowId_ == 0) {
    inserted_.erase(std::remove(inserted_.begin(), inserted_.end(), object), inserted_.end());
    object->deleted_ = true;
    return;
  }
  object->deleted_ = true;
  // A row about to be deleted needs no UPDATE first.
  updated_.erase(object.get());
  deleted_[object.get()] = object;
}

bool ManagedObjectContext::hasChanges() const {
  checkThread();
  return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

// Repeats in memory what the WHERE clause of executeFetchRequest does, for objects whose values
// are not saved yet. The two must change together: null matches only null here, as IS NULL does
// there.
bool ManagedObjectContext::matches(const ManagedObject& object, const FetchRequest& request) const {
  for (const auto& [key, value] : request.equalities) {
    const AttributeDescription* a = object.entity_->attribute(key);
    if (!a) return false;
    Value want = coerceValue(value, a->type);
    const Value& have = object.valueForKey(key);
    if (want.isNull() || have.isNull()) {
      if (want.isNull() != have.isNull()) return false;
      continue;
    }
    if (compareValues(have, want, a->type) != 0) return false;
  }
  return true;
}

// One live object stands for a row, so two fetches give the same pointer. A live object is
// returned as it is and not refreshed from the row. The statement must select Z_PK first and then
// the attributes in model order, which is why attribute i is read from column i + 1.
ManagedObjectPtr ManagedObjectContext::objectForRow(const EntityDescription& entity, int64_t rowId, sqlite3_stmt* st) {
  auto key = std::make_pair(&entity, rowId);
  auto it = registered_.find(key);
  if (it != registered_.end()) {
    if (auto o = it->second.lock()) return o;  // keeps its unsaved changes
  }
  auto o = std::make_shared<ManagedObject>(&entity, this);
  o->rowId_ = rowId;
  for (size_t i = 0; i < entity.attributes.size(); ++i)
    o->values_[i] = columnValue(st, static_cast<int>(i) + 1, entity.attributes[i].type);
  registered_[key] = o;
  return o;
}

// Names are looked up in the model before they go into the SQL text, and values are bound. An
// empty result can mean no match or a failure; only the error text tells them apart.
std::vector<ManagedObjectPtr> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                        std::string* error) {
  checkThread();
  std::vector<ManagedObjectPtr> out;
  const EntityDescription* entity = model_->entity(request.entityName);
  if (!entity) {
    if (error) *error = "unknown entity " + request.entityName;
    return out;
  }
  for (const auto& [key, value] : request.equalities) {
    if (!entity->attribute(key)) {
      if (error) *error = "unknown attribute " + request.entityName + "." + key;
      return out;
    }
  }
  const AttributeDescription* sortAttr = nullptr;
  if (!request.sortKey.empty()) {
    sortAttr = entity->attribute(request.sortKey);
    if (!sortAttr) {
      if (error) *error = "unknown attribute " + request.entityName + "." + request.sortKey;
      return out;
    }
  }
  bool pending = false;  // unsaved objects of this entity take part
  for (const auto& o : inserted_) pending |= o->entity_ == entity;
  for (const auto& [p, o] : updated_) pending |= o->entity_ == entity;
  for (const auto& [p, o] : deleted_) pending |= o->entity_ == entity;

  std::string sql = "SELECT Z_PK";
  for (const auto& a : entity->attributes) sql += ", " + quoted(a.name);
  sql += " FROM " + quoted(entity->name);
  std::vector<std::pair<const AttributeDescription*, Value>> binds;
  for (size_t i = 0; i < request.equalities.size(); ++i) {
    const auto& [key, value] = request.equalities[i];
    const AttributeDescription* a = entity->attribute(key);
    Value c = coerceValue(value, a->type);
    sql += i == 0 ? " WHERE " : " AND ";
    // In SQL, "= NULL" is never true, so null needs its own form.
    if (c.isNull()) {
      sql += quoted(key) + " IS NULL";
    } else {
      sql += quoted(key) + " = ?";
      binds.emplace_back(a, c);
    }
  }
  // Z_PK breaks ties, so equal sort values come in the same order on each fetch.
  if (sortAttr) sql += " ORDER BY " + quoted(sortAttr->name) + (request.ascending ? " ASC" : " DESC") + ", Z_PK";
  else sql += " ORDER BY Z_PK";
  // With unsaved work the limit has to wait until the end. With a limit of 1 and a first row that
  // is deleted but not saved, LIMIT 1 would yield just that row, which the loop skips, and the
  // second row would be missed.
  if (!pending && request.limit > 0) sql += " LIMIT " + std::to_string(request.limit);

  sqlite3_stmt* st = statement(sql, error);
  if (!st) return out;
  for (size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i) + 1, binds[i].second, binds[i].first->type);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto o = objectForRow(*entity, sqlite3_column_int64(st, 0), st);
    if (o->deleted_) continue;
    // The row was chosen by its stored values, but the object may have changed since.
    if (!o->changed_.empty() && !matches(*o, request)) continue;  // its unsaved values decide
    out.push_back(std::move(o));
  }
  bool failed = rc != SQLITE_DONE;
  if (failed && error) *error = sqlite3_errmsg(db_);
  // Resetting ends the read; a statement left in the middle of its rows would keep its read
  // transaction open.
  sqlite3_reset(st);
  if (failed) return {};
  if (!pending) return out;

  // Changed objects that did not match their stored values, then the unsaved inserts.
  std::set<ManagedObject*> seen;
  // A changed object may already be in the result through its row, so it is noted here and not
  // added twice. Inserted objects have no row and need no such test.
  for (const auto& o : out) seen.insert(o.get());
  for (const auto& [p, o] : updated_)
    if (o->entity_ == entity && !seen.count(p) && matches(*o, request)) out.push_back(o);
  for (const auto& o : inserted_)
    if (o->entity_ == entity && matches(*o, request)) out.push_back(o);
  if (sortAttr) {
    // Being stable, the sort keeps saved rows with equal values in Z_PK order, ahead of the
    // unsaved ones appended after them. Without a sort key the appended objects simply stay last.
    std::stable_sort(out.begin(), out.end(), [&](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
      int c = compareValues(a->valueForKey(sortAttr->name), b->valueForKey(sortAttr->name), sortAttr->type);
      return request.ascending ? c < 0 : c > 0;
    });
  }
  if (request.limit > 0 && out.size() > request.limit) out.resize(request.limit);
  return out;
}

// Writes inserts, updates and deletes in one transaction. The objects and the pending sets are
// touched only after COMMIT, so after a failure everything is still pending and save can be called
// again.
bool ManagedObjectContext::save(std::string* error) {
  checkThread();
  if (!hasChanges()) return true;
  std::string err;
  auto run = [&](const char* sql) {
    sqlite3_stmt* st = statement(sql, &err);
    if (!st) return false;
    bool done = sqlite3_step(st) == SQLITE_DONE;
    if (!done) err = sqlite3_errmsg(db_);
    sqlite3_reset(st);
    return done;
  };
  // IMMEDIATE takes the write lock at once, so a conflict with another writer shows up here and
  // not after some rows are written.
  if (!run("BEGIN IMMEDIATE")) {
    if (error) *error = err;
    return false;
  }
  bool ok = true;
  // New row ids wait here until the commit. Set earlier, they would make an object look saved
  // after a ROLLBACK.
  std::vector<std::pair<ManagedObject*, int64_t>> newRows;
  for (const auto& o : inserted_) {
    if (!ok) break;
    const EntityDescription& e = *o->entity_;
    // A reference to the map's slot, so the statement made below is remembered. If preparing fails
    // the slot stays null and the next save tries again.
    sqlite3_stmt*& st = insertStatements_[&e];  // the entity's insert, made once
    if (st) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    } else {
      std::string sql = "INSERT INTO " + quoted(e.name) + " (";
      std::string marks;
      for (size_t i = 0; i < e.attributes.size(); ++i) {
        sql += (i ? ", " : "") + quoted(e.attributes[i].name);
        marks += i ? ", ?" : "?";
      }
      sql += e.attributes.empty() ? ") DEFAULT VALUES" : ") VALUES (" + marks + ")";
      if (e.attributes.empty()) sql = "INSERT INTO " + quoted(e.name) + " DEFAULT VALUES";
      st = statement(sql, &err);
    }
    if (!st) { ok = false; break; }
    for (size_t i = 0; i < e.attributes.size(); ++i)
      bindValue(st, static_cast<int>(i) + 1, o->values_[i], e.attributes[i].type);
    if (sqlite3_step(st) != SQLITE_DONE) { err = sqlite3_errmsg(db_); ok = false; }
    sqlite3_reset(st);
    // Has to be read before the next insert replaces it. Z_PK is an INTEGER PRIMARY KEY and
    // therefore the rowid itself.
    if (ok) newRows.emplace_back(o.get(), sqlite3_last_insert_rowid(db_));
  }
  for (const auto& [p, o] : updated_) {
    if (!ok) break;
    const EntityDescription& e = *o->entity_;
    std::vector<const AttributeDescription*> cols;
    std::string sql = "UPDATE " + quoted(e.name) + " SET ";
    for (const auto& a : e.attributes) {
      // Columns follow model order, not the order of the changes, so the same set of changes gives
      // the same text and reuses its statement. Changes to b and c give SET "b" = ?, "c" = ?, and
      // the row id is then bound at index 3.
      if (!o->changed_.count(a.name)) continue;
      sql += (cols.empty() ? "" : ", ") + quoted(a.name) + " = ?";
      cols.push_back(&a);
    }
    if (cols.empty()) continue;
    sql += " WHERE Z_PK = ?";
    sqlite3_stmt* st = statement(sql, &err);
    if (!st) { ok = false; break; }
    for (size_t i = 0; i < cols.size(); ++i) bindValue(st, static_cast<int>(i) + 1, o->valueForKey(cols[i]->name), cols[i]->type);
    sqlite3_bind_int64(st, static_cast<int>(cols.size()) + 1, o->rowId_);
    if (sqlite3_step(st) != SQLITE_DONE) { err = sqlite3_errmsg(db_); ok = false; }
    sqlite3_reset(st);
  }
  for (const auto& [p, o] : deleted_) {
    if (!ok) break;
    sqlite3_stmt* st = statement("DELETE FROM " + quoted(o->entity_->name) + " WHERE Z_PK = ?", &err);
    if (!st) { ok = false; break; }
    sqlite3_bind_int64(st, 1, o->rowId_);
    if (sqlite3_step(st) != SQLITE_DONE) { err = sqlite3_errmsg(db_); ok = false; }
    sqlite3_reset(st);
  }
  if (ok && !run("COMMIT")) ok = false;
  if (!ok) {
    // After some errors, such as a full disk, SQLite may roll back by itself. Autocommit is then
    // on again and a ROLLBACK would only fail.
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK", nullptr);
    if (error) *error = err;
    return false;
  }
  // The ids are set before the objects are registered below, because the id is part of the
  // registry key.
  for (auto& [p, row] : newRows) {
    p->rowId_ = row;
    p->changed_.clear();
  }
  for (const auto& o : inserted_) registered_[{o->entity_, o->rowId_}] = o;
  for (const auto& [p, o] : updated_) o->changed_.clear();
  for (const auto& [p, o] : deleted_) {
    // SQLite may give the freed row id to a later insert, so the old entry must not stay and stand
    // for the new row.
    registered_.erase({o->entity_, o->rowId_});
    o->context_ = nullptr;
  }
  inserted_.clear();
  updated_.clear();
  deleted_.clear();
  // Forget objects nobody holds any more.
  for (auto it = registered_.begin(); it != registered_.end();) it = it->second.expired() ? registered_.erase(it) : std::next(it);
  return true;
}

void ManagedObjectContext::rollback() {
  checkThread();
  // Inserted objects never had a row. They are marked deleted and detached, so setters on those
  // still held by callers do nothing.
  for (auto& o : inserted_) {
    o->deleted_ = true;
    o->context_ = nullptr;
  }
  inserted_.clear();
  // No row has been removed yet, as the DELETE runs only at save; clearing the mark makes these
  // objects usable again.
  for (auto& [p, o] : deleted_) o->deleted_ = false;
  deleted_.clear();
  std::map<ManagedObject*, ManagedObjectPtr> changed;
  // The local map keeps the objects alive while their values are read again, although updated_ is
  // already empty.
  changed.swap(updated_);
  for (auto& [p, o] : changed) {
    // Re-read the stored values.
    const EntityDescription& e = *o->entity_;
    std::string sql = "SELECT Z_PK";
    for (const auto& a : e.attributes) sql += ", " + quoted(a.name);
    sql += " FROM " + quoted(e.name) + " WHERE Z_PK = ?";
    sqlite3_stmt* st = statement(sql, nullptr);
    if (!st) continue;
    sqlite3_bind_int64(st, 1, o->rowId_);
    if (sqlite3_step(st) == SQLITE_ROW) {
      for (size_t i = 0; i < e.attributes.size(); ++i)
        o->values_[i] = columnValue(st, static_cast<int>(i) + 1, e.attributes[i].type);
    }
    sqlite3_reset(st);
    o->changed_.clear();
  }
}

}  // namespace platform::coredata
