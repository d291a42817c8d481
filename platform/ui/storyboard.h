// Storyboards and nibs: registries of factories under the names screens use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {

// A storyboard: scenes (controller factories) by identifier, one initial
// scene, and segues per scene. Registration happens at start-up (main
// thread); the registry lives for the process.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  using Factory = std::function<std::shared_ptr<ViewController>()>;

  // Registers (or replaces) a scene. `initial` makes it the initial scene.
  static void registerScene(const std::string& storyboard, const std::string& identifier,
                            Factory factory, bool initial = false);
  // A segue leaving the scene `sourceIdentifier` towards the scene
  // `destinationIdentifier` of the same storyboard.
  static void registerSegue(const std::string& storyboard, const std::string& sourceIdentifier,
                            const std::string& segueIdentifier, SegueKind kind,
                            const std::string& destinationIdentifier);
  // A segue with its own definition (custom destinations).
  static void registerSegueDefinition(const std::string& storyboard,
                                      const std::string& sourceIdentifier, SegueDefinition def);
  // Forgets every storyboard (tests).
  static void resetRegistry();

  // The storyboard, or null when none is registered under the name.
  static std::shared_ptr<Storyboard> storyboardWithName_bundle(const std::string& name);

  const std::string& name() const { return name_; }
  // A new controller of the scene, with its segues and storyboard set; null
  // (logged) for an unknown identifier.
  std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(
      const std::string& identifier);
  std::shared_ptr<ViewController> instantiateInitialViewController();
  bool hasScene(const std::string& identifier) const;

  explicit Storyboard(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

// Nibs: a factory per nib name making its top-level views; the owner (may
// be null) is the object the nib's outlets and actions connect to.
class Nib {
 public:
  using Factory = std::function<std::vector<std::shared_ptr<View>>(Responder* owner)>;
  static void registerNib(const std::string& name, Factory factory);
  // A nib with one view made by `make` (the common case).
  static void registerView(const std::string& name, std::function<std::shared_ptr<View>()> make);
  static bool hasNib(const std::string& name);
  // The top-level views; empty (logged) for an unknown name.
  static std::vector<std::shared_ptr<View>> loadNibNamed_owner(const std::string& name,
                                                              Responder* owner);
  static void resetRegistry();
};

}  // namespace platform::ui
