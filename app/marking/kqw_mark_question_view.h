// The question views' base, the page view that stacks one step's question
// views and derives the page state, and the sample page screen.
//
// A question view keeps its question weakly (the page model owns it) and
// writes the answer into the question's answer record as the user answers;
// once the question is gone (or after releaseData) it ignores every call.
// States: 0 before build, 1 still needs an answer, 2 may be submitted.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/marking/mark_models.h"
#include "platform/foundation/value.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class MarkQuestionViewDelegate {
 public:
  virtual ~MarkQuestionViewDelegate() = default;
  virtual void markQuestionView_StateChange(int32_t tag, int32_t state) = 0;
  virtual void markQuestionViewLayoutRefreshed(int32_t tag) {}
  virtual void markQuestionView_SometingNotGood(int32_t tag, const std::string& message) {}
};

// The HTML a question, choice or brief web view loads: the content in the
// element "view", pictures at most maxImageWidth points wide.
std::string KQWMarkHTML(const std::string& content, int maxImageWidth);
// A loaded web view's content height plus 16 (its own scrolling off).
double KQWMarkFitWebView(platform::ui::WebView& w);
// A tapped http, https or mailto link goes to the system; the web view loads
// it only when the system cannot open it. Every other load proceeds.
bool KQWMarkShouldLoad(const platform::network::URLRequest& r, platform::ui::WebViewNavigationType type);

using CMarkQuestionPtr = std::shared_ptr<CMarkQuestion>;

class KQWMarkQuestionView : public platform::ui::View, public platform::ui::WebViewDelegate {
 public:
  explicit KQWMarkQuestionView(const platform::ui::Rect& frame = platform::ui::Rect());
  ~KQWMarkQuestionView() override;

  std::weak_ptr<MarkQuestionViewDelegate> markQuestionViewDelegate;
  int32_t state = 0;
  std::weak_ptr<CMarkQuestion> question;
  platform::foundation::Value answer;  // the file views' working list of answer items
  std::shared_ptr<platform::ui::WebView> titleView;

  // 1-point white border, the question kept; YES.
  virtual bool build(const CMarkQuestionPtr& q);
  virtual bool buildAnswer() { return true; }
  virtual bool updateAnswer() { return true; }
  // Stores the state and reports it (also when unchanged); the previous state.
  int32_t updateState(int32_t newState);
  virtual void refreshLayout() {}
  // Drops the question and the delegate, removes the title.
  virtual void releaseData();
  void initTitleViewWithString(const std::string& content);

  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& r,
                                                         platform::ui::WebViewNavigationType type) override;
  // The first view controller up the superview chain, or null.
  platform::ui::ViewController* viewController() const;

 protected:
  // The question while it is alive and the view is not released.
  CMarkQuestionPtr liveQuestion() const { return question.lock(); }
  void reportLayout();
  void reportProblem(const std::string& message);
};

class KQWMarkPageView;

class MarkPageViewDelegate {
 public:
  virtual ~MarkPageViewDelegate() = default;
  virtual void markPageView_StateChange(int32_t tag, int32_t state) = 0;
  virtual void markPageView_SomethingNotGood(int32_t tag, const std::string& message) = 0;
  virtual void markPageViewLayoutRefreshed(KQWMarkPageView& view) {}
};

using CMarkQuestionList = std::vector<CMarkQuestionPtr>;

class KQWMarkPageView : public platform::ui::View, public MarkQuestionViewDelegate {
 public:
  explicit KQWMarkPageView(const platform::ui::Rect& frame = platform::ui::Rect());

  std::weak_ptr<MarkPageViewDelegate> markPageViewDelegate;
  int32_t state = 0;
  std::weak_ptr<CMarkQuestionList> qList;
  std::vector<std::shared_ptr<KQWMarkQuestionView>> qViewList;
  int32_t questionVerticleMargin = 0;

  // One view per question of a known type, tags 10001.. in order; then the
  // first page state. YES.
  bool build(const std::shared_ptr<CMarkQuestionList>& list);
  int32_t updateState(int32_t newState);
  // The list given to build, or null once its owner dropped it.
  std::shared_ptr<CMarkQuestionList> getData() const { return qList.lock(); }
  void releaseData();

  void markQuestionView_StateChange(int32_t tag, int32_t state) override;
  void markQuestionViewLayoutRefreshed(int32_t tag) override;
  void markQuestionView_SometingNotGood(int32_t tag, const std::string& message) override;
};

// A screen showing a page view built from a fixed sample of three
// questions; its button (tag 10) writes the answers to the console.
class KQWMarkDoPageViewController : public platform::ui::ViewController, public MarkPageViewDelegate {
 public:
  void viewDidLoad() override;
  void btnPressed(platform::ui::Control& sender);
  void markPageView_StateChange(int32_t tag, int32_t state) override;
  void markPageView_SomethingNotGood(int32_t tag, const std::string& message) override;
  // The sample's questions in id order.
  static std::shared_ptr<CMarkQuestionList> sampleQuestions();

 private:
  std::shared_ptr<CMarkQuestionList> sample_;
};
