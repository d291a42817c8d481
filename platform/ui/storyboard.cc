/*
 * Keeps two process-wide maps of factories, one for storyboards and one for nibs, and builds
 * controllers and views from them on request. A Storyboard object holds just its name, so each
 * call looks up the map again and sees scenes registered after the object was made. Scenes and
 * their segues may be registered in either order, because both calls create the entry they need.
 * Instantiating a scene runs its factory, then hands the new controller its storyboard and segues.
 */
#include "platform/ui/storyboard.h"

#include <cstdio>
#include <map>

namespace platform::ui {

namespace {
// An entry can hold segues and no factory, when a segue was registered for a scene that was not.
// Lookups therefore test the factory as well as the key.
struct SceneEntry {
  Storyboard::Factory factory;
  std::vector<SegueDefinition> segues;
};
struct BoardEntry {
  std::map<std::string, SceneEntry> scenes;
  std::string initial;
  std::shared_ptr<Storyboard> board;
};
// A function-local static is built on first use, so registration works even from another file's
// static initialiser.
std::map<std::string, BoardEntry>& boards() {
  static std::map<std::string, BoardEntry> b;
  return b;
}
std::map<std::string, Nib::Factory>& nibs() {
  static std::map<std::string, Nib::Factory> n;
  return n;
}
}  // namespace

void Storyboard::registerScene(const std::string& sb, const std::string& id, Factory f,
                               bool initial) {
  auto& b = boards()[sb];
  // Replaces the factory alone; segues already registered for the scene stay.
  b.scenes[id].factory = std::move(f);
  if (initial || b.initial.empty()) b.initial = initial ? id : b.initial;
  if (initial) b.initial = id;
}

void Storyboard::registerSegue(const std::string& sb, const std::string& source,
                               const std::string& segueId, SegueKind kind,
                               const std::string& destination) {
  SegueDefinition def;
  def.identifier = segueId;
  def.kind = kind;
  // Captures names, not objects: the destination is looked up when the segue asks for it, so it
  // may be registered later.
  def.destination = [sb, destination]() -> std::shared_ptr<ViewController> {
    auto board = storyboardWithName_bundle(sb);
    return board ? board->instantiateViewControllerWithIdentifier(destination) : nullptr;
  };
  registerSegueDefinition(sb, source, std::move(def));
}

void Storyboard::registerSegueDefinition(const std::string& sb, const std::string& source,
                                         SegueDefinition def) {
  // Identifiers are unique within a scene: a repeated one replaces the earlier definition in its
  // place.
  auto& segues = boards()[sb].scenes[source].segues;
  for (auto& s : segues)
    if (s.identifier == def.identifier) {
      s = std::move(def);
      return;
    }
  segues.push_back(std::move(def));
}

void Storyboard::resetRegistry() { boards().clear(); }

std::shared_ptr<Storyboard> Storyboard::storyboardWithName_bundle(const std::string& name) {
  auto it = boards().find(name);
  if (it == boards().end()) {
    std::fprintf(stderr, "ui: no storyboard named \"%s\"\n", name.c_str());
    return nullptr;
  }
  if (!it->second.board) it->second.board = std::make_shared<Storyboard>(name);
  return it->second.board;
}

bool Storyboard::hasScene(const std::string& id) const {
  auto it = boards().find(name_);
  return it != boards().end() && it->second.scenes.count(id) && it->second.scenes.at(id).factory;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(
    const std::string& id) {
  auto it = boards().find(name_);
  if (it == boards().end() || !it->second.scenes.count(id) || !it->second.scenes[id].factory) {
    std::fprintf(stderr, "ui: storyboard \"%s\" has no scene \"%s\"\n", name_.c_str(), id.c_str());
    return nullptr;
  }
  // The factory may register more scenes, since std::map insertions leave this reference valid,
  // but it must not clear the registry.
  SceneEntry& e = it->second.scenes[id];
  auto vc = e.factory();
  if (!vc) return nullptr;
  // shared_from_this needs a board owned by a shared_ptr, as storyboardWithName_bundle makes it.
  vc->setStoryboard(shared_from_this());
  for (auto& s : e.segues) vc->addSegue(s);
  return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
  auto it = boards().find(name_);
  if (it == boards().end() || it->second.initial.empty()) return nullptr;
  return instantiateViewControllerWithIdentifier(it->second.initial);
}

void Nib::registerNib(const std::string& name, Factory f) { nibs()[name] = std::move(f); }

void Nib::registerView(const std::string& name, std::function<std::shared_ptr<View>()> make) {
  // The owner is ignored, and a null view gives an empty list instead of a list holding null.
  nibs()[name] = [make](Responder*) -> std::vector<std::shared_ptr<View>> {
    auto v = make();
    if (!v) return {};
    return {v};
  };
}

bool Nib::hasNib(const std::string& name) { return nibs().count(name) > 0; }

std::vector<std::shared_ptr<View>> Nib::loadNibNamed_owner(const std::string& name,
                                                          Responder* owner) {
  auto it = nibs().find(name);
  if (it == nibs().end()) {
    std::fprintf(stderr, "ui: no nib named \"%s\"\n", name.c_str());
    return {};
  }
  return it->second(owner);
}

void Nib::resetRegistry() { nibs().clear(); }

}  // namespace platform::ui
