// A base screen whose appearances are page views of the statistics kit,
// named by the screen's class. Header only: users link platform_ui.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "kits/stats/KestuMobStat.h"
#include "platform/ui/view_controller.h"

class KestuMobStatViewController : public platform::ui::ViewController {
 public:
  // The page name: the name of the object's class.
  virtual std::string kestuMobStatViewName() const {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : typeid(*this).name();
    std::free(name);
    return text;
  }
  void viewDidAppear(bool animated) override {
    KestuMobStat::defaultStat()->pageviewStartWithName(kestuMobStatViewName());
    platform::ui::ViewController::viewDidAppear(animated);
  }
  void viewDidDisappear(bool animated) override {
    KestuMobStat::defaultStat()->pageviewEndWithName(kestuMobStatViewName());
    platform::ui::ViewController::viewDidDisappear(animated);
  }
};
