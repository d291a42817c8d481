#include "kits/account/PEXOLib/Classes/PexoError.h"

#include <map>

namespace {

using Table = std::map<int64_t, const char*>;
const char* kUnknown = "未知错误";

std::string lookUp(const Table& table, int64_t code) {
  auto it = table.find(code);
  return it == table.end() ? kUnknown : it->second;
}

const Table& loginTable() {
  static const Table t = {
      {-303, "ptoken失效"}, {-302, "ksstoken校验失败"}, {-301, "用户未登录"}, {-200, "网络超时"},
      {-107, "图片过大"}, {-2, "请求错误"}, {-1, "请求错误"}, {0, "成功"}, {1, "用户名格式错误"},
      {2, "用户名不存在"}, {3, "动态密码不存在或已过期"}, {4, "登录密码错误"},
      {6, "验证码不匹配，请重新输入验证码"}, {16, "对不起，您现在无法登陆(被强反作弊策略直接拒绝)"},
      {257, "请输入验证码"}, {100001, "通信错误"}, {100002, "通信错误"}, {110003, "用户名已存在"},
      {110012, "密码是极弱密码"}, {110013, "密码格式错误"}, {110024, "请激活邮箱"},
      {110031, "图片验证码输入错误"}, {120013, "登陆密码格式错误"},
      {130001, "同一手机校验请求频度过快"}, {130003, "短信验证码输入错误"},
      {130004, "短信验证码已过期"}, {130005, "用户名为空"}, {130007, "用户名不可用"},
      {130010, "密码为空"}, {130016, "产品线申请下发的短信条数超出预算"},
      {130017, "同一手机申请下发短信次数过多"}, {130018, "手机号为空"}, {130019, "用户名格式错误"},
      {130020, "手机号已被绑定"}, {130021, "短信验证码为空"}, {130022, "请申请下发短信验证码"},
      {130025, "必填项填写不完整"}, {140003, "系统错误"}, {140004, "tpl或appid错误"},
      {140005, "ip授权错误"}, {140008, "接口版本太老，需要升级至新版接口"}, {160100, "补填用户名为空"},
      {160102, "ksuss为空"}, {160103, "用户不在线"}, {160104, "用户已有用户名"},
      {160105, "补填用户的用户名不可用"},
      {160106, "强制下线失败（补填用户名成功，需要用户主动登陆）"},
      {160107, "重新登陆失败（补填用户名成功，需要用户主动登陆）"}, {160110, "补填用户名格式错误"},
      {160111, "补填用户名已被占用"}, {400021, "用户不在线"}, {1605001, "参数错误"},
      {1605002, "系统错误"}, {1605003, "用户信息错误"}};
  return t;
}

const Table& oauthTable() {
  static const Table t = {{-1, "系统其他错误"},      {10, "第三方平台不支持"},
                          {17, "无效的第三方uid"},   {18, "无效的act操作"},
                          {19, "无效的access token"}, {401, "wendrel登录错误"},
                          {501, "取消授权操作"},     {502, "获取不到第三方用户信息"},
                          {901, "用户绑定错误"},     {119990, "用户未登录"}};
  return t;
}

const Table& smsRegTable() {
  static const Table t = {{0, "注册成功"}, {1, "短信格式错误"}, {2, "短信不存在"},
                          {3, "用户名不存在"}, {5, "手机号已被注册"}};
  return t;
}

}  // namespace

std::string PexoError::getErrorStrWithCode(int64_t code) { return lookUp(loginTable(), code); }
std::string PexoError::getOauthErrorStrWithCode(int64_t code) { return lookUp(oauthTable(), code); }
std::string PexoError::getSmsRegErrorStrWithCode(int64_t code) {
  if (smsRegTable().count(code)) return lookUp(smsRegTable(), code);
  return getErrorStrWithCode(code);
}
