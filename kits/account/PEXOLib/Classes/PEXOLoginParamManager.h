// The WeChat login parameters kept between the key request and the end of
// the WeChat login. Any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

class PEXOLoginParamManager {
 public:
  static std::shared_ptr<PEXOLoginParamManager> sharedInstance() {
    static auto instance = std::make_shared<PEXOLoginParamManager>();
    return instance;
  }
  std::string mkey() const { return get(mkey_); }
  void setMkey(std::string v) { set(mkey_, std::move(v)); }
  std::string wxAppId() const { return get(wxAppId_); }
  void setWxAppId(std::string v) { set(wxAppId_, std::move(v)); }
  std::string wxBindType() const { return get(wxBindType_); }
  void setWxBindType(std::string v) { set(wxBindType_, std::move(v)); }

 private:
  std::string get(const std::string& field) const {
    std::lock_guard lock(mu_);
    return field;
  }
  void set(std::string& field, std::string v) {
    std::lock_guard lock(mu_);
    field = std::move(v);
  }
  mutable std::mutex mu_;
  std::string mkey_, wxAppId_, wxBindType_;
};
