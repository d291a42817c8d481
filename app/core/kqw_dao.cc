/*
 * Keeps task infos, drafts, answers, users and notices in one local store, and turns records into
 * model objects and back. The shared DAOs reach the store through KQWCDataManager, which opens it
 * on first use and keeps the single context. Writers take new ids from one counter record, change
 * records in the context, and then save, so the counter and the records that use it are written
 * together. A draft refers to its task info and user by local id, and answers refer to their draft
 * the same way. Without a context, reads give nothing and writes do nothing.
 */
#include "app/core/kqw_dao.h"

#include <cassert>
#include <map>
#include <set>

#include "app/core/env.h"
#include "app/core/io_util.h"
#include "app/core/log_mask.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/thread_check.h"

using platform::coredata::AttributeType;
using platform::coredata::EntityDescription;
using platform::coredata::FetchRequest;
using platform::coredata::ManagedObjectContext;
using platform::coredata::ManagedObjectModel;
using platform::coredata::ManagedObjectPtr;
using platform::foundation::Date;
using platform::foundation::Value;

namespace {

constexpr AttributeType kInt = AttributeType::Integer32;
constexpr AttributeType kText = AttributeType::String;
constexpr AttributeType kDate = AttributeType::Date;

Value dateValue(const std::optional<Date>& d) { return d ? Value(*d) : Value(); }

// Drafts are both filed and searched by this id. Without a user, or before updateUser has set the
// mid, it is 0, and drafts saved then are found only while it is 0.
int32_t currentUserMid() {
  auto user = Env::sharedEnv()->currentUser();
  return user ? user->mid : 0;
}

// True for kind 0 and for 7 to 11; kinds 1 to 6 are not treated as file lists. The range test
// relies on those values staying next to each other in FQInputKind.
bool isFileKind(int32_t kind) {
  return kind == FQInputKindGPSPhotoUrlList ||
         (kind >= FQInputKindAttachmentUrlList && kind <= FQInputKindShootUploadUrlList);
}

// A file path of a stored answer that may be used: inside the media folders.
// Another one is logged (masked) and not used.
bool usablePath(const std::string& path) {
  if (IOUtil::isMediaPath(path)) return true;
  LogHelper::log_as_fromTag("stored file outside the media folders dropped: " + FQLogMask::maskedFilePath(path),
                            LogHelper::kError, "KQWUserInputDAO");
  return false;
}

// The usable "photo" paths of a stored file answer's elements.
std::vector<std::string> usablePaths(int32_t kind, const Value& list) {
  std::vector<std::string> out;
  if (!isFileKind(kind) || !list.isArray()) return out;
  for (const Value& item : list) {
    const Value& photo = item["photo"];
    if (photo.isString() && !photo.string().empty() && usablePath(photo.string())) out.push_back(photo.string());
  }
  return out;
}

// A stored answer's detail as it is read back: a file answer loses every
// element whose file lies outside the media folders.
std::string confinedDetail(int32_t kind, const std::string& detail) {
  if (!isFileKind(kind)) return detail;
  auto parsed = platform::foundation::parseJson(detail);
  if (!parsed.ok() || !parsed.value.isArray()) return detail;
  Value kept = Value::array();
  bool dropped = false;
  for (const Value& item : parsed.value) {
    const Value& photo = item["photo"];
    // Only an element with a non-empty path outside the folders is dropped; one with no "photo"
    // text is kept whole.
    if (photo.isString() && !photo.string().empty() && !usablePath(photo.string())) {
      dropped = true;
      continue;
    }
    kept.append(item.copy());
  }
  // The list is written out again only if something was dropped, so an untouched answer keeps its
  // exact text. With three elements and the second one outside, the result is a two-element array
  // in the old order.
  return dropped ? QWJSONString::QWJSONString(kept).value_or("[]") : detail;
}

}  // namespace

// ---- stack

std::shared_ptr<KQWCDataManager> KQWCDataManager::sharedCDataManager() {
  static std::shared_ptr<KQWCDataManager> instance(new KQWCDataManager);
  return instance;
}

