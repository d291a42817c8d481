// View controllers: the life cycle of a screen, containment, modal
// presentation and segues. Main thread only.
//
// Transitions (push, pop, present, dismiss, tab changes) happen at once,
// animated or not: the appearance calls run in order before the call
// returns, and a completion runs after viewDidAppear / viewDidDisappear.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bar_items.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace platform::ui {

class NavigationController;
class TabBarController;
class Storyboard;
class StoryboardSegue;
class Control;

enum class StatusBarStyle { defaultStyle = 0, lightContent = 1 };
enum class StatusBarAnimation { none = 0, fade = 1, slide = 2 };
enum class InterfaceOrientation {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeRight = 3,
  landscapeLeft = 4
};
// Masks: bit n for orientation n.
enum InterfaceOrientationMask : unsigned {
  InterfaceOrientationMaskPortrait = 1 << 1,
  InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
  InterfaceOrientationMaskLandscapeRight = 1 << 3,
  InterfaceOrientationMaskLandscapeLeft = 1 << 4,
  InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

enum class ModalPresentationStyle { fullScreen, pageSheet, formSheet, overFullScreen, custom };
enum class ModalTransitionStyle { coverVertical, flipHorizontal, crossDissolve, partialCurl };

// How a segue shows its destination. An embed segue is a container of the
// scene: it runs by itself while the source's view loads (before
// viewDidLoad), prepareForSegue_sender included, and puts the destination
// in as a child whose view fills the container view.
enum class SegueKind { push, show, modal, replace, custom, embed };

// A segue as a storyboard defines it.
struct SegueDefinition {
  std::string identifier;
  SegueKind kind = SegueKind::push;
  // Makes the destination (a storyboard scene).
  std::function<std::shared_ptr<ViewController>()> destination;
  // For custom segues.
  std::function<void(StoryboardSegue&)> perform;
  bool animated = true;
  // Embed segues: the tag of the container view in the source's view (0 or
  // not found: the whole view).
  int containerViewTag = 0;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  // With a nib name: loadView takes the first view of that registered nib.
  explicit ViewController(std::string nibName);
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The view, loaded on first use (loadView, then viewDidLoad).
  const std::shared_ptr<View>& view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  void setView(std::shared_ptr<View> v);
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { view(); }
  const std::string& nibName() const { return nibName_; }

  // Life cycle (override and call the base).
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  // Appearance forwarding: begin(true) sends viewWillAppear, end sends
  // viewDidAppear (begin(false)/end the disappear pair); repeated calls in
  // the same state do nothing. Children whose views are inside this view
  // hear the same.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  enum class Appearance { disappeared, appearing, appeared, disappearing };
  Appearance appearance() const { return appearance_; }
  // True between viewDidAppear and viewWillDisappear.
  bool isVisible() const { return appearance_ == Appearance::appeared; }

  // Title; setting it also sets the navigation item's and tab item's title.
  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& t);
  NavigationItem* navigationItem();
  TabBarItem* tabBarItem();
  void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
  bool hidesBottomBarWhenPushed = false;

