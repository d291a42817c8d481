#include "app/core/fq_models.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/env.h"
#include "app/core/io_util.h"
#include "app/core/kqw_dao.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"

using platform::foundation::Date;
using platform::foundation::Value;

namespace FQRead {

int32_t intOf(const Value& v) {
  if (!v.isNumber() && !v.isString()) return 0;
  int64_t i = v.integerValue();
  return static_cast<int32_t>(std::clamp<int64_t>(i, INT32_MIN, INT32_MAX));
}

float floatOf(const Value& v) {
  if (!v.isNumber() && !v.isString()) return 0;
  double d = v.doubleValue();
  if (std::isnan(d)) return 0;
  return static_cast<float>(d);
}

bool boolOf(const Value& v) { return (v.isNumber() || v.isString()) && v.boolValue(); }

std::string textOf(const Value& v) {
  if (v.isString()) return v.string();
  if (v.isNumber()) return v.stringValue();
  return "";
}

std::optional<Date> dateOf(const Value& v) {
  if (!v.isString()) return std::nullopt;
  return NSString_QW::toStandardDate(v.string());
}

Date dateFromMillis(const Value& v) {
  double ms = v.isNumber() || v.isString() ? v.doubleValue() : 0;
  if (!std::isfinite(ms)) ms = 0;
  return Date{ms / 1000.0};
}

Value jsonOf(const Value& v) {
  if (!v.isString() || v.string().empty()) return Value();
  auto parsed = platform::foundation::parseJson(v.string());
  return parsed.ok() ? parsed.value : Value();
}

}  // namespace FQRead

using namespace FQRead;

namespace {

std::optional<std::string> writeJson(const Value& container) { return QWJSONString::QWJSONString(container); }

void logError(const std::string& message, const char* tag) {
  LogHelper::log_as_fromTag(message, LogHelper::kError, tag);
}

}  // namespace

// ---- awards, pages, components

std::shared_ptr<FQAward> FQAward::buildWithDic(const Value& dic) {
  auto a = std::make_shared<FQAward>();
  a->type = textOf(dic["type"]);
  a->value = textOf(dic["value"]);
  a->extraDesc = textOf(dic["extra"]);
  return a;
}

std::vector<std::shared_ptr<FQAward>> FQAward::buildArrayWithDic(const Value& dic) {
  std::vector<std::shared_ptr<FQAward>> out;
  for (const Value& item : dic["awards"]) out.push_back(buildWithDic(item));
  return out;
}

std::shared_ptr<FQAward> FQAward::quickBuildWithName_andType_andValue_andStatue(std::string name, std::string type,
                                                                                 std::string value, int32_t status) {
  auto a = std::make_shared<FQAward>();
  a->displayName = std::move(name);
  a->type = std::move(type);
  a->value = std::move(value);
  a->status = status;
  return a;
}

std::shared_ptr<FQAward> FQAward::copyAward(const FQAward& award) {
  return quickBuildWithName_andType_andValue_andStatue(award.displayName, award.type, award.value, award.status);
}

std::shared_ptr<FQAttribute> FQAttribute::buildWithDic(const Value& dic) {
  auto a = std::make_shared<FQAttribute>();
  a->type = textOf(dic["type"]);
  a->value = textOf(dic["value"]);
  a->buttonType = intOf(dic["button_type"]);
  return a;
}

std::shared_ptr<FQComponent> FQComponent::buildWithDic(const Value& dic) {
  auto c = std::make_shared<FQComponent>();
  c->type = textOf(dic["type"]);
  c->category = textOf(dic["category"]);
  c->hint = textOf(dic["hint"]);
  c->necessary = boolOf(dic["necessary"]);
  c->options = dic["options"];
  c->sub_type = textOf(dic["sub_type"]);
  c->range = intOf(dic["range"]);
  c->url = textOf(dic["url"]);
  c->thumbnailUrl = textOf(dic["thumbnail_url"]);
  c->width = floatOf(dic["width"]);
  c->height = floatOf(dic["height"]);
  c->gpsFlag = intOf(dic["gps_flag"]);
  c->title = dic["title"];
  c->descStr = textOf(dic["description"]);
  c->downloadUrl = textOf(dic["download_url"]);
  c->file_type = intOf(dic["file_type"]);
  c->min = intOf(dic["min"]);
  c->max = intOf(dic["max"]);
  c->fontSize = floatOf(dic["fontsize"]);
  c->color = NSString_QW::getColor(textOf(dic["color"]));
  c->min_resolution_height = intOf(dic["min_resolution_height"]);
  c->min_resolution_width = intOf(dic["min_resolution_width"]);
  c->time = intOf(dic["time"]);
  c->quality = intOf(dic["quality"]);
  return c;
}

