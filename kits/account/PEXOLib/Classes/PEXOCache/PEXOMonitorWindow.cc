#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOMonitorWindow.h"

#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "platform/foundation/user_defaults.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;

PEXOMonitorWindow::PEXOMonitorWindow() : ui::Window(ui::Rect(0, 0, 320, 44)) {
  setWindowLevel(ui::WindowLevelStatusBar);
  setUserInteractionEnabled(false);
  monitorLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, 320, 44));
  monitorLabel_->setFont(ui::Font::boldSystemFontOfSize(12));
  monitorLabel_->setTextColor(ui::Color::rgba(1, 0, 0, 1));
  monitorLabel_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
  monitorLabel_->setNumberOfLines(0);
  addSubview(monitorLabel_);
  refreshTimer_ = fnd::RunLoop::main().scheduleTimer(1.0, true, [this](fnd::Timer&) { refreshCacheInfo(); });
}

PEXOMonitorWindow::~PEXOMonitorWindow() {
  if (refreshTimer_) refreshTimer_->invalidate();
}

std::string PEXOMonitorWindow::cacheInfoText() {
  fnd::Value cache = fnd::UserDefaults::standard()->objectForKey("pexo_cache_status")["cache"];
  std::string text = "enabled(" + std::to_string(cache["enabled"].integerValue()) + "), [";
  for (const auto& m : cache["modules"])
    text += "{" + NSDictionary_PEXODictionaryAddition::describe(m["id"]) + "," +
            NSDictionary_PEXODictionaryAddition::describe(m["version"]) + "}";
  return text + "]";
}

void PEXOMonitorWindow::refreshCacheInfo() { monitorLabel_->setText(cacheInfoText()); }
