/*
 * Leads a user through the image guide to the start screen and from there into the main screen.
 * KQWStartPageViewController creates the three pages, keeps them in pageviews_ and answers which
 * page comes before or after another by its index there. Each page takes its image and dot
 * position from fields the guide fills in before the page's view loads, and its skip button runs
 * the segue to KQWStartViewController. That screen's enter button replaces the window's root and
 * records that the app has been used.
 */
#include "app/screens/getin/kqw_start_view_controllers.h"

#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;

// ---- KQWStartViewController

void KQWStartViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  const ui::Rect b = view()->bounds();
  myScrollView_ = std::make_shared<ui::ScrollView>(b);
  auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.size.width, b.size.height));
  picture->setContentMode(ui::ViewContentMode::scaleAspectFill);
  // Aspect fill can make the picture larger than its frame; clipping cuts off what sticks out.
  picture->setClipsToBounds(true);
  picture->setImage(KQWResourceImage("start1"));
  myScrollView_->addSubview(picture);
  view()->addSubview(myScrollView_);
  enterButton_ = std::make_shared<ui::Button>(ui::Rect(60, b.size.height - 100, b.size.width - 120, 44));
  enterButton_->setTitle_forState("立即进入", ui::ControlStateNormal);
  enterButton_->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  enterButton_->setBackgroundColor(ui::Color::rgb255(210, 90, 30));
  KQWConnect(this, *enterButton_, &KQWStartViewController::enter);
  view()->addSubview(enterButton_);
}

void KQWStartViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The content keeps the frame's size; the view is 320 points wide, so
  // content wider than that scrolls sideways.
  ui::Rect frame = myScrollView_->frame();
  // The size is taken before the width is changed: from a frame 375 wide the content becomes 375
  // and the frame 320, which leaves 55 points to scroll.
  myScrollView_->setContentSize(frame.size);
  frame.size.width = 320;
  myScrollView_->setFrame(frame);
}

void KQWStartViewController::enter() {
  auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
  // Fetched before the guide is dismissed, because that can take this view out of its window and
  // the pointer is still needed for the new root.
  ui::Window* window = view()->window();
  // Leaves before anything has changed, so without a board or window the screen stays and
  // "EVER-USE" is not written.
  if (!board || !window) return;
  // The window's new root releases this screen: keep it until the end.
  auto keep = shared_from_this();
  // Shown over the guide: leave it first, or its view stays in the window
  // under the new root.
  if (ViewController* guide = presentingViewController()) guide->dismissViewControllerAnimated_completion(false, nullptr);
  window->setRootViewController(board->instantiateViewControllerWithIdentifier("mainbase"));
  pf::UserDefaults::standard()->setBool_forKey(true, "EVER-USE");
  pf::UserDefaults::standard()->synchronize();
}

// ---- KQWStartImagePageViewController

KQWStartImagePageViewController::KQWStartImagePageViewController() {
  // Created here and not in viewDidLoad so that the guide can set a title before the page's view
  // exists.
  skipButtonView_ = ui::Button::buttonWithType(ui::ButtonType::custom);
}

void KQWStartImagePageViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  const ui::Rect b = view()->bounds();
  view()->setBackgroundColor(ui::Color::whiteColor());
  mainImageView_ = std::make_shared<ui::ImageView>(b);
  mainImageView_->setContentMode(ui::ViewContentMode::scaleAspectFill);
  mainImageView_->setClipsToBounds(true);
  // image, pageIndex and pageCount are read just once, in this method; setting them after the view
  // has loaded does not change the page.
  mainImageView_->setImage(image);
  view()->addSubview(mainImageView_);
  skipButtonView_->setFrame(ui::Rect(b.size.width - 80, 30, 60, 30));
  // A title given beforehand is kept; only an empty one gets the default text.
  if (skipButtonView_->titleForState(ui::ControlStateNormal).empty())
    skipButtonView_->setTitle_forState("跳过", ui::ControlStateNormal);
  skipButtonView_->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  skipButtonView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
  // Half of the button's height of 30, which rounds its ends fully.
  skipButtonView_->layer().cornerRadius = 15;
  view()->addSubview(skipButtonView_);
  // Every page's skip button leads on to the start screen.
  if (hasSegue("KQWStartPageViewToMainViewSegue"))
    connectSegueToControl(*skipButtonView_, "KQWStartPageViewToMainViewSegue");
  // The dots of the guide's pages, below the pictures' texts.
  pageControl_ = std::make_shared<ui::PageControl>(ui::Rect(0, b.size.height - 60, b.size.width, 37));
  pageControl_->setNumberOfPages(pageCount);
  pageControl_->setCurrentPage(pageIndex);
  pageControl_->pageIndicatorTintColor = ui::Color::rgb255(190, 205, 185);
  pageControl_->currentPageIndicatorTintColor = ui::Color::rgb255(80, 130, 70);
  // The dots only show the position; touching them must not move them away from the page on
  // screen.
  pageControl_->setUserInteractionEnabled(false);
  view()->addSubview(pageControl_);
}

// ---- KQWStartPageViewController

KQWStartPageViewController::KQWStartPageViewController()
    : PageViewController(ui::PageViewControllerTransitionStyle::scroll,
                         ui::PageViewControllerNavigationOrientation::horizontal) {}

void KQWStartPageViewController::viewDidLoad() {
  PageViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::black());
  // Starting from an empty list keeps the indexes at 0 to 2 even if the view is loaded again.
  pageviews_.clear();
  auto board = storyboard();
  const char* images[] = {"start1", "start2", "default_avatar"};
  for (int i = 0; i < 3; ++i) {
    auto page = board ? std::dynamic_pointer_cast<KQWStartImagePageViewController>(
                            board->instantiateViewControllerWithIdentifier("StartImagePageView"))
                      : nullptr;
    // A page made without the storyboard still shows its picture and dots, but has no segue from
    // it, so viewDidLoad finds none to connect to the skip button.
    if (!page) page = std::make_shared<KQWStartImagePageViewController>();
    page->image = KQWResourceImage(images[i]);
    if (i == 1) page->skipButtonView()->setTitle_forState("aaa", ui::ControlStateNormal);
    // Everything the page reads on loading is set by now, before it is handed over for display
    // below.
    page->pageIndex = i;
    page->pageCount = 3;
    pageviews_.push_back(page);
  }
  delegate = this;
  dataSource = this;
  setViewControllers_direction_animated_completion({pageviews_.front()}, ui::PageViewControllerNavigationDirection::forward,
                                                   true, nullptr);
}

// Compares addresses, not contents, so only the very pages held in pageviews_ are found; any other
// controller gives -1.
long KQWStartPageViewController::indexOf(const ui::ViewController& vc) const {
  for (size_t i = 0; i < pageviews_.size(); ++i)
    if (pageviews_[i].get() == &vc) return long(i);
  return -1;
}

ui::ViewControllerPtr KQWStartPageViewController::pageViewController_viewControllerBeforeViewController(
    ui::PageViewController&, ui::ViewController& vc) {
  long i = indexOf(vc);
  // Null marks the start of the guide. Index 0 and the -1 of an unknown controller both end here.
  return i > 0 ? pageviews_[size_t(i - 1)] : nullptr;
}

ui::ViewControllerPtr KQWStartPageViewController::pageViewController_viewControllerAfterViewController(
    ui::PageViewController&, ui::ViewController& vc) {
  long i = indexOf(vc);
  // The test for i >= 0 matters: without it an unknown controller, at -1, would get page 0 as its
  // successor. With three pages, index 2 gives 3 < 3, which is false, so the guide ends there.
  return i >= 0 && i + 1 < long(pageviews_.size()) ? pageviews_[size_t(i + 1)] : nullptr;
}

long KQWStartPageViewController::presentationIndexForPageViewController() const {
  // The empty check comes first because front() on an empty list is undefined.
  return viewControllers().empty() ? 0 : indexOf(*viewControllers().front());
}