std::shared_ptr<const ManagedObjectModel> KQWCDataManager::managedObjectModel() {
  // Built once and shared from then on. The names are the keys that the DAOs below pass to
  // setValue_forKey and to the readers, so a rename has to be made in both places. A third member
  // of true asks for an index.
  static const auto model = std::make_shared<const ManagedObjectModel>(
      "quarnwork",
      std::vector<EntityDescription>{
          {"Sequence", {{"seq", kInt}}},
          {"TaskInfo",
           {{"id", kInt, true},
            {"server_id", kInt, true},
            {"name", kText},
            {"type", kInt},
            {"category", kText},
            {"detail", kText},
            {"del_flag", kInt},
            {"award", kText}}},
          // Drafts are read by their user; the few of one user need no index on their id.
          {"Task",
           {{"id", kInt},
            {"server_id", kInt},
            {"taskinfo_id", kInt},
            {"user_id", kInt, true},
            {"complete_date", kDate},
            {"detail", kText},
            {"del_flag", kInt}}},
          // Answers are read by their task only: no index on their own id.
          {"UserInput",
           {{"id", kInt},
            {"task_id", kInt, true},
            {"type", kInt},
            {"name", kText},
            {"detail", kText},
            {"extra", kText},
            {"complete_date", kDate},
            {"server_id", kInt},
            {"del_flag", kInt}}},
          {"User",
           {{"id", kInt, true}, {"sys_id", kInt, true}, {"name", kText}, {"type", kText}, {"detail", kText},
            {"del_flag", kInt}}},
          {"Message",
           {{"id", kInt, true},
            {"noticeId", kInt, true},
            {"title", kText},
            {"desc", kText},
            {"content", kText},
            {"url", kText},
            {"type", kInt},
            {"publish_time", kDate}}},
      });
  return model;
}

std::string KQWCDataManager::applicationDocumentsDirectory() { return platform::foundation::Sandbox::documentsPath(); }

std::string KQWCDataManager::storePath() { return applicationDocumentsDirectory() + "/quarnwork.sqlite"; }

std::shared_ptr<ManagedObjectContext> KQWCDataManager::managedObjectContext() {
  FQ_DCHECK_MAIN_THREAD();
  if (context_) return context_;
  platform::foundation::FileManager::createDirectory(applicationDocumentsDirectory(), true);
  auto opened = ManagedObjectContext::openStore(storePath(), managedObjectModel());
  if (!opened.error.empty()) {
    std::string info = opened.movedAsidePath.empty() ? "store left in place"
                                                     : "store moved aside to " + opened.movedAsidePath;
    LogHelper::log_as_fromTag("Unresolved error " + opened.error + ", " + info, LogHelper::kError,
                              "KQWCDataManager");
  }
  // If opening gave no context, this stays null: callers must test the result, and the next call
  // tries to open the store again.
  context_ = opened.context;
  return context_;
}

void KQWCDataManager::saveContext() {
  FQ_DCHECK_MAIN_THREAD();
  if (!context_ || !context_->hasChanges()) return;
  std::string error;
  if (!context_->save(&error))
    LogHelper::log_as_fromTag("Unresolved error " + error + ", " + context_->path(), LogHelper::kError,
                              "KQWCDataManager");
}

void KQWCDataManager::resetForTesting() {
  // The counter record and the known ids belong to the context, so they are dropped with it; kept,
  // they would refer to a store that is no longer open.
  sequence_.reset();
  taskInfoIds_.clear();
  context_.reset();
}

// ---- base

std::shared_ptr<ManagedObjectContext> KQWAbsDAO::getManagedObjectConext() const {
  return KQWCDataManager::sharedCDataManager()->managedObjectContext();
}

std::vector<ManagedObjectPtr> KQWAbsDAO::fetch(const FetchRequest& request) const {
  auto context = getManagedObjectConext();
  if (!context) return {};
  return context->executeFetchRequest(request);
}

void KQWAbsDAO::save() const {
  if (getManagedObjectConext()) KQWCDataManager::sharedCDataManager()->saveContext();
}

