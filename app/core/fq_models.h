// The service models: the records the service sends and the ones the
// application keeps or submits. Plain mutable holders built on the main
// thread; builders never fail (a missing or malformed value gives the
// field's empty value: 0, no, "" or nothing).
//
// Texts that the platform lets be nil are "" here when absent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"

// Reading rules shared by every builder and by the reply parser.
namespace FQRead {
using platform::foundation::Value;
// Numbers: their integer part; texts: the leading decimal integer; 32-bit saturated; else 0.
int32_t intOf(const Value& v);
// The same with a decimal number (fraction, exponent); else 0.
float floatOf(const Value& v);
// Numbers: non-zero; texts: Y y T t or 1-9 first (after space, sign, zeros); else no.
bool boolOf(const Value& v);
// Texts unchanged; numbers as decimal text; anything else "".
std::string textOf(const Value& v);
// "yyyy-MM-dd HH:mm:ss" in the local zone; anything else gives nothing.
std::optional<platform::foundation::Date> dateOf(const Value& v);
// Milliseconds since 1970 (number or numeric text) as a date.
platform::foundation::Date dateFromMillis(const Value& v);
// The value parsed from a JSON text (null when empty, not a text or not JSON).
Value jsonOf(const Value& v);
}  // namespace FQRead

class FQModel {
 public:
  virtual ~FQModel() = default;
  int32_t mid = 0;       // local id in the store; 0 until stored
  int32_t serverId = 0;  // id on the server; 0 for records made on the device
  std::string extraDesc;
};

class FQGPS;
class FQTaskInfo;
class FQTask;
class FQView;

class FQAward : public FQModel {
 public:
  std::string type;  // "FQScore" for points, any other text names a gift
  std::string value;
  std::string displayName;
  int32_t status = 0;

  static std::shared_ptr<FQAward> buildWithDic(const platform::foundation::Value& dic);
  // One award per element of dic's "awards".
  static std::vector<std::shared_ptr<FQAward>> buildArrayWithDic(const platform::foundation::Value& dic);
  static std::shared_ptr<FQAward> quickBuildWithName_andType_andValue_andStatue(std::string name, std::string type,
                                                                                 std::string value, int32_t status);
  // displayName, type, value and status.
  static std::shared_ptr<FQAward> copyAward(const FQAward& award);
};

class FQAttribute : public FQModel {
 public:
  std::string type;
  std::string value;
  int32_t buttonType = 0;
  static std::shared_ptr<FQAttribute> buildWithDic(const platform::foundation::Value& dic);
};

class FQComponent : public FQModel {
 public:
  std::string type;
  std::string category;
  std::string hint;
  bool necessary = false;
  platform::foundation::Value options;  // the array as sent
  std::string sub_type;
  int32_t range = 0;
  std::string url;
  std::string thumbnailUrl;
  float width = 0;
  float height = 0;
  int32_t gpsFlag = 0;
  platform::foundation::Value title;  // "name" and "icon"
  std::string descStr;
  std::string downloadUrl;
  int32_t file_type = 0;
  int32_t min = 0;
  int32_t max = 0;
  float fontSize = 0;
  std::optional<platform::ui::Color> color;
  int32_t min_resolution_height = 0;
  int32_t min_resolution_width = 0;
  int32_t time = 0;
  int32_t quality = 0;
  std::shared_ptr<void> annotation;  // the map component's annotation, set by the component factory

  static std::shared_ptr<FQComponent> buildWithDic(const platform::foundation::Value& dic);
};

class FQView : public FQModel {
 public:
  std::vector<std::shared_ptr<FQComponent>> componentArray;
  std::vector<std::shared_ptr<FQAttribute>> attributeArray;

  static std::shared_ptr<FQView> buildWithDic(const platform::foundation::Value& dic);
  // The pages of "layout"."pages"; nothing when "app_version" is above the
  // application's "Auto Update Version Code".
  static std::optional<std::vector<std::shared_ptr<FQView>>> buildArrayWithDic(
      const platform::foundation::Value& layout);
  // The value of the first attribute of that type; "" when none.
  std::string getAttributeValueFromType(const std::string& type) const;
  // buttonType of the first attribute; 0 without attributes.
  int32_t getBottomType() const;
};

class FQGPS : public FQModel {
 public:
  float x = 0;  // longitude
  float y = 0;  // latitude
  float radius = 0;
  std::string type;
  int32_t direction = 0;

