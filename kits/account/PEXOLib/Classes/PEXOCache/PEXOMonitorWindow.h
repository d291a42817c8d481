// A small window a host application may show to watch the page cache: the
// stored "enabled" value and each module's id and version, refreshed every
// second. Takes no touches. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

class PEXOMonitorWindow : public platform::ui::Window {
 public:
  PEXOMonitorWindow();
  ~PEXOMonitorWindow() override;
  platform::ui::Label* monitorLabel() const { return monitorLabel_.get(); }
  void refreshCacheInfo();
  // "enabled(1), [{id,version}...]" of the stored status.
  static std::string cacheInfoText();

 private:
  std::shared_ptr<platform::ui::Label> monitorLabel_;
  std::shared_ptr<platform::foundation::Timer> refreshTimer_;
};