// For a caller that wants a lone id: the counter is saved at once. 0 means there is no store; real
// ids start at 1, so 0 is free to stand for "not stored" in a model.
int32_t KQWAbsDAO::getNextSeq() {
  FQ_DCHECK_MAIN_THREAD();
  int32_t next = takeNextSeq();
  if (next) save();
  return next;
}

// Reserves count ids in a row and returns the first, leaving the save to the caller so that the
// counter is written with the records. With the counter at 7 and count 3, next is 8, the counter
// becomes 10, and ids 8, 9 and 10 belong to the caller. All entities draw from this one counter,
// so a draft and an answer do not share a local id.
int32_t KQWAbsDAO::takeNextSeq(int32_t count) {
  auto manager = KQWCDataManager::sharedCDataManager();
  auto context = manager->managedObjectContext();
  if (!context) return 0;
  // The counter's record is kept while the context lives: no fetch per id.
  ManagedObjectPtr& seq = manager->sequence_;
  if (!seq) {
    auto all = context->executeFetchRequest(FetchRequest::fetchRequestWithEntityName("Sequence"));
    seq = all.empty() ? nullptr : all.front();
  }
  if (!seq) {
    seq = context->insertNewObjectForEntityForName("Sequence");
    seq->setValue_forKey(0, "seq");
  }
  int32_t next = seq->intForKey("seq") + 1;
  seq->setValue_forKey(next + count - 1, "seq");
  return next;
}

// ---- task infos

std::shared_ptr<KQWTaskInfoDAO> KQWTaskInfoDAO::sharedDAO() {
  static std::shared_ptr<KQWTaskInfoDAO> instance(new KQWTaskInfoDAO);
  return instance;
}

// Has a side effect: the awards are shared objects, and a gift's value is overwritten in them. An
// award of type "FQScore" with value "5" is written unchanged, while another type with value "3"
// and extraDesc "Cup" is written, and left, with value "Cup". displayName is not stored.
std::string KQWTaskInfoDAO::getJsonStrFromAwardList(const std::vector<std::shared_ptr<FQAward>>& awards) {
  Value list = Value::array();
  for (const auto& a : awards) {
    if (!a) continue;
    // Every award but points takes its text as its value, the caller's too.
    if (a->type != "FQScore") a->value = a->extraDesc;
    list.append(Value::dict({{"type", Value(a->type)},
                             {"value", Value(a->value)},
                             {"status", Value(a->status)},
                             {"extra", Value(a->extraDesc)}}));
  }
  return QWJSONString::QWJSONString(list).value_or("");
}

// Reverses getJsonStrFromAwardList and replaces the list that info had. displayName is not part of
// the JSON, so it stays empty here.
void KQWTaskInfoDAO::setAwardList_andAwardJsonStr(FQTaskInfo& info, const std::string& json) {
  std::vector<std::shared_ptr<FQAward>> awards;
  auto parsed = platform::foundation::parseJson(json);
  for (const Value& item : parsed.value) {
    auto a = std::make_shared<FQAward>();
    a->type = FQRead::textOf(item["type"]);
    a->value = FQRead::textOf(item["value"]);
    a->status = FQRead::intOf(item["status"]);
    a->extraDesc = FQRead::textOf(item["extra"]);
    awards.push_back(std::move(a));
  }
  info.defaultAwards = std::move(awards);
}

// Inserts or updates by server id and returns the local id, which drafts store as taskinfo_id; 0
// means no store. The ids are set only on insertion, so drafts keep pointing to the same record
// when the same task is stored again.
int32_t KQWTaskInfoDAO::updateTaskInfo(const FQTaskInfo& info) {
  FQ_DCHECK_MAIN_THREAD();
  auto context = getManagedObjectConext();
  if (!context) return 0;
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("TaskInfo").where("server_id", info.serverId));
  ManagedObjectPtr record = found.empty() ? nullptr : found.front();
  if (!record) {
    int32_t id = takeNextSeq();
    record = context->insertNewObjectForEntityForName("TaskInfo");
    record->setValue_forKey(id, "id");
    record->setValue_forKey(info.serverId, "server_id");
  }
  record->setValue_forKey(info.name, "name");
  record->setValue_forKey(info.type, "type");
  record->setValue_forKey(info.category, "category");
  record->setValue_forKey(info.description, "detail");
  record->setValue_forKey(0, "del_flag");
  record->setValue_forKey(getJsonStrFromAwardList(info.defaultAwards), "award");
  save();
  int32_t id = record->intForKey("id");
  KQWCDataManager::sharedCDataManager()->taskInfoIds_.insert(id);
  return id;
}