  static std::shared_ptr<FQGPS> buildQuickWithX_andY_andAccuray(float x, float y, float accuracy);
  // "radius", "type", "direction", "x", "y".
  platform::foundation::Value getDic() const;
  std::string getJsonString() const;
};

class FQAddress : public FQModel {
 public:
  std::string streetNumber, streetName, district, city, province, adderTitle;
};

class FQTaskInfo : public FQModel {
 public:
  std::string category;
  std::string name;
  std::string description;
  int32_t type = 0;
  bool active = false;
  int32_t minVersion = 0;
  int32_t peopleNum = 0;
  bool isApply = false;
  int32_t leftNum = 0;
  int32_t overTime = 0;
  int32_t status_control = 0;
  std::vector<std::shared_ptr<FQAward>> defaultAwards;
  std::string saveHint;
  std::string submitHint;
  std::vector<std::shared_ptr<FQView>> viewArray;
  std::string viewType;
  std::shared_ptr<FQGPS> gps;
  float allowDis = 0;

  static const char* const kDefaultSaveHint;    // "任务已保存至自宅-待提交任务"
  static const char* const kDefaultSubmitHint;  // "你已成功提交，请等待审核"

  static std::shared_ptr<FQTaskInfo> buildWithDic(const platform::foundation::Value& dic);
  // Fills the fields that come from the "extra" value (step categories only).
  static void parserFromExtraStr_andTaskInfo(const platform::foundation::Value& extra, FQTaskInfo& info);
  static std::shared_ptr<FQTaskInfo> copyTask(const FQTaskInfo& info);
  static std::shared_ptr<FQTaskInfo> mock();
};

class FQScene : public FQModel {
 public:
  int32_t type = 0;  // 0: one task in singleTaskInfo
  int32_t sortType = 0;
  std::string title;
  std::string desc;
  platform::foundation::Value inputsArray;
  platform::foundation::Value helpHint;
  std::string icon;
  platform::foundation::Value iconTag;
  bool active = false;
  std::optional<platform::foundation::Date> createTime, updateTime, onlineTime;
  std::vector<std::shared_ptr<FQAward>> awardArray;
  std::shared_ptr<FQTaskInfo> singleTaskInfo;

  // Stores the single task info in the local store (its mid is set).
  static std::shared_ptr<FQScene> buildWithDic(const platform::foundation::Value& dic);
};

// The kind of an answer.
enum FQInputKind : int32_t {
  FQInputKindGPSPhotoUrlList = 0,
  FQInputKindGPS = 1,
  FQInputKindRemark = 2,
  FQInputKindAddress = 3,
  FQInputKindChoice = 4,
  FQInputKindMultiChoice = 5,
  FQInputKindDeviceInfo = 6,
  FQInputKindAttachmentUrlList = 7,
  FQInputKindVideoUrlList = 8,
  FQInputKindAudioUrlList = 9,
  FQInputKindPhotoUrlList = 10,
  FQInputKindShootUploadUrlList = 11,
};

// One item of a media list ("photo", "gps", "path", "tag", "desc").
struct FQMediaItem {
  std::shared_ptr<const platform::ui::Image> photo;
  std::shared_ptr<FQGPS> gps;
  std::string path;
  std::string tag;
  std::string desc;
};

class FQUserInput : public FQModel {
 public:
  int32_t uiType() const { return uiType_; }
  // Sets the kind and, for 0 to 11, its name.
  void setUiType(int32_t type);
  const std::string& name() const { return name_; }
  std::string detail;
  std::optional<platform::foundation::Date> completeDate;
  int32_t delFlag = 0;
  std::weak_ptr<FQTask> task;  // kept empty by the builders

