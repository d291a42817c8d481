/*
 * Runs a controller's life: loads its view on first use, pairs the "will" and "did" appearance
 * calls, and turns segues into pushes, presentations or embedded children. Children and presented
 * controllers are held by shared_ptr, while parent_ and presenting_ are raw back pointers, so both
 * ends of a link have to change together. Presenting and dismissing start from the same host
 * search and drive the same appearance state as containers do. Virtual hooks run in the middle of
 * these steps, which is why lists are copied and controllers kept alive around them.
 */
#include "platform/ui/view_controller.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

ViewController::ViewController() = default;
ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

// The view, the children and the presented controller may outlive this object through other
// owners, so their raw pointers back to it are cleared. The view is touched only if it still names
// this controller, since another may have taken it over.
ViewController::~ViewController() {
  if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
  for (auto& c : children_) c->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

// The demangled name is a malloc'd buffer that the caller must free; on failure it is null, which
// free accepts. Cutting after the last "::" turns "platform::ui::ViewController" into
// "ViewController".
std::string ViewController::className() const {
  int status = 0;
  char* dem = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && dem ? dem : typeid(*this).name();
  std::free(dem);
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

const std::shared_ptr<View>& ViewController::view() {
  FQ_DCHECK_MAIN_THREAD();
  // loading_ stops recursion: a loadView that calls view() gets the current view_, possibly still
  // null, instead of starting a second load.
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    // Covers a loadView override that sets no view.
    if (!view_) view_ = std::make_shared<View>(Screen::bounds());
    view_->setOwningViewController(this);
    loading_ = false;
    // Embedded children are added before viewDidLoad, so that hook can already find them. view_ is
    // set by now, so calls to view() from either step simply return it.
    runEmbedSegues();
    viewDidLoad();
  }
  return view_;
}

// Setting a view before the first view() call means loadView, the embed segues and viewDidLoad are
// skipped. Setting null makes the next view() load again. The old view is not taken out of its
// superview here.
void ViewController::setView(std::shared_ptr<View> v) {
  if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
  view_ = std::move(v);
  if (view_) view_->setOwningViewController(this);
}

void ViewController::loadView() {
  if (!nibName_.empty()) {
    auto objects = Nib::loadNibNamed_owner(nibName_, this);
    // The nib's first top-level object becomes the view. An empty result falls through to a plain
    // white view of screen size.
    if (!objects.empty()) {
      setView(objects.front());
      return;
    }
    std::fprintf(stderr, "ui: nib \"%s\" is not registered\n", nibName_.c_str());
  }
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

// First half of a transition. A repeated call in the same direction returns before any hook or
// child is reached, but a reversal is accepted: a controller that is appearing can go straight to
// disappearing.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == Appearance::appeared || appearance_ == Appearance::appearing) return;
    // Forces the load first, so viewDidLoad comes before viewWillAppear.
    view();
    appearance_ = Appearance::appearing;
    animatedTransition_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::disappeared || appearance_ == Appearance::disappearing) return;
    appearance_ = Appearance::disappearing;
    animatedTransition_ = animated;
    viewWillDisappear(animated);
  }
  // Iterates a copy because hooks may add or remove children. Only children whose loaded view lies
  // inside this view are told; the others keep their state.
  auto kids = children_;
  for (auto& c : kids)
    if (c->isViewLoaded() && c->view_->isDescendantOfView(view_.get()))
      c->beginAppearanceTransition(appearing, animated);
}

// Second half: completes whatever beginAppearanceTransition started, with the same animated value,
// and does nothing if no transition is open.
void ViewController::endAppearanceTransition() {
  bool animated = animatedTransition_;
  if (appearance_ == Appearance::appearing) {
    appearance_ = Appearance::appeared;
    viewDidAppear(animated);
    notifyScreenChanged();
  } else if (appearance_ == Appearance::disappearing) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(animated);
  } else {
    return;
  }
  // No filter is needed here: a child that was not begun returns at once from its own call.
  auto kids = children_;
  for (auto& c : kids) c->endAppearanceTransition();
}

// The navigation item is created if missing, but a tab item is updated only if it exists;
// tabBarItem() copies title_ when it makes one later.
void ViewController::setTitle(const std::string& t) {
  title_ = t;
  navigationItem()->setTitle(t);
  if (tabBarItem_) tabBarItem_->title = t;
}

NavigationItem* ViewController::navigationItem() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    if (!title_.empty()) navigationItem_->setTitle(title_);
  }
  return navigationItem_.get();
}