std::shared_ptr<FQView> FQView::buildWithDic(const Value& dic) {
  auto v = std::make_shared<FQView>();
  for (const Value& a : dic["attributes"]) v->attributeArray.push_back(FQAttribute::buildWithDic(a));
  for (const Value& c : dic["views"]) v->componentArray.push_back(FQComponent::buildWithDic(c));
  return v;
}

std::optional<std::vector<std::shared_ptr<FQView>>> FQView::buildArrayWithDic(const Value& layout) {
  int32_t formVersion = intOf(layout["app_version"]);
  int32_t appVersion = intOf(Env::sharedEnv()->getSysProWithKey("Auto Update Version Code"));
  if (formVersion > appVersion) return std::nullopt;
  std::vector<std::shared_ptr<FQView>> pages;
  for (const Value& page : layout["layout"]["pages"]) pages.push_back(buildWithDic(page));
  return pages;
}

std::string FQView::getAttributeValueFromType(const std::string& type) const {
  for (const auto& a : attributeArray)
    if (a && a->type == type) return a->value;
  return "";
}

int32_t FQView::getBottomType() const {
  return attributeArray.empty() || !attributeArray.front() ? 0 : attributeArray.front()->buttonType;
}

// ---- positions

std::shared_ptr<FQGPS> FQGPS::buildQuickWithX_andY_andAccuray(float x, float y, float accuracy) {
  auto g = std::make_shared<FQGPS>();
  g->x = x;
  g->y = y;
  g->radius = accuracy;
  g->type = "IOS";
  g->direction = 0;
  return g;
}

Value FQGPS::getDic() const {
  return Value::dict({{"radius", Value(radius)}, {"type", Value(type)}, {"direction", Value(direction)},
                      {"x", Value(x)}, {"y", Value(y)}});
}

std::string FQGPS::getJsonString() const { return writeJson(getDic()).value_or(""); }

// ---- task infos and scenes

const char* const FQTaskInfo::kDefaultSaveHint = "任务已保存至自宅-待提交任务";
const char* const FQTaskInfo::kDefaultSubmitHint = "你已成功提交，请等待审核";

std::shared_ptr<FQTaskInfo> FQTaskInfo::buildWithDic(const Value& dic) {
  auto t = std::make_shared<FQTaskInfo>();
  t->serverId = intOf(dic["id"]);
  t->category = textOf(dic["category"]);
  t->name = textOf(dic["title"]);
  t->description = textOf(dic["description"]);
  t->active = boolOf(dic["is_active"]);
  t->minVersion = intOf(dic["min_version_code"]);
  t->peopleNum = intOf(dic["user_num"]);
  t->isApply = boolOf(dic["applied_status"]);
  t->leftNum = intOf(dic["left_num"]);
  t->overTime = intOf(dic["over_time"]);
  t->status_control = intOf(dic["status_control"]);
  t->saveHint = kDefaultSaveHint;
  t->submitHint = kDefaultSubmitHint;
  t->defaultAwards = FQAward::buildArrayWithDic(dic);
  t->extraDesc = textOf(dic["extra"]);
  parserFromExtraStr_andTaskInfo(dic["extra"], *t);
  return t;
}

