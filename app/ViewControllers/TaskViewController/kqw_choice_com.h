// The choice components of a task page: a grid of icon cells (one choice),
// a bordered list of rows (one choice, options may branch to another page)
// and the same list with any number of choices. Rows may carry a field for
// an "other" text. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "platform/foundation/value.h"
#include "platform/ui/collection_view.h"

// The image at the URL, loaded on the calling thread within the request
// time-out; null for an empty URL, a failed load, an HTTP error or bytes that
// are no image.
platform::ui::ImagePtr KQWLoadImageNow(const std::string& url, double timeoutSeconds = 30);

class KQWChoiceCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWChoiceCollectionViewCell();
  // Shows the option: its icons ("icon"/"icon_select", else the bundle's
  // "icon.plist" entry for its title, else the default pair) and its title.
  void render(const platform::foundation::Value& option);
  const platform::foundation::Value& typeInfo() const { return typeInfo_; }
  void setTypeInfo(platform::foundation::Value v) { typeInfo_ = std::move(v); }
  // The chosen cell shows its highlighted image.
  void setSelected(bool s) override;
  std::shared_ptr<EMAsyncImageView> iconImageView;
  std::shared_ptr<platform::ui::Label> lbTtitle;

 private:
  platform::foundation::Value typeInfo_;
};

class KQWChoiceCom : public KQWBaseCom,
                     public platform::ui::CollectionViewDataSource,
                     public platform::ui::CollectionViewDelegate {
 public:
  KQWChoiceCom();
  void initDraw() override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  // Kind 4, the chosen option's "title"; an empty detail before a choice.
  std::shared_ptr<FQUserInput> inputData() override;
  std::shared_ptr<platform::ui::CollectionView> myCollectionView;
  std::optional<platform::ui::IndexPath> selectIndex;
};

class KQWChoiceList;

// One row of a choice list: label, choice button (tag = row index) and an
// optional field for an "other" text.
class KQWChoiceRow : public platform::ui::View, public platform::ui::TextFieldDelegate {
 public:
  KQWChoiceRow();
  void click(platform::ui::Button& sender);
  bool textFieldShouldBeginEditing(platform::ui::TextField& f) override;
  // A tap on the row (its touch not taken by the page's scrolling) chooses it;
  // a touch down or a drag never does.
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesEnded_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesCancelled_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  // The label's text, with "%$%" and the field's text for a row with a field.
  std::string answerText() const;
  std::shared_ptr<platform::ui::Label> lbText;
  std::shared_ptr<platform::ui::Button> btnChoice;
  std::shared_ptr<platform::ui::TextField> tfInput;
  std::weak_ptr<KQWChoiceList> parent;
};

class KQWVerticalSingleChoice : public KQWChoiceRow {};
class KQWMultiSingleChoice : public KQWChoiceRow {};

// The bordered list both list components share: a heading (name, icon or
// both) and one row per option.
class KQWChoiceList : public KQWBaseCom {
 public:
  using KQWBaseCom::KQWBaseCom;
  virtual void doChoiceAction(int index) = 0;
  std::vector<std::shared_ptr<KQWChoiceRow>> chocieArray;

 protected:
  // Builds `list` for the component with rows from the nib.
  static void build(const std::shared_ptr<KQWChoiceList>& list, const std::shared_ptr<FQComponent>& com,
                    const std::string& rowNib);
};

class KQWVerticalChoice : public KQWChoiceList {
 public:
  using KQWChoiceList::KQWChoiceList;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  // Chooses row i alone and sets the page's branch from the option's "step".
  void doChoiceAction(int index) override;
  // Kind 4, the chosen row's text; an empty detail before a choice.
  std::shared_ptr<FQUserInput> inputData() override;
  std::shared_ptr<KQWChoiceRow> choice;
};

class KQWMultiChoice : public KQWChoiceList {
 public:
  using KQWChoiceList::KQWChoiceList;
  std::shared_ptr<KQWBaseCom> initWithCom(const std::shared_ptr<FQComponent>& com) override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  // Toggles row i; never changes the page order.
  void doChoiceAction(int index) override;
  // Kind 5, a JSON array of the chosen rows' texts in row order.
  std::shared_ptr<FQUserInput> inputData() override;
};

// Registers the nibs "KQWChoiceCom", "KQWChoiceCollectionViewCell",
// "KQWVerticalSingleChoice", "KQWMultiSingleChoice" and the classes
// "KQWVerticalChoice", "KQWMultiChoice", and the media list components.
void KQWRegisterChoiceComponents();