TabBarItem* ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->title = title_;
  }
  return tabBarItem_.get();
}

// Links without calling hooks. The child leaves its old parent first, so it is in one list at a
// time, and adding it again to the same parent keeps its position.
void ViewController::addChildRaw(const std::shared_ptr<ViewController>& c) {
  if (c->parent_ && c->parent_ != this) c->parent_->removeChildRaw(c.get());
  if (std::find(children_.begin(), children_.end(), c) == children_.end()) children_.push_back(c);
  c->parent_ = this;
}

void ViewController::removeChildRaw(const ViewController* c) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [c](const ViewControllerPtr& p) { return p.get() == c; });
  // The back pointer is cleared before the erase, which may release the last reference to the
  // child.
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  children_.erase(it);
}

// Calls only the "will" hook; the caller calls didMoveToParentViewController once the view is in
// place, as runEmbedSegues does. Removal is the reverse: removeFromParentViewController calls only
// the "did" hook.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  FQ_DCHECK_MAIN_THREAD();
  if (!child || child.get() == this) return;
  child->willMoveToParentViewController(this);
  addChildRaw(child);
}

void ViewController::removeFromParentViewController() {
  ViewController* p = parent_;
  if (!p) return;
  // The parent's list may hold the last reference, and the hook below still needs this object.
  auto keep = weak_from_this().lock();
  p->removeChildRaw(this);
  didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller does not find itself; runSegue
// checks for that case separately.
NavigationController* ViewController::navigationController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
  return nullptr;
}

// The length is the bar's bottom edge: a translucent bar at y 20 with height 44 gives 64. A hidden
// or opaque bar gives 0.
double ViewController::topLayoutGuideLength() const {
  auto* nav = navigationController();
  if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar()->translucent) return 0;
  const Rect bar = nav->navigationBar()->frame();
  return bar.origin.y + bar.height();
}

TabBarController* ViewController::tabBarController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
  return nullptr;
}

// Climbs until a controller defines a presentation context or has no parent. The result may be
// this controller itself.
ViewController* ViewController::presentationHost() {
  // Full-screen presentations are made by the outermost container.
  ViewController* host = this;
  while (host->parent_ && !host->definesPresentationContext) host = host->parent_;
  return host;
}

// presenting_ is set only on the controller that was presented, so its children find the presenter
// through their ancestors.
ViewController* ViewController::presentingViewController() const {
  for (const ViewController* c = this; c; c = c->parent_)
    if (c->presenting_) return c->presenting_;
  return nullptr;
}

// Acts only on a directly presented controller, not on its children. Dismissal drops the
// presenter's reference, hence the extra one held here.
bool ViewController::accessibilityPerformEscape() {
  if (!presenting_) return false;
  auto keep = shared_from_this();
  dismissViewControllerAnimated_completion(true);
  return true;
}

// Tries action sheets, then alerts, then presented controllers. A sheet or alert without a cancel
// button (negative index) ends the search with false, so nothing beneath it is dismissed.
bool performEscape() {
  FQ_DCHECK_MAIN_THREAD();
  auto sheets = ActionSheet::visibleSheets();
  if (!sheets.empty()) {
    auto sheet = sheets.back();
    if (sheet->cancelButtonIndex() < 0) return false;
    sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
    return true;
  }
  if (auto alert = AlertView::topAlert()) {
    if (alert->cancelButtonIndex() < 0) return false;
    alert->clickButtonAtIndex(alert->cancelButtonIndex());
    return true;
  }
  // The key window first, then the others from the front.
  std::vector<Window*> windows = Window::allWindows();
  std::reverse(windows.begin(), windows.end());
  // The key window is now listed twice, which does no harm: the loop returns at the first window
  // with a presentation, and a second look at one without finds nothing.
  if (Window* key = Window::keyWindow()) windows.insert(windows.begin(), key);
  for (Window* w : windows) {
    if (w->isHidden() || !w->rootViewController()) continue;
    std::shared_ptr<ViewController> top;
    for (auto at = w->rootViewController()->presentedViewController(); at; at = at->presentedViewController())
      top = at;
    if (top) return top->accessibilityPerformEscape();
  }
  return false;
}