void FQTaskInfo::parserFromExtraStr_andTaskInfo(const Value& extra, FQTaskInfo& info) {
  if (extra.isNullOrNullObject()) return;
  if (info.category != "IOS_STEP" && info.category != "STEP") return;
  Value source = extra.isDictionary() ? extra : jsonOf(extra);
  if (!textOf(source["saveHint"]).empty()) info.saveHint = textOf(source["saveHint"]);
  if (!textOf(source["submitHint"]).empty()) info.submitHint = textOf(source["submitHint"]);
  Value rest = source;
  if (source.contains("layout")) {
    info.viewArray = FQView::buildArrayWithDic(source).value_or(std::vector<std::shared_ptr<FQView>>{});
  } else {
    info.extraDesc = textOf(source["desc"]);
    std::string plist = platform::foundation::Bundle::main()->pathForResource_ofType(info.category, "plist");
    if (!plist.empty()) {
      auto read = platform::foundation::readPlistFile(plist);
      if (read.ok() && read.value.isDictionary()) {
        rest = read.value;
        info.viewArray = FQView::buildArrayWithDic(rest).value_or(std::vector<std::shared_ptr<FQView>>{});
      } else {
        rest = Value();
      }
    }
  }
  info.viewType = textOf(rest["task_list_view_type"]);
  if (rest.contains("location")) {
    const Value& location = rest["location"];
    info.gps = FQGPS::buildQuickWithX_andY_andAccuray(floatOf(location["x"]), floatOf(location["y"]), 0);
    info.allowDis = floatOf(rest["allow_distance"]);
  }
}

std::shared_ptr<FQTaskInfo> FQTaskInfo::copyTask(const FQTaskInfo& s) {
  auto t = std::make_shared<FQTaskInfo>();
  t->mid = s.mid;
  t->serverId = s.serverId;
  t->category = s.category;
  t->name = s.name;
  t->description = s.description;
  t->type = s.type;
  t->active = s.active;
  t->viewType = s.viewType;
  t->allowDis = s.allowDis;
  t->minVersion = s.minVersion;
  t->saveHint = s.saveHint;
  t->submitHint = s.submitHint;
  t->extraDesc = s.extraDesc;
  t->viewArray = s.viewArray;
  if (s.gps) t->gps = FQGPS::buildQuickWithX_andY_andAccuray(s.gps->x, s.gps->y, s.gps->radius);
  for (const auto& a : s.defaultAwards)
    if (a) t->defaultAwards.push_back(FQAward::copyAward(*a));
  return t;
}

std::shared_ptr<FQTaskInfo> FQTaskInfo::mock() {
  auto t = std::make_shared<FQTaskInfo>();
  t->name = "mockWovenlot";
  t->extraDesc = "规则1：不能作弊";
  return t;
}

std::shared_ptr<FQScene> FQScene::buildWithDic(const Value& dic) {
  auto s = std::make_shared<FQScene>();
  s->serverId = intOf(dic["id"]);
  s->type = intOf(dic["type"]);
  s->sortType = intOf(dic["sort_type"]);
  s->title = textOf(dic["title"]);
  s->desc = textOf(dic["description"]);
  s->extraDesc = textOf(dic["extra"]);
  s->active = boolOf(dic["is_active"]);
  s->createTime = dateOf(dic["create_time"]);
  s->updateTime = dateOf(dic["update_time"]);
  s->onlineTime = dateOf(dic["online_time"]);
  Value extra = jsonOf(dic["extra"]);
  if (extra.isDictionary()) {
    s->inputsArray = extra["inputs"];
    s->helpHint = extra["help"];
    s->icon = textOf(extra["icon"]);
    s->iconTag = extra["icon_tag"];
  }
  s->awardArray = FQAward::buildArrayWithDic(dic);
  if (s->type == 0) {
    s->singleTaskInfo = FQTaskInfo::buildWithDic(dic["task_info"]);
    if (auto dao = KQWDAOFactory::createDAOWithType<KQWTaskInfoDAO>())
      s->singleTaskInfo->mid = dao->updateTaskInfo(*s->singleTaskInfo);
  }
  return s;
}

// ---- answers and drafts

namespace {
const char* const kKindNames[] = {"GPSPhotoUrlList", "GPS",          "Remark",        "Address",
                                  "Choice",          "MultiChoice",  "DeviceInfo",    "AttachmentUrlList",
                                  "VideoUrlList",    "AudioUrlList", "PhotoUrlList",  "ShootUploadUrlList"};

std::shared_ptr<FQUserInput> fromList(int32_t kind, const Value& list) {
  auto detail = writeJson(list);
  return FQUserInput::buildUserInputWithType_andDetail(kind, detail.value_or(""));
}

// Kinds 10 and 11: every item needs its image.
std::shared_ptr<FQUserInput> photoList(int32_t kind, const std::vector<FQMediaItem>& items) {
  Value list = Value::array();
  for (const auto& item : items) {
    if (!item.photo) {
      logError("photo can not nil", "FQUserInput");
      return nullptr;
    }
    list.append(Value::dict({{"photo", Value(IOUtil::saveImage(item.photo))}}));
  }
  return fromList(kind, list);
}
}  // namespace