bool KQWTaskInfoDAO::isStored(int32_t localId) {
  FQ_DCHECK_MAIN_THREAD();
  // Task infos are never deleted: once seen, an id stays valid for the context.
  auto& known = KQWCDataManager::sharedCDataManager()->taskInfoIds_;
  if (known.count(localId)) return true;
  if (fetch(FetchRequest::fetchRequestWithEntityName("TaskInfo").where("id", localId)).empty()) return false;
  known.insert(localId);
  return true;
}

std::shared_ptr<FQTaskInfo> KQWTaskInfoDAO::findTaskInfoWithId(int32_t localId) {
  FQ_DCHECK_MAIN_THREAD();
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("TaskInfo").where("id", localId));
  if (found.empty()) return nullptr;
  const auto& r = found.front();
  // Only the stored fields are filled; views, hints, gps and the rest keep their defaults, so this
  // object is not a full copy of the info that updateTaskInfo received.
  auto info = std::make_shared<FQTaskInfo>();
  info->mid = r->intForKey("id");
  info->serverId = r->intForKey("server_id");
  info->name = r->stringForKey("name");
  info->category = r->stringForKey("category");
  info->description = r->stringForKey("detail");
  info->type = r->intForKey("type");
  setAwardList_andAwardJsonStr(*info, r->stringForKey("award"));
  return info;
}

// ---- answers

std::shared_ptr<KQWUserInputDAO> KQWUserInputDAO::sharedDAO() {
  static std::shared_ptr<KQWUserInputDAO> instance(new KQWUserInputDAO);
  return instance;
}

void KQWUserInputDAO::insertNewUserInput_andTaskId(const FQUserInput& input, int32_t taskId) {
  FQ_DCHECK_MAIN_THREAD();
  if (getManagedObjectConext() && addUserInput(input, taskId, takeNextSeq())) save();
}

// Adds the record but does not save, so insertNewTask_andTaskInfoId can group several answers with
// their draft. taskId is the draft's local id, and id must come from takeNextSeq.
bool KQWUserInputDAO::addUserInput(const FQUserInput& input, int32_t taskId, int32_t id) {
  auto context = getManagedObjectConext();
  if (!context) return false;
  auto r = context->insertNewObjectForEntityForName("UserInput");
  r->setValue_forKey(id, "id");
  r->setValue_forKey(dateValue(input.completeDate), "complete_date");
  r->setValue_forKey(input.delFlag, "del_flag");
  r->setValue_forKey(input.detail, "detail");
  r->setValue_forKey(input.name(), "name");
  r->setValue_forKey(input.serverId, "server_id");
  r->setValue_forKey(taskId, "task_id");
  r->setValue_forKey(input.extraDesc, "extra");
  r->setValue_forKey(input.uiType(), "type");
  return true;
}

void KQWUserInputDAO::delUserInputByTaskId(int32_t taskId) {
  FQ_DCHECK_MAIN_THREAD();
  if (removeUserInputs(taskId)) save();
}

// Record deletions are pending until the caller saves; true tells it that there is something to
// save. The files of FQInputKindGPSPhotoUrlList answers are removed at once, and only those that
// usablePaths lets through, so a stored path elsewhere is not touched.
bool KQWUserInputDAO::removeUserInputs(int32_t taskId) {
  auto context = getManagedObjectConext();
  if (!context) return false;
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("UserInput").where("task_id", taskId));
  for (const auto& r : found) {
    if (r->intForKey("type") == FQInputKindGPSPhotoUrlList) {
      auto parsed = platform::foundation::parseJson(r->stringForKey("detail"));
      for (const auto& path : usablePaths(FQInputKindGPSPhotoUrlList, parsed.value)) IOUtil::delWithAbsPath(path);
    }
    context->deleteObject(r);
  }
  return !found.empty();
}