// Returns false, without running completion, if vc is null, the host already presents something,
// or the host's view is not in a window. The hooks and completion run before this returns;
// animated is only passed on to the hooks.
bool ViewController::presentViewController_animated_completion(
    const std::shared_ptr<ViewController>& vc, bool animated, std::function<void()> completion) {
  FQ_DCHECK_MAIN_THREAD();
  if (!vc) return false;
  ViewController* host = presentationHost();
  Window* w = host->isViewLoaded() ? host->view_->window() : nullptr;
  if (host->presented_) {
    std::fprintf(stderr, "ui: %s is already presenting %s\n", host->className().c_str(),
                 host->presented_->className().c_str());
    return false;
  }
  if (!w) {
    std::fprintf(stderr, "ui: %s is not in a window; cannot present %s\n",
                 host->className().c_str(), vc->className().c_str());
    return false;
  }
  // Linked before the view loads, so vc's viewDidLoad can already see its presenter.
  host->presented_ = vc;
  vc->presenting_ = host;
  auto v = vc->view();
  v->setFrame(w->bounds());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  // Only covering styles hide the host and send it disappearance calls; under the other two it
  // stays visible and appeared.
  bool covers = vc->modalPresentationStyle != ModalPresentationStyle::overFullScreen &&
                vc->modalPresentationStyle != ModalPresentationStyle::custom;
  if (covers) host->beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  w->addSubview(v);
  if (covers) {
    host->view_->setHidden(true);
    host->endAppearanceTransition();
  }
  vc->endAppearanceTransition();
  if (completion) completion();
  return true;
}

// Dismisses what the host presents or, failing that, the presentation this controller is in. If A
// presents B, calling this on either removes B. With nothing to dismiss, completion still runs.
void ViewController::dismissViewControllerAnimated_completion(bool animated,
                                                              std::function<void()> completion) {
  FQ_DCHECK_MAIN_THREAD();
  ViewController* host = presentationHost();
  if (!host->presented_) {
    ViewController* presenter = presentingViewController();
    if (!presenter) {
      if (completion) completion();
      return;
    }
    host = presenter;
  }
  auto keepHost = host->weak_from_this().lock();
  auto top = host->presented_;
  // Whatever the presented controller presents goes first, without calls.
  std::vector<ViewControllerPtr> chain;
  // If A presents B and B presents C, dismissing from A gives the chain B, C. C, the last, gets
  // the disappearance hooks.
  for (auto c = top; c; c = c->presented_) chain.push_back(c);
  // Judged by the first of the chain, because that is the one whose presentation hid the host.
  bool covers = top->modalPresentationStyle != ModalPresentationStyle::overFullScreen &&
                top->modalPresentationStyle != ModalPresentationStyle::custom;
  ViewControllerPtr last = chain.back();
  last->beginAppearanceTransition(false, animated);
  if (covers) {
    host->view_->setHidden(false);
    host->beginAppearanceTransition(true, animated);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->view_->removeFromSuperview();
    // Controllers below the last are marked disappeared directly, without their hooks.
    if (*it != last && (*it)->appearance_ != Appearance::disappeared) {
      (*it)->appearance_ = Appearance::disappeared;
    }
  }
  last->endAppearanceTransition();
  // Links are cut after the last controller's viewDidDisappear, which can still ask for its
  // presenter. The chain vector keeps the controllers alive meanwhile.
  for (auto& c : chain) {
    c->presenting_ = nullptr;
    c->presented_.reset();
  }
  // Cleared before the host's viewDidAppear, so that hook may present something new.
  host->presented_.reset();
  if (covers) host->endAppearanceTransition();
  notifyScreenChanged();
  if (completion) completion();
}

// Identifiers are unique: a definition with a known identifier replaces the old one in place.
void ViewController::addSegue(SegueDefinition def) {
  for (auto& s : segues_)
    if (s.identifier == def.identifier) {
      s = std::move(def);
      return;
    }
  segues_.push_back(std::move(def));
}

bool ViewController::hasSegue(const std::string& id) const {
  return std::any_of(segues_.begin(), segues_.end(),
                     [&](const SegueDefinition& s) { return s.identifier == id; });
}

// Runs the segue without asking shouldPerformSegueWithIdentifier_sender; triggerSegue does ask.
// True means the segue was found and started, not that a destination was shown.
bool ViewController::performSegueWithIdentifier_sender(const std::string& id, std::any sender) {
  if (!hasSegue(id)) {
    std::fprintf(stderr, "ui: %s has no segue \"%s\"\n", className().c_str(), id.c_str());
    return false;
  }
  runSegue(id, sender);
  return true;
}

