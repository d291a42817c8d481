// The marking models and how each is built from the marking service's JSON.
// Builders never fail: a missing key gives the property's empty value.
// Main thread, as every model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

class MarkUtil {
 public:
  // Single-precision product.
  static float multiValueA_withValueB(float a, float b);
  // Quotient truncated toward zero; 0 when b is 0.
  static int32_t divValueA_withValueB(int32_t a, int32_t b);
};

class CMarkModel {
 public:
  virtual ~CMarkModel() = default;
  int32_t mid = 0;  // nothing here sets it
};

class CMarkTask : public CMarkModel {
 public:
  int32_t markId = 0;
  int32_t status = 0;
  std::string proName;
  int32_t proType = 0;
  std::string description;
  platform::foundation::Value setting;  // parsed "setting" text; null when it was empty
  std::optional<platform::foundation::Date> publishTime;
  std::optional<platform::foundation::Date> expirationTime;
  int32_t unitPageCount = 0;
  int32_t pageCount = 0;      // in units of unitPageCount pages
  int32_t donePageCount = 0;  // the same
  std::string pageTemplate;
  std::string pageReward;  // reward of one unit, "%.2f"
  int32_t testerStatus = 0;

  static std::shared_ptr<CMarkTask> buildWithDic(const platform::foundation::Value& dic);
};

enum CMarkQuestionType : int32_t {
  CMarkQuestionTypeSingle = 1,
  CMarkQuestionTypeText = 3,
  CMarkQuestionTypeAudio = 5,
  CMarkQuestionTypePicture = 6,
};

class CMarkQuestion : public CMarkModel {
 public:
  int32_t queId = 0;
  std::string content;
  platform::foundation::Value extra;
  bool required = false;
  CMarkQuestionType questionType = CMarkQuestionTypeText;
  platform::foundation::Value choices;
  platform::foundation::Value validates;
  // The answer record: {"type": the type text, "content": ""}; a mutable
  // dictionary shared with the view that shows the question.
  platform::foundation::Value answer = platform::foundation::Value::dictionary();

  static std::shared_ptr<CMarkQuestion> buildWithDic(const platform::foundation::Value& dic);
  // "text" 3, "single" 1, "app_audio" 5, "app_picture" 6, anything else 3.
  static CMarkQuestionType typeFromText(const std::string& type);
};

class CMarkPage : public CMarkModel {
 public:
  int32_t markId = 0;
  std::string pageId;
  int32_t valid = 0;
  std::string brief;
  std::optional<platform::foundation::Date> receiveTime;
  int32_t leftTime = 0;
  int32_t minTime = 0;
  std::string log;
  std::vector<std::vector<std::shared_ptr<CMarkQuestion>>> stepArray;
  int32_t donePageCount = 0;  // server pages
  int32_t unitPageCount = 0;

  static std::shared_ptr<CMarkPage> buildWithDic(const platform::foundation::Value& dic);
};

class CMarkTaskRank {
 public:
  std::string userName;
  int32_t donePageCount = 0;
  int32_t rank = 0;
  int32_t userId = 0;

  static std::shared_ptr<CMarkTaskRank> buildWithDic(const platform::foundation::Value& dic);
};
