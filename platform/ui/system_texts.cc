/*
 * Looks an English text up in a small Chinese table when the user's preferred languages call for
 * it, and otherwise returns it unchanged. The English text itself is the key, so a caller's
 * wording must match a table entry exactly.
 */
#include "platform/ui/system_texts.h"

#include <utility>
#include <vector>

#include "platform/foundation/bundle.h"

namespace platform::ui {
namespace {

// Simplified Chinese, as the system's own controls show it.
constexpr std::pair<std::string_view, std::string_view> kChinese[] = {
    {"Back", "返回"},         {"Cancel", "取消"},         {"Cc: ", "抄送："},       {"Delete", "删除"},
    {"Done", "完成"},         {"Edit", "编辑"},           {"Moments", "时刻"},      {"New Mail", "新邮件"},
    {"New Message", "新信息"}, {"Photos", "照片"},        {"Refresh", "刷新"},      {"Retake", "重拍"},
    {"Save", "存储"},         {"Search", "搜索"},         {"Send", "发送"},         {"To: ", "收件人："},
    {"Use Photo", "使用照片"}, {"Cannot Open Page", "无法打开网页"},
};

// Simplified Chinese for "zh-Hans", "zh-CN", "zh_CN", "zh-SG", and "zh";
// none for traditional Chinese or any other language.
bool simplifiedChinese(const std::string& language) {
  if (language.rfind("zh", 0) != 0) return false;
  if (language.size() == 2) return true;
  if (language[2] != '-' && language[2] != '_') return false;
  // "zh-Hans-CN" leaves "Hans-CN" and passes by prefix; "zh-Hant" leaves "Hant" and fails.
  const std::string rest = language.substr(3);
  return rest.rfind("Hans", 0) == 0 || rest == "CN" || rest == "SG";
}

}  // namespace

std::string systemText(std::string_view english) {
  for (const std::string& language : foundation::Bundle::preferredLocalizations()) {
    if (simplifiedChinese(language)) {
      for (const auto& [from, to] : kChinese)
        if (from == english) return std::string(to);
      break;
    }
    // English ranked above Chinese ends the search: "en-US, zh-Hans" gives English, while "fr,
    // zh-Hans" skips French and gives Chinese.
    if (language == "en" || language.rfind("en-", 0) == 0 || language.rfind("en_", 0) == 0) break;
  }
  return std::string(english);
}

}  // namespace platform::ui