const char* FQUserInput::nameOfKind(int32_t kind) {
  return kind >= 0 && kind < 12 ? kKindNames[kind] : nullptr;
}

void FQUserInput::setUiType(int32_t type) {
  uiType_ = type;
  if (const char* n = nameOfKind(type)) name_ = n;
}

int32_t FQUserInput::getTypeByName(const std::string& name) {
  for (int32_t i = 0; i < 12; ++i)
    if (name == kKindNames[i]) return i;
  return FQInputKindChoice;
}

std::shared_ptr<FQUserInput> FQUserInput::buildUserInputWithType_andDetail(int32_t type, std::string detail) {
  auto u = std::make_shared<FQUserInput>();
  u->setUiType(type);
  u->detail = std::move(detail);
  u->completeDate = Date{platform::foundation::nowEpochSeconds()};
  return u;
}

std::shared_ptr<FQUserInput> FQUserInput::buildGPSUserInputWithPoint(const std::shared_ptr<FQGPS>& gps) {
  if (!gps) {
    logError("gps can not nil", "FQUserInput");
    return nullptr;
  }
  return buildUserInputWithType_andDetail(FQInputKindGPS, gps->getJsonString());
}

std::shared_ptr<FQUserInput> FQUserInput::buildGPSPhotoUrlListWithArray(const std::vector<FQMediaItem>& items) {
  Value list = Value::array();
  for (const auto& item : items) {
    if (!item.gps || !item.photo) {
      logError("gps or photo can not nil", "FQUserInput");
      return nullptr;
    }
    list.append(Value::dict({{"gps", item.gps->getDic()}, {"photo", Value(IOUtil::saveImage(item.photo))}}));
  }
  return fromList(FQInputKindGPSPhotoUrlList, list);
}

std::shared_ptr<FQUserInput> FQUserInput::buildPhotoUrlListWithArray(const std::vector<FQMediaItem>& items) {
  return photoList(FQInputKindPhotoUrlList, items);
}

std::shared_ptr<FQUserInput> FQUserInput::buildShootUploadUrlListWithArray(const std::vector<FQMediaItem>& items) {
  return photoList(FQInputKindShootUploadUrlList, items);
}

std::shared_ptr<FQUserInput> FQUserInput::buildVideoUrlListWithArray(const std::vector<FQMediaItem>& items) {
  Value list = Value::array();
  for (const auto& item : items) {
    if (item.path.empty()) {
      logError("vide path can not nil", "FQUserInput");
      return nullptr;
    }
    list.append(Value::dict({{"photo", Value(item.path)}}));
  }
  return fromList(FQInputKindVideoUrlList, list);
}

std::shared_ptr<FQUserInput> FQUserInput::buildAudioUrlListWithArray(const std::vector<FQMediaItem>& items) {
  Value list = Value::array();
  for (const auto& item : items) {
    if (item.path.empty()) {
      logError("audio path can not nil", "FQUserInput");
      return nullptr;
    }
    list.append(Value::dict({{"photo", Value(item.path)}, {"description", Value(item.desc)}}));
  }
  return fromList(FQInputKindAudioUrlList, list);
}

std::shared_ptr<FQUserInput> FQUserInput::buildFileChooserListWithArray(const std::vector<FQMediaItem>& items) {
  Value list = Value::array();
  for (const auto& item : items) {
    if (!item.path.empty()) {
      list.append(Value::dict({{"photo", Value(item.path)}, {"tag", Value(item.tag)}, {"type", Value("1")}}));
    } else {
      list.append(
          Value::dict({{"photo", Value(IOUtil::saveImage(item.photo))}, {"tag", Value(item.tag)}, {"type", Value("0")}}));
    }
  }
  return fromList(FQInputKindAttachmentUrlList, list);
}