namespace {

std::shared_ptr<FQUserInput> inputFromRecord(const ManagedObjectPtr& r) {
  auto u = std::make_shared<FQUserInput>();
  u->mid = r->intForKey("id");
  u->serverId = r->intForKey("server_id");
  // The kind must be set before the detail, because uiType() decides whether confinedDetail
  // filters it. For kinds 0 to 11 this also sets the name; the stored "name" is not read back.
  u->setUiType(r->intForKey("type"));
  u->detail = confinedDetail(u->uiType(), r->stringForKey("detail"));
  u->completeDate = r->dateForKey("complete_date");
  u->delFlag = r->intForKey("del_flag");
  u->extraDesc = r->stringForKey("extra");
  return u;
}

}  // namespace

std::vector<std::shared_ptr<FQUserInput>> KQWUserInputDAO::getUserInputListByTaskId(int32_t taskId) {
  FQ_DCHECK_MAIN_THREAD();
  std::vector<std::shared_ptr<FQUserInput>> out;
  for (const auto& r : fetch(FetchRequest::fetchRequestWithEntityName("UserInput").where("task_id", taskId)))
    out.push_back(inputFromRecord(r));
  return out;
}

// A task without answers gets no entry, so the caller has to use find and treat a miss as an empty
// list. An empty id set returns before the store is read.
std::map<int32_t, std::vector<std::shared_ptr<FQUserInput>>> KQWUserInputDAO::userInputsByTask(
    const std::set<int32_t>& taskIds) {
  std::map<int32_t, std::vector<std::shared_ptr<FQUserInput>>> out;
  if (taskIds.empty()) return out;
  // One read in store order, as each task's own fetch would give them.
  for (const auto& r : fetch(FetchRequest::fetchRequestWithEntityName("UserInput"))) {
    int32_t task = r->intForKey("task_id");
    if (taskIds.count(task)) out[task].push_back(inputFromRecord(r));
  }
  return out;
}

// ---- drafts

std::shared_ptr<KQWTaskDAO> KQWTaskDAO::sharedDAO() {
  static std::shared_ptr<KQWTaskDAO> instance(new KQWTaskDAO);
  return instance;
}

void KQWTaskDAO::insertNewTask_andTaskInfoId(const FQTask& task, int32_t taskInfoId) {
  FQ_DCHECK_MAIN_THREAD();
  auto context = getManagedObjectConext();
  if (!context) return;
  // An unknown task info is only logged; the draft is stored all the same, and reads back with a
  // null taskInfo while that id stays unknown.
  if (!KQWTaskInfoDAO::sharedDAO()->isStored(taskInfoId))
    LogHelper::log_as_fromTag("error can not find taskinfoId -- " + std::to_string(taskInfoId), LogHelper::kError,
                              "KQWTaskDAO");
  // The draft's id, then one per answer, in order.
  int32_t answers = 0;
  // Null answers are left out here and in the loop below; the two must agree, or ids would be used
  // that were not reserved. With two answers and the counter at 10, takeNextSeq(3) returns 11: the
  // draft is 11, the answers 12 and 13, and the counter 13.
  for (const auto& u : task.userinputList) answers += u ? 1 : 0;
  int32_t id = takeNextSeq(1 + answers);
  auto r = context->insertNewObjectForEntityForName("Task");
  r->setValue_forKey(id, "id");
  r->setValue_forKey(dateValue(task.completeDate), "complete_date");
  r->setValue_forKey(task.delFlag, "del_flag");
  r->setValue_forKey(task.detail, "detail");
  r->setValue_forKey(task.serverId, "server_id");
  r->setValue_forKey(taskInfoId, "taskinfo_id");
  r->setValue_forKey(currentUserMid(), "user_id");
  auto inputs = KQWUserInputDAO::sharedDAO();
  int32_t inputId = id;
  for (const auto& u : task.userinputList)
    if (u) inputs->addUserInput(*u, id, ++inputId);
  // The draft, its answers and the counter in one transaction.
  save();
}