  // The kind of a name; any other name gives 4.
  static int32_t getTypeByName(const std::string& name);
  static const char* nameOfKind(int32_t kind);  // nullptr outside 0..11
  static std::shared_ptr<FQUserInput> buildUserInputWithType_andDetail(int32_t type, std::string detail);
  // Nothing (after an ERROR log) without a fix.
  static std::shared_ptr<FQUserInput> buildGPSUserInputWithPoint(const std::shared_ptr<FQGPS>& gps);
  // Media lists: photos are saved to the photo cache (IOUtil::saveImage).
  // Nothing (after an ERROR log) when an item lacks what its kind needs.
  static std::shared_ptr<FQUserInput> buildGPSPhotoUrlListWithArray(const std::vector<FQMediaItem>& items);
  static std::shared_ptr<FQUserInput> buildPhotoUrlListWithArray(const std::vector<FQMediaItem>& items);
  static std::shared_ptr<FQUserInput> buildShootUploadUrlListWithArray(const std::vector<FQMediaItem>& items);
  static std::shared_ptr<FQUserInput> buildVideoUrlListWithArray(const std::vector<FQMediaItem>& items);
  static std::shared_ptr<FQUserInput> buildAudioUrlListWithArray(const std::vector<FQMediaItem>& items);
  static std::shared_ptr<FQUserInput> buildFileChooserListWithArray(const std::vector<FQMediaItem>& items);
  static std::shared_ptr<FQUserInput> buildWithDic(const platform::foundation::Value& dic);
  // One answer per element of the history entry's "inputs".
  static std::vector<std::shared_ptr<FQUserInput>> buildArrayWithDic(const platform::foundation::Value& dic);
  static std::shared_ptr<FQUserInput> copyInstance(const FQUserInput& input);

 private:
  int32_t uiType_ = 0;
  std::string name_;
};

class FQTask : public FQModel {
 public:
  std::vector<std::shared_ptr<FQUserInput>> userinputList;
  std::shared_ptr<FQTaskInfo> taskInfo;
  std::optional<platform::foundation::Date> completeDate;
  int32_t serverStatus = 0;
  std::optional<platform::foundation::Date> lastAuditTime;
  std::vector<std::shared_ptr<FQAward>> awards;
  std::string detail;
  int32_t delFlag = 0;

  static std::shared_ptr<FQTask> buildTaskWithTaskId_andUserIputList(
      int32_t taskId, std::vector<std::shared_ptr<FQUserInput>> list);
  static std::shared_ptr<FQTask> buildWithDic(const platform::foundation::Value& dic);
  // New answer objects, the same task info, no awards.
  static std::shared_ptr<FQTask> copyInstance(const FQTask& task);
};

class FQUser : public FQModel {
 public:
  int32_t wendrel_uid = 0;
  std::string name;
  int32_t avatar = 0;
  int32_t score = 0;
  int32_t giftScore = 0;
  int32_t qw_score = 0;
  std::string urlPortrait;
  std::string type;
  std::string detail;
  int32_t delFlag = 0;

  // Updates the signed-in user (Env) from the reply's "result" and answers it.
  static std::shared_ptr<FQUser> buildWithDic(const platform::foundation::Value& reply);
  // Env's signed-in user, made empty on first use.
  static std::shared_ptr<FQUser> currentUser();
};

class FQRank : public FQModel {
 public:
  int32_t rank = 0;
  std::shared_ptr<FQUser> user;
  int32_t passCount = 0;
  static std::shared_ptr<FQRank> buildWithDic(const platform::foundation::Value& dic);
};

class FQMessage : public FQModel {
 public:
  int32_t noticeId = 0;
  std::string title;
  std::string desc;
  std::string content;
  std::string url;
  int32_t type = 0;  // 1 new, 0 opened
  std::optional<platform::foundation::Date> publishDate;
  std::optional<platform::foundation::Date> wsCreateTime;
};

class FQCondition : public FQModel {
 public:
  std::string title;
  int32_t level = 0;
  int32_t current = 0;
  int32_t total = 0;
};

class FQRelation : public FQModel {
 public:
  std::string title;
  std::string nextTitle;
  std::vector<std::shared_ptr<FQCondition>> conditions;
  std::vector<std::shared_ptr<FQUser>> follows;
};

class FQChannel : public FQModel {
 public:
  int32_t totalUser = 0;
  int32_t totalGift = 0;
  int32_t Participator = 0;
  int32_t todayMyFollow = 0;
  int32_t todayFollow = 0;
  std::string expectAawrd;
  platform::foundation::Value targetArray = platform::foundation::Value::array();
  std::string link;
  platform::foundation::Value lastInfo = platform::foundation::Value::dictionary();
  int32_t shareFlag = 0;
};

class FQPush : public FQModel {
 public:
  std::string pushAppId, pushChannelId, pushUserId;
};

class FQVoteChoice : public FQModel {
 public:
  std::string name;
  std::string intro;
  int32_t voteNum = 0;
  std::string largeIntro;
  std::string urlPortrait;
  std::string urlBgPic;
  std::string pinyin;
};