std::shared_ptr<FQUserInput> FQUserInput::buildWithDic(const Value& dic) {
  auto u = std::make_shared<FQUserInput>();
  u->serverId = intOf(dic["id"]);
  u->setUiType(getTypeByName(textOf(dic["name"])));
  u->detail = textOf(dic["content"]);
  u->completeDate = dateFromMillis(dic["complete_time"]);
  return u;
}

std::vector<std::shared_ptr<FQUserInput>> FQUserInput::buildArrayWithDic(const Value& dic) {
  std::vector<std::shared_ptr<FQUserInput>> out;
  for (const Value& item : dic["inputs"]) out.push_back(buildWithDic(item));
  return out;
}

std::shared_ptr<FQUserInput> FQUserInput::copyInstance(const FQUserInput& s) {
  auto u = std::make_shared<FQUserInput>();
  u->setUiType(s.uiType_);
  u->name_ = s.name_;
  u->extraDesc = s.extraDesc;
  u->completeDate = s.completeDate;
  u->detail = s.detail;
  u->delFlag = s.delFlag;
  u->mid = s.mid;
  u->serverId = s.serverId;
  return u;
}

std::shared_ptr<FQTask> FQTask::buildTaskWithTaskId_andUserIputList(int32_t taskId,
                                                                   std::vector<std::shared_ptr<FQUserInput>> list) {
  auto t = std::make_shared<FQTask>();
  t->serverId = taskId;
  t->userinputList = std::move(list);
  t->completeDate = Date{platform::foundation::nowEpochSeconds()};
  return t;
}

std::shared_ptr<FQTask> FQTask::buildWithDic(const Value& dic) {
  auto t = std::make_shared<FQTask>();
  t->serverId = intOf(dic["id"]);
  t->serverStatus = intOf(dic["audit_status"]);
  t->lastAuditTime = dateOf(dic["last_audit_time"]);
  t->completeDate = dateFromMillis(dic["complete_time"]);
  t->taskInfo = FQTaskInfo::buildWithDic(dic["info"]);
  t->awards = FQAward::buildArrayWithDic(dic);
  t->userinputList = FQUserInput::buildArrayWithDic(dic);
  return t;
}

std::shared_ptr<FQTask> FQTask::copyInstance(const FQTask& s) {
  auto t = std::make_shared<FQTask>();
  t->serverId = s.serverId;
  t->serverStatus = s.serverStatus;
  t->completeDate = s.completeDate;
  t->taskInfo = s.taskInfo;
  t->detail = s.detail;
  t->delFlag = s.delFlag;
  t->mid = s.mid;
  t->extraDesc = s.extraDesc;
  t->lastAuditTime = s.lastAuditTime;
  for (const auto& u : s.userinputList)
    if (u) t->userinputList.push_back(FQUserInput::copyInstance(*u));
  return t;
}

// ---- users

std::shared_ptr<FQUser> FQUser::currentUser() {
  auto env = Env::sharedEnv();
  auto user = env->currentUser();
  if (!user) {
    user = std::make_shared<FQUser>();
    env->setCurrentUser(user);
  }
  return user;
}

std::shared_ptr<FQUser> FQUser::buildWithDic(const Value& reply) {
  auto user = currentUser();
  const Value& r = reply["result"];
  user->serverId = intOf(r["id"]);
  user->name = textOf(r["user_name"]);
  user->avatar = intOf(r["avatar"]);
  user->score = intOf(r["score"]);
  user->giftScore = intOf(r["gift_score"]);
  user->qw_score = intOf(r["qw_score"]);
  user->type = "KSUSS";
  user->delFlag = 0;
  user->detail = "";
  return user;
}

std::shared_ptr<FQRank> FQRank::buildWithDic(const Value& dic) {
  auto r = std::make_shared<FQRank>();
  r->rank = intOf(dic["rank"]);
  r->passCount = intOf(dic["pass_count"]);
  r->user = std::make_shared<FQUser>();
  r->user->serverId = intOf(dic["user_id"]);
  r->user->name = textOf(dic["user_name"]);
  r->user->urlPortrait = textOf(dic["avatar_url"]);
  return r;
}
