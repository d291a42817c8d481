// A small object store on SQLite: entities with typed attributes, objects
// inserted, fetched (equality predicates, one sort key, a limit), changed and
// deleted in one context, written by save().
//
// Threads: a context and its objects belong to the thread that opened it
// (the main thread in the application); debug builds assert it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/thread_check.h"
#include "platform/foundation/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::coredata {

using platform::foundation::Value;

enum class AttributeType { Integer32, String, Date };

struct AttributeDescription {
  std::string name;
  AttributeType type = AttributeType::Integer32;
  bool indexed = false;  // an SQL index speeds up equality fetches on it
};

struct EntityDescription {
  std::string name;
  std::vector<AttributeDescription> attributes;
  const AttributeDescription* attribute(const std::string& name) const;
};

// The entities of a store. Names are letters, digits and "_" only.
class ManagedObjectModel {
 public:
  ManagedObjectModel(std::string name, std::vector<EntityDescription> entities);
  const std::string& name() const { return name_; }
  const std::vector<EntityDescription>& entities() const { return entities_; }
  // nullptr for an unknown entity.
  const EntityDescription* entity(const std::string& name) const;

 private:
  std::string name_;
  std::vector<EntityDescription> entities_;
};

class ManagedObjectContext;

// One record. Values are of the attribute's kind: integers (Integer32),
// texts (String), dates (Date), or null for none. Setting a value of another
// kind converts it (numbers from texts, texts from numbers); an unknown key
// is ignored.
class ManagedObject {
 public:
  const std::string& entityName() const { return entity_->name; }
  const Value& valueForKey(const std::string& key) const;
  void setValue_forKey(Value value, const std::string& key);
  // Shorthands of valueForKey.
  int32_t intForKey(const std::string& key) const;
  std::string stringForKey(const std::string& key) const;
  std::optional<platform::foundation::Date> dateForKey(const std::string& key) const;

  bool isInserted() const { return rowId_ == 0 && !deleted_; }
  bool isDeleted() const { return deleted_; }
  bool isUpdated() const { return !changed_.empty() && rowId_ != 0 && !deleted_; }

  ManagedObject(const EntityDescription* entity, ManagedObjectContext* context);

 private:
  friend class ManagedObjectContext;
  const EntityDescription* entity_;
  ManagedObjectContext* context_;  // not owned; outlives its objects' use
  std::vector<Value> values_;  // one per attribute of the entity, in order
  std::set<std::string> changed_;
  int64_t rowId_ = 0;  // 0 until saved
  bool deleted_ = false;
};

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

// What to fetch: the objects of one entity whose attributes equal the given
// values (all of them), sorted by one attribute (store order without one),
// at most `limit` (0: all).
struct FetchRequest {
  std::string entityName;
  std::vector<std::pair<std::string, Value>> equalities;
  std::string sortKey;
  bool ascending = true;
  size_t limit = 0;

  static FetchRequest fetchRequestWithEntityName(std::string name) {
    FetchRequest r;
    r.entityName = std::move(name);
    return r;
  }
  FetchRequest& where(std::string key, Value value) {
    equalities.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  FetchRequest& sortedBy(std::string key, bool asc) {
    sortKey = std::move(key);
    ascending = asc;
    return *this;
  }
};

// The store file and its objects in memory. Fetches see the context's
// unsaved inserts, changes and deletions, as the platform does. An object
// fetched twice is the same object.
class ManagedObjectContext {
 public:
  struct OpenResult {
    std::shared_ptr<ManagedObjectContext> context;  // null when nothing could be opened
    std::string error;        // why the file found first could not be used ("" if it could)
    std::string movedAsidePath;  // where that file now lies ("" when not moved)
  };
  // Opens (or creates) the SQLite file at path for the model. A file that is
  // not an SQLite database, or whose tables do not fit the model, is moved
  // aside to "<path>.broken-<n>" (never deleted) and a new store is made; a
  // table that lacks attributes of the model gets them added (migration).
  static OpenResult openStore(const std::string& path, std::shared_ptr<const ManagedObjectModel> model);

  ~ManagedObjectContext();
  ManagedObjectContext(const ManagedObjectContext&) = delete;
  ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

  const ManagedObjectModel& model() const { return *model_; }
  const std::string& path() const { return path_; }

  // A new object of the entity, pending until save; null for an unknown entity.
  ManagedObjectPtr insertNewObjectForEntityForName(const std::string& entityName);
  // Matching objects; empty with *error set when the request names an
  // unknown entity or attribute or the store cannot be read.
  std::vector<ManagedObjectPtr> executeFetchRequest(const FetchRequest& request,
                                                    std::string* error = nullptr);
  // Marks an object for deletion at the next save (an unsaved insert is just dropped).
  void deleteObject(const ManagedObjectPtr& object);
  bool hasChanges() const;
  // Writes every pending insert, change and deletion in one transaction.
  // Without changes it does nothing and answers true. On failure nothing is
  // written, the changes stay pending and *error says why.
  bool save(std::string* error = nullptr);
  // Forgets pending changes (inserted objects are dropped, changed ones re-read).
  void rollback();

 private:
  ManagedObjectContext(std::string path, std::shared_ptr<const ManagedObjectModel> model, sqlite3* db);
  friend class ManagedObject;
  void noteChanged(ManagedObject* object);
  void checkThread() const;
  ManagedObjectPtr objectForRow(const EntityDescription& entity, int64_t rowId, sqlite3_stmt* st);
  bool matches(const ManagedObject& object, const FetchRequest& request) const;

  std::string path_;
  std::shared_ptr<const ManagedObjectModel> model_;
  sqlite3* db_;
  // Objects known to this context, by entity and row id (saved ones).
  std::map<std::pair<const EntityDescription*, int64_t>, std::weak_ptr<ManagedObject>> registered_;
  std::vector<ManagedObjectPtr> inserted_;
  std::map<ManagedObject*, ManagedObjectPtr> updated_;
  std::map<ManagedObject*, ManagedObjectPtr> deleted_;
  std::map<std::string, sqlite3_stmt*> statements_;  // cached, by SQL text
  std::map<const EntityDescription*, sqlite3_stmt*> insertStatements_;  // of statements_
  sqlite3_stmt* statement(const std::string& sql, std::string* error);
  // The thread that opened the store; every use is checked against it (debug builds).
  platform::foundation::ThreadChecker owner_;
};

// Converts a value to the kind stored for an attribute type.
Value coerceValue(const Value& value, AttributeType type);

}  // namespace platform::coredata