  // Containment. The parent owns its children; parentViewController is not
  // owned.
  ViewController* parentViewController() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
    return children_;
  }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}
  // Asked by the navigation bar's standard back item before it pops this
  // screen: false keeps it (the screen may show why, or leave by itself).
  // Every way off a navigation stack ends in
  // didMoveToParentViewController(nullptr).
  virtual bool navigationShouldPopOnBackItem() { return true; }
  // The nearest navigation / tab bar controller above this one, or null.
  NavigationController* navigationController() const;
  // How far a translucent navigation bar shown over this screen covers its
  // view from the top (0 under an opaque or hidden bar, or without one).
  double topLayoutGuideLength() const;
  TabBarController* tabBarController() const;

  // Modal presentation. Refused (false, logged) when this controller (or the
  // container that presents for it) already presents one or is not in a window.
  bool presentViewController_animated_completion(const std::shared_ptr<ViewController>& vc,
                                                 bool animated,
                                                 std::function<void()> completion = nullptr);
  // Dismisses what this controller presents, or, when it presents nothing,
  // the controller that presents it (with everything above).
  void dismissViewControllerAnimated_completion(bool animated,
                                                std::function<void()> completion = nullptr);
  const std::shared_ptr<ViewController>& presentedViewController() const { return presented_; }
  ViewController* presentingViewController() const;
  // Escape (the Escape key of a window, or the system's escape gesture): a
  // presented screen closes as its cancel would. By default a presented
  // controller dismisses itself (animated) and answers true; one that is
  // not presented answers false. Pickers and composers cancel.
  virtual bool accessibilityPerformEscape();
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::fullScreen;
  ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::coverVertical;
  bool definesPresentationContext = false;
  // Under a translucent navigation bar, the navigation controller sets the
  // top content inset of this controller's scroll view (the view itself or
  // its first subview) to the height of the status and navigation bars.
  bool automaticallyAdjustsScrollViewInsets = true;

  // Segues. performSegue runs prepareForSegue and shows the destination
  // (shouldPerformSegue is not asked, as on the platform); triggerSegue is
  // what a control wired to the segue does: it asks shouldPerformSegue
  // first. Unknown identifiers are logged and ignored (false).
  void addSegue(SegueDefinition def);
  bool hasSegue(const std::string& identifier) const;
  bool performSegueWithIdentifier_sender(const std::string& identifier, std::any sender);
  bool triggerSegue(const std::string& identifier, std::any sender);
  virtual bool shouldPerformSegueWithIdentifier_sender(const std::string& identifier,
                                                       const std::any& sender) {
    return true;
  }
  virtual void prepareForSegue_sender(StoryboardSegue& segue, const std::any& sender) {}
  // Wires a control's touch-up-inside to triggerSegue (sender: the control).
  void connectSegueToControl(Control& control, const std::string& identifier);
  // The storyboard this controller came from, or null.
  std::shared_ptr<Storyboard> storyboard() const { return storyboard_.lock(); }
  void setStoryboard(const std::shared_ptr<Storyboard>& sb) { storyboard_ = sb; }

  // Screen questions.
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::defaultStyle; }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const {
    return StatusBarAnimation::fade;
  }
  virtual bool shouldAutorotate() const { return true; }
  virtual unsigned supportedInterfaceOrientations() const {
    return InterfaceOrientationMaskPortrait;
  }
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    return o == InterfaceOrientation::portrait;
  }
  // Rotation of the interface (Window::rotateToInterfaceOrientation): before
  // the status bar turns, and after, with the orientation it left.
  virtual void willRotateToInterfaceOrientation_duration(InterfaceOrientation to, double duration) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) {}
  // The application's status-bar orientation.
  InterfaceOrientation interfaceOrientation() const;
  void setNeedsStatusBarAppearanceUpdate();
  // The child that shows the screen's content (top of a navigation stack,
  // selected tab), or null.
  virtual ViewController* childViewControllerForStatusBarStyle() const { return nullptr; }

  // The class name without namespaces, from RTTI.
  std::string className() const;

  Responder* nextResponder() const override;

 protected:
  // Containers: the part of the view children are laid out in.
  friend class NavigationController;
  friend class TabBarController;
  void setParentRaw(ViewController* p) { parent_ = p; }
  void addChildRaw(const std::shared_ptr<ViewController>& c);
  void removeChildRaw(const ViewController* c);

 private:
  ViewController* presentationHost();
  void runSegue(const std::string& identifier, const std::any& sender);
  void runEmbedSegues();
  std::string nibName_;
  std::shared_ptr<View> view_;
  bool loading_ = false;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  Appearance appearance_ = Appearance::disappeared;
  bool animatedTransition_ = false;
  // Top inset added by the navigation controller (see above).
  double adjustedTopInset_ = 0;
  std::vector<SegueDefinition> segues_;
  std::weak_ptr<Storyboard> storyboard_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, ViewController* source,
                  std::shared_ptr<ViewController> destination)
      : identifier_(std::move(identifier)), source_(source), destination_(std::move(destination)) {}
  virtual ~StoryboardSegue() = default;
  const std::string& identifier() const { return identifier_; }
  // Not owned; the controller that performs the segue.
  ViewController* sourceViewController() const { return source_; }
  const std::shared_ptr<ViewController>& destinationViewController() const { return destination_; }

 private:
  std::string identifier_;
  ViewController* source_;
  std::shared_ptr<ViewController> destination_;
};

// Escape for the whole screen: the top alert or action sheet is answered
// with its cancel button (nothing when it has none); else the screen
// presented last in the key window hears accessibilityPerformEscape.
// Answers whether anything took it.
bool performEscape();

}  // namespace platform::ui