void KQWTaskDAO::deleteTaskById(int32_t localId) {
  FQ_DCHECK_MAIN_THREAD();
  auto context = getManagedObjectConext();
  if (!context) return;
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("Task").where("id", localId));
  for (const auto& r : found) context->deleteObject(r);
  // Kept out of the condition below: inside it, || would skip the call whenever a draft was found,
  // and its answers would stay behind. It also clears answers whose draft is already gone.
  bool inputs = KQWUserInputDAO::sharedDAO()->removeUserInputs(localId);
  if (!found.empty() || inputs) save();
}

std::vector<std::shared_ptr<FQTask>> KQWTaskDAO::draftsOfRecords(const std::vector<ManagedObjectPtr>& found) {
  std::vector<std::shared_ptr<FQTask>> out;
  std::set<int32_t> ids;
  for (const auto& r : found) ids.insert(r->intForKey("id"));
  auto inputs = KQWUserInputDAO::sharedDAO()->userInputsByTask(ids);
  auto infos = KQWTaskInfoDAO::sharedDAO();
  std::map<int32_t, std::shared_ptr<FQTaskInfo>> infoById;  // drafts share their task infos
  for (const auto& r : found) {
    auto t = std::make_shared<FQTask>();
    t->mid = r->intForKey("id");
    t->serverId = r->intForKey("server_id");
    t->completeDate = r->dateForKey("complete_date");
    t->detail = r->stringForKey("detail");
    int32_t infoId = r->intForKey("taskinfo_id");
    auto known = infoById.find(infoId);
    // A lookup that found nothing is cached as null too, so it is not repeated. Drafts of the same
    // task get the same FQTaskInfo object: a change made through one shows in the others.
    if (known == infoById.end()) known = infoById.emplace(infoId, infos->findTaskInfoWithId(infoId)).first;
    t->taskInfo = known->second;
    if (auto it = inputs.find(t->mid); it != inputs.end()) t->userinputList = std::move(it->second);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::shared_ptr<FQTask>> KQWTaskDAO::getAllTaskList() {
  FQ_DCHECK_MAIN_THREAD();
  return draftsOfRecords(fetch(
      FetchRequest::fetchRequestWithEntityName("Task").where("user_id", currentUserMid()).sortedBy("id", false)));
}

// ---- users

std::shared_ptr<KQWUserDAO> KQWUserDAO::sharedDAO() {
  static std::shared_ptr<KQWUserDAO> instance(new KQWUserDAO);
  return instance;
}

// The server id is kept as sys_id and picks the record, so a user who is stored again keeps the
// local id, and with it the drafts filed under that id.
void KQWUserDAO::updateUser(const FQUser& user) {
  FQ_DCHECK_MAIN_THREAD();
  auto context = getManagedObjectConext();
  if (!context) return;
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("User").where("sys_id", user.serverId));
  ManagedObjectPtr r = found.empty() ? nullptr : found.front();
  if (!r) {
    int32_t id = takeNextSeq();
    r = context->insertNewObjectForEntityForName("User");
    r->setValue_forKey(id, "id");
    r->setValue_forKey(user.serverId, "sys_id");
  }
  r->setValue_forKey(user.name, "name");
  r->setValue_forKey(user.type, "type");
  r->setValue_forKey(user.detail, "detail");
  r->setValue_forKey(user.delFlag, "del_flag");
  // From here on currentUserMid gives this id, which ties new drafts to the stored user. The mid
  // goes to Env's signed-in user, not to the argument, which is const and may be another object.
  FQUser::currentUser()->mid = r->intForKey("id");
  save();
}

// ---- notices

std::shared_ptr<KQWMessageDAO> KQWMessageDAO::sharedDAO() {
  static std::shared_ptr<KQWMessageDAO> instance(new KQWMessageDAO);
  return instance;
}

namespace {

// Shared by insert and update, so it leaves out id and noticeId, which identify the record and are
// set at insertion. wsCreateTime has no attribute in the model and is not stored.
void fillMessageRecord(const ManagedObjectPtr& r, const FQMessage& m) {
  r->setValue_forKey(m.title, "title");
  r->setValue_forKey(m.content, "content");
  r->setValue_forKey(m.desc, "desc");
  r->setValue_forKey(dateValue(m.publishDate), "publish_time");
  r->setValue_forKey(m.type, "type");
  r->setValue_forKey(m.url, "url");
}

std::shared_ptr<FQMessage> messageFromRecord(const ManagedObjectPtr& r) {
  auto m = std::make_shared<FQMessage>();
  m->mid = r->intForKey("id");
  m->noticeId = r->intForKey("noticeId");
  m->title = r->stringForKey("title");
  m->desc = r->stringForKey("desc");
  m->content = r->stringForKey("content");
  m->url = r->stringForKey("url");
  m->type = r->intForKey("type");
  m->publishDate = r->dateForKey("publish_time");
  return m;
}

}  // namespace

void KQWMessageDAO::insertNewMessage(const FQMessage& message) {
  FQ_DCHECK_MAIN_THREAD();
  auto context = getManagedObjectConext();
  if (!context) return;
  int32_t id = takeNextSeq();
  auto r = context->insertNewObjectForEntityForName("Message");
  r->setValue_forKey(id, "id");
  r->setValue_forKey(message.noticeId, "noticeId");
  fillMessageRecord(r, message);
  save();
}

// Rewrites the first record with this noticeId and does nothing when there is none. As type is
// among the fields, a message passed with type 0 drops out of getNewMessage.
void KQWMessageDAO::updateMessage(const FQMessage& message) {
  FQ_DCHECK_MAIN_THREAD();
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("Message").where("noticeId", message.noticeId));
  if (found.empty()) return;
  fillMessageRecord(found.front(), message);
  save();
}

