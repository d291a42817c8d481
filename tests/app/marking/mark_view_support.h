// What the marking screen and view tests share: the snapshot folder and a
// page object answering the height script with a set height.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/web_view.h"

namespace marktest {

inline std::string artifact(const std::string& name) {
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  std::string folder = dir && *dir ? dir : (std::filesystem::temp_directory_path() / "fq-mark-artifacts").string();
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

class SetHeightPage : public platform::ui::WebPage {
 public:
  explicit SetHeightPage(int h = 40) : h_(h) {}
  std::string evaluateScript(platform::ui::WebView&, const std::string& script) override {
    return script == "document.getElementById('view').offsetHeight" ? std::to_string(h_) : "";
  }

 private:
  int h_;
};

}  // namespace marktest