bool ViewController::triggerSegue(const std::string& id, std::any sender) {
  if (!hasSegue(id)) {
    std::fprintf(stderr, "ui: %s has no segue \"%s\"\n", className().c_str(), id.c_str());
    return false;
  }
  if (!shouldPerformSegueWithIdentifier_sender(id, sender)) return false;
  runSegue(id, sender);
  return true;
}

void ViewController::runEmbedSegues() {
  // Copied because destination factories and prepareForSegue_sender may change segues_.
  std::vector<SegueDefinition> embeds;
  for (auto& s : segues_)
    if (s.kind == SegueKind::embed) embeds.push_back(s);
  for (auto& def : embeds) {
    ViewControllerPtr dest = def.destination ? def.destination() : nullptr;
    if (!dest) {
      std::fprintf(stderr, "ui: segue \"%s\" has no destination\n", def.identifier.c_str());
      continue;
    }
    StoryboardSegue segue(def.identifier, this, dest);
    // Runs before dest->view(), so values set here are ready in the destination's viewDidLoad.
    prepareForSegue_sender(segue, std::any());
    // Tag 0, or a tag not found, means the controller's own view is the container.
    View* container = def.containerViewTag != 0 ? view_->viewWithTag(def.containerViewTag) : nullptr;
    if (!container) container = view_.get();
    addChildViewController(dest);
    const auto& child = dest->view();
    child->setFrame(container->bounds());
    child->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container->addSubview(child);
    dest->didMoveToParentViewController(this);
  }
}

void ViewController::runSegue(const std::string& id, const std::any& sender) {
  auto keep = weak_from_this().lock();
  // A copy, so hooks that add segues cannot invalidate it.
  SegueDefinition def;
  for (auto& s : segues_)
    if (s.identifier == id) def = s;
  if (def.kind == SegueKind::embed) {
    std::fprintf(stderr, "ui: embed segue \"%s\" runs only while the view loads\n", id.c_str());
    return;
  }
  ViewControllerPtr dest = def.destination ? def.destination() : nullptr;
  // A custom segue may run without a destination; its perform function then receives a null one.
  if (!dest && def.kind != SegueKind::custom) {
    std::fprintf(stderr, "ui: segue \"%s\" has no destination\n", id.c_str());
    return;
  }
  StoryboardSegue segue(id, this, dest);
  prepareForSegue_sender(segue, sender);
  switch (def.kind) {
    // Both kinds push on the nearest enclosing navigation controller, or on this one if it is
    // itself such a controller. Without either, show presents modally while push only logs.
    case SegueKind::push:
    case SegueKind::show:
      if (auto* nav = navigationController()) {
        nav->pushViewController_animated(dest, def.animated);
        break;
      }
      if (auto* selfNav = dynamic_cast<NavigationController*>(this)) {
        selfNav->pushViewController_animated(dest, def.animated);
        break;
      }
      if (def.kind == SegueKind::push) {
        std::fprintf(stderr, "ui: push segue \"%s\" outside a navigation controller\n", id.c_str());
        break;
      }
      presentViewController_animated_completion(dest, def.animated);
      break;
    case SegueKind::modal: presentViewController_animated_completion(dest, def.animated); break;
    // Swaps the top of the stack: A, B becomes A, dest. Without a navigation controller nothing
    // happens.
    case SegueKind::replace:
      if (auto* nav = navigationController()) {
        auto vcs = nav->viewControllers();
        if (!vcs.empty()) vcs.back() = dest;
        nav->setViewControllers_animated(vcs, def.animated);
      }
      break;
    case SegueKind::custom:
      if (def.perform) def.perform(segue);
      break;
    case SegueKind::embed: break;
  }
}

// The action holds a weak pointer, so a control that outlives the controller does nothing, and one
// inside its view forms no ownership cycle. Call it once a shared_ptr owns the controller; in a
// constructor the weak pointer would be empty. The sender travels as Control*, so any_cast must
// ask for exactly that type.
void ViewController::connectSegueToControl(Control& control, const std::string& identifier) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  control.addTarget_action_forControlEvents(
      this,
      [weak, identifier](Control& sender, unsigned) {
        if (auto self = weak.lock()) self->triggerSegue(identifier, std::any(&sender));
      },
      ControlEventTouchUpInside);
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {}

// Prefers the view's superview, then the parent, then the presenter; null ends the chain.
Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  if (parent_) return parent_;
  return presenting_;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
  return Application::sharedApplication().statusBarOrientation();
}

}  // namespace platform::ui