void KQWMessageDAO::delMessage(const FQMessage& message) {
  FQ_DCHECK_MAIN_THREAD();
  auto context = getManagedObjectConext();
  if (!context) return;
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("Message").where("noticeId", message.noticeId));
  for (const auto& r : found) context->deleteObject(r);
  if (!found.empty()) save();
}

std::shared_ptr<FQMessage> KQWMessageDAO::finddMessageByNoticeId(int32_t noticeId) {
  FQ_DCHECK_MAIN_THREAD();
  auto found = fetch(FetchRequest::fetchRequestWithEntityName("Message").where("noticeId", noticeId));
  return found.empty() ? nullptr : messageFromRecord(found.front());
}

std::vector<std::shared_ptr<FQMessage>> KQWMessageDAO::getAllMessage() {
  FQ_DCHECK_MAIN_THREAD();
  std::vector<std::shared_ptr<FQMessage>> out;
  for (const auto& r : fetch(FetchRequest::fetchRequestWithEntityName("Message").sortedBy("publish_time", false)))
    out.push_back(messageFromRecord(r));
  return out;
}

// Picks the records whose type is 1, so opened notices are left out by the fetch itself. No sort
// is asked for, unlike in getAllMessage.
std::vector<std::shared_ptr<FQMessage>> KQWMessageDAO::getNewMessage() {
  FQ_DCHECK_MAIN_THREAD();
  std::vector<std::shared_ptr<FQMessage>> out;
  for (const auto& r : fetch(FetchRequest::fetchRequestWithEntityName("Message").where("type", 1)))
    out.push_back(messageFromRecord(r));
  return out;
}

// ---- factory

std::shared_ptr<KQWAbsDAO> KQWDAOFactory::createDAOWithType(std::type_index type) {
  // Hands out the shared instances, not new ones. The match is on the exact type, so the base
  // KQWAbsDAO or any other type gives null and the caller must test for it.
  if (type == typeid(KQWMessageDAO)) return KQWMessageDAO::sharedDAO();
  if (type == typeid(KQWUserDAO)) return KQWUserDAO::sharedDAO();
  if (type == typeid(KQWTaskInfoDAO)) return KQWTaskInfoDAO::sharedDAO();
  if (type == typeid(KQWUserInputDAO)) return KQWUserInputDAO::sharedDAO();
  if (type == typeid(KQWTaskDAO)) return KQWTaskDAO::sharedDAO();
  return nullptr;
}
