// The local store: the stack (KQWCDataManager) over the object store file
// "quarnwork.sqlite" in Documents, the data access objects and their
// factory. Local ids come from one counter ("Sequence") for every entity,
// starting at 1. Every changing operation saves once before it returns (its
// records and the counter in one transaction); failed
// fetches read as no records and failed saves are logged, not reported.
//
// Main thread only (the one context lives there).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "app/core/fq_models.h"
#include "platform/coredata/store.h"

class KQWCDataManager {
 public:
  static std::shared_ptr<KQWCDataManager> sharedCDataManager();

  // The context, opened on first use; null when no store can be opened
  // (then every DAO operation reads and writes nothing).
  std::shared_ptr<platform::coredata::ManagedObjectContext> managedObjectContext();
  // The entities "Sequence", "TaskInfo", "Task", "UserInput", "User", "Message".
  static std::shared_ptr<const platform::coredata::ManagedObjectModel> managedObjectModel();
  // Documents/"quarnwork.sqlite".
  static std::string storePath();
  static std::string applicationDocumentsDirectory();
  // Saves when there are changes; a failure is logged "Unresolved error %@, %@".
  void saveContext();
  // Closes the store so that the next use opens it again (tests, sandbox changes).
  void resetForTesting();

  KQWCDataManager(const KQWCDataManager&) = delete;
  KQWCDataManager& operator=(const KQWCDataManager&) = delete;

 private:
  friend class KQWAbsDAO;
  KQWCDataManager() = default;
  std::shared_ptr<platform::coredata::ManagedObjectContext> context_;
  friend class KQWTaskInfoDAO;
  // The "Sequence" record of the context, once read (KQWAbsDAO::takeNextSeq).
  platform::coredata::ManagedObjectPtr sequence_;
  // Local ids of task infos known to be in the store (KQWTaskInfoDAO::isStored).
  std::set<int32_t> taskInfoIds_;
};

class KQWAbsDAO {
 public:
  virtual ~KQWAbsDAO() = default;
  std::shared_ptr<platform::coredata::ManagedObjectContext> getManagedObjectConext() const;
  // The next local id of the store, saved; 0 when there is no store.
  int32_t getNextSeq();

 protected:
  KQWAbsDAO() = default;
  // Fetch on one entity with attribute == value pairs; no records on failure.
  std::vector<platform::coredata::ManagedObjectPtr> fetch(const platform::coredata::FetchRequest& request) const;
  void save() const;
  // The next local id (and count - 1 more after it), saved with the
  // operation's own save (one transaction).
  int32_t takeNextSeq(int32_t count = 1);
};

class KQWTaskInfoDAO : public KQWAbsDAO {
 public:
  static std::shared_ptr<KQWTaskInfoDAO> sharedDAO();
  // Inserts or updates by server id; answers the record's local id. The
  // awards passed in are left as they are (their copies are written).
  int32_t updateTaskInfo(const FQTaskInfo& info);
  // The award-list JSON text; gift awards carry their extra text as value.
  std::string getJsonStrFromAwardList(const std::vector<std::shared_ptr<FQAward>>& awards);
  void setAwardList_andAwardJsonStr(FQTaskInfo& info, const std::string& json);
  std::shared_ptr<FQTaskInfo> findTaskInfoWithId(int32_t localId);
  // Whether a task info of that local id is stored.
  bool isStored(int32_t localId);
};

class KQWUserInputDAO : public KQWAbsDAO {
 public:
  static std::shared_ptr<KQWUserInputDAO> sharedDAO();
  void insertNewUserInput_andTaskId(const FQUserInput& input, int32_t taskId);
  // Also deletes the photo files of GPS-photo answers.
  void delUserInputByTaskId(int32_t taskId);
  std::vector<std::shared_ptr<FQUserInput>> getUserInputListByTaskId(int32_t taskId);

 private:
  friend class KQWTaskDAO;  // saves a draft with its answers once, reads all drafts' at once
  // The answers of those tasks in one read, by task.
  std::map<int32_t, std::vector<std::shared_ptr<FQUserInput>>> userInputsByTask(const std::set<int32_t>& taskIds);
  // Unsaved steps of the two operations above; answer whether anything changed.
  bool addUserInput(const FQUserInput& input, int32_t taskId, int32_t id);
  bool removeUserInputs(int32_t taskId);
};

class KQWTaskDAO : public KQWAbsDAO {
 public:
  static std::shared_ptr<KQWTaskDAO> sharedDAO();
  // Stores a draft and its answers for the signed-in user.
  void insertNewTask_andTaskInfoId(const FQTask& task, int32_t taskInfoId);
  void deleteTaskById(int32_t localId);
  // The signed-in user's drafts, newest first.
  std::vector<std::shared_ptr<FQTask>> getAllTaskList();

 private:
  // The drafts of the records, with their answers and (shared) task infos.
  std::vector<std::shared_ptr<FQTask>> draftsOfRecords(const std::vector<platform::coredata::ManagedObjectPtr>& found);
};

class KQWUserDAO : public KQWAbsDAO {
 public:
  static std::shared_ptr<KQWUserDAO> sharedDAO();
  // Inserts or updates by server id and gives the signed-in user the local id.
  void updateUser(const FQUser& user);
};

class KQWMessageDAO : public KQWAbsDAO {
 public:
  static std::shared_ptr<KQWMessageDAO> sharedDAO();
  void insertNewMessage(const FQMessage& message);
  // Changes the first stored notice with that noticeId; nothing without one.
  void updateMessage(const FQMessage& message);
  // Deletes every stored notice with that noticeId.
  void delMessage(const FQMessage& message);
  std::shared_ptr<FQMessage> finddMessageByNoticeId(int32_t noticeId);
  // Newest publish_time first.
  std::vector<std::shared_ptr<FQMessage>> getAllMessage();
  // type 1, in store order.
  std::vector<std::shared_ptr<FQMessage>> getNewMessage();
};

class KQWDAOFactory {
 public:
  // The shared DAO of that class (KQWMessageDAO, KQWUserDAO, KQWTaskInfoDAO,
  // KQWUserInputDAO, KQWTaskDAO); null for any other class.
  static std::shared_ptr<KQWAbsDAO> createDAOWithType(std::type_index type);
  template <class T>
  static std::shared_ptr<T> createDAOWithType() {
    return std::dynamic_pointer_cast<T>(createDAOWithType(std::type_index(typeid(T))));
  }
};
