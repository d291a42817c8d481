/*
 * Turns the options of a form component into something to tap, either a sideways scrolling grid of
 * icon cells or a bordered list of rows, and turns the tap into an answer. Cells and rows report
 * to their component, which records the choice, updates finishedInput and then calls pageChanged.
 * inputData reads the recorded state later and numbers the answer through
 * setExtrPropertyWithInput. A list owns its rows through chocieArray, while a row points back
 * weakly. Views and classes are looked up by name, so KQWRegisterChoiceComponents has to run
 * before a page asks for them.
 */
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"

#include <cmath>

#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/io_util.h"
#include "app/core/util/strings.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/json.h"
#include "platform/foundation/console.h"
#include "platform/foundation/plist.h"
#include "platform/network/url_connection.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
namespace net = platform::network;
using pf::Value;

ui::ImagePtr KQWLoadImageNow(const std::string& url, double timeoutSeconds) {
  if (url.empty()) return nullptr;
  net::URLRequest request(url);
  request.setTimeoutInterval(timeoutSeconds);
  net::URLResponse response;
  net::URLError error;
  auto body = net::URLConnection::sendSynchronousRequest_returningResponse_error(request, &response, &error);
  // An error page has a body too, so the status is checked before the bytes reach the image
  // decoder.
  if (!body || response.statusCode >= 400) return nullptr;
  return ui::Image::fromData(*body);
}

namespace {

constexpr char kCellId[] = "myChoiceCell";

// Option title → image name, from the bundle's "icon.plist".
std::string iconNameForTitle(const std::string& title) {
  auto path = AppFolderHelper::getBundlePath("icon.plist");
  if (!path) return {};
  auto plist = pf::readPlistFile(*path);
  return plist.ok() ? plist.value[title].stringValue() : std::string();
}

}  // namespace

// ---- KQWChoiceCollectionViewCell ----

KQWChoiceCollectionViewCell::KQWChoiceCollectionViewCell() {
  setFrame(ui::Rect(0, 0, 70, 90));
  iconImageView = std::make_shared<EMAsyncImageView>(ui::Rect(10, 4, 50, 50));
  iconImageView->setContentMode(ui::ViewContentMode::scaleAspectFit);
  lbTtitle = std::make_shared<ui::Label>(ui::Rect(0, 60, 70, 24));
  lbTtitle->setFont(ui::Font::systemFontOfSize(13));
  lbTtitle->setTextAlignment(ui::TextAlignment::center);
  lbTtitle->setBackgroundColor(ui::Color::clear());
  contentView()->addSubview(iconImageView);
  contentView()->addSubview(lbTtitle);
}

void KQWChoiceCollectionViewCell::render(const Value& option) {
  typeInfo_ = option;
  const std::string title = option["title"].stringValue();
  const std::string icon = option["icon"].stringValue();
  ui::ImagePtr plain, chosen;
  // The option's own icon decides the source of both pictures. With "icon" set and "icon_select"
  // empty the highlighted image is null; the bundle is not asked for a replacement.
  if (!icon.empty()) {
    plain = KQWLoadImageNow(icon);
    chosen = KQWLoadImageNow(option["icon_select"].stringValue());
  } else {
    // A plist name such as "car" leads to the images "car" and "car_selected"; an empty name leads
    // to "choice_default" and "choice_default_selected".
    const std::string name = iconNameForTitle(title);
    plain = KQWResourceImage(name.empty() ? "choice_default" : name);
    chosen = KQWResourceImage(name.empty() ? "choice_default_selected" : name + "_selected");
  }
  iconImageView->setImage(plain);
  iconImageView->setHighlightedImage(chosen);
  lbTtitle->setText(title);
}

void KQWChoiceCollectionViewCell::setSelected(bool s) {
  CollectionViewCell::setSelected(s);
  iconImageView->setHighlighted(s);
}

// ---- KQWChoiceCom ----

KQWChoiceCom::KQWChoiceCom() : KQWBaseCom(ui::Rect(0, 0, 300, 100)) {
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = ui::Size{70, 90};
  layout.minimumInteritemSpacing = 4;
  layout.minimumLineSpacing = 4;
  layout.scrollDirection = ui::CollectionViewScrollDirection::horizontal;
  myCollectionView = std::make_shared<ui::CollectionView>(bounds(), layout);
  myCollectionView->setBackgroundColor(ui::Color::clear());
  myCollectionView->dataSource = this;
  myCollectionView->collectionDelegate = this;
  addSubview(myCollectionView);
}

void KQWChoiceCom::initDraw() {
  // New options make the former index meaningless; left in place, it would let inputData look up a
  // row of the old component in the new options.
  selectIndex.reset();
  KQWRegisterCellNib(*myCollectionView, "KQWChoiceCollectionViewCell", kCellId);
}

bool KQWChoiceCom::drawToParent_andDivY(ui::View& parent, float y) {
  placeIn(parent, 10, y, parent.frame().width() - 20);
  myCollectionView->setFrame(bounds());
  myCollectionView->reloadData();
  return true;
}

long KQWChoiceCom::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  return com_ ? long(com_->options.count()) : 0;
}

ui::CollectionViewCellPtr KQWChoiceCom::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                              ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWChoiceCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellId, ip));
  if (!cell) cell = std::make_shared<KQWChoiceCollectionViewCell>();
  cell->render(com_->options.at(size_t(ip.row)));
  return cell;
}

void KQWChoiceCom::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) {
  // The index is kept rather than the cell, because the collection view reuses cells while
  // scrolling. finishedInput is set before pageChanged, which makes the page look at it.
  selectIndex = ip;
  finishedInput = true;
  pageChanged();
}

std::shared_ptr<FQUserInput> KQWChoiceCom::inputData() {
  std::string detail;
  if (selectIndex) {
    auto* cell = dynamic_cast<KQWChoiceCollectionViewCell*>(myCollectionView->cellForItemAtIndexPath(*selectIndex));
    // A cell scrolled away: its option is still the one chosen.
    detail = cell ? cell->typeInfo()["title"].stringValue() : com_->options.at(size_t(selectIndex->row))["title"].stringValue();
  }
  auto input = FQUserInput::buildUserInputWithType_andDetail(FQInputKindChoice, detail);
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// ---- rows ----

KQWChoiceRow::KQWChoiceRow() : View(ui::Rect(0, 0, 320, 64)) {
  btnChoice = std::make_shared<ui::Button>(ui::Rect(10, 21, 22, 22));
  btnChoice->adjustsImageWhenHighlighted = false;
  btnChoice->setImage_forState(KQWResourceImage("chocie0"), ui::ControlStateNormal);
  btnChoice->setImage_forState(KQWResourceImage("choice1"), ui::ControlStateSelected);
  btnChoice->addTarget_action_forControlEvents(
      this, [this](ui::Control& sender, unsigned) { click(static_cast<ui::Button&>(sender)); },
      ui::ControlEventTouchUpInside);
  lbText = std::make_shared<ui::Label>(ui::Rect(42, 20, 200, 24));
  lbText->setFont(ui::Font::systemFontOfSize(16));
  lbText->setBackgroundColor(ui::Color::clear());
  tfInput = std::make_shared<ui::TextField>(ui::Rect(150, 17, 125, 30));
  tfInput->borderStyle = ui::TextBorderStyle::roundedRect;
  tfInput->setAutoresizingMask(ui::AutoresizingFlexibleWidth);  // keeps its right margin on wider rows
  tfInput->delegate = this;
  addSubview(btnChoice);
  addSubview(lbText);
  addSubview(tfInput);
}

void KQWChoiceRow::click(ui::Button& sender) {
  // The tag is the row's index in the list. A row whose list is gone ignores the tap.
  if (auto p = parent.lock()) p->doChoiceAction(sender.tag());
}

bool KQWChoiceRow::textFieldShouldBeginEditing(ui::TextField&) {
  auto p = parent.lock();
  if (!p) return true;
  // The page's call comes first, so that it does not take back the mark set on this list next.
  // Editing is allowed in either case.
  if (auto page = p->parCtr()) page->disableAllComActive();
  p->isActive = true;
  return true;
}

void KQWChoiceRow::touchesBegan_withEvent(const ui::TouchSet&, const ui::Event&) {}

void KQWChoiceRow::touchesCancelled_withEvent(const ui::TouchSet&, const ui::Event&) {}

void KQWChoiceRow::touchesEnded_withEvent(const ui::TouchSet&, const ui::Event&) {
  // A tap beside the field ends its editing, then the row acts as if its button had been tapped:
  // click passes btnChoice's tag to the list.
  tfInput->resignFirstResponder();
  if (auto p = parent.lock())
    if (auto page = p->parCtr()) page->disableAllComActive();
  click(*btnChoice);
}

std::string KQWChoiceRow::answerText() const {
  // A hidden field marks an option without extra text. For a label Other and a typed blue the
  // answer is Other%$%blue; with nothing typed it ends in the separator.
  if (tfInput->isHidden()) return lbText->text();
  return lbText->text() + "%$%" + tfInput->text();
}

// ---- lists ----

void KQWChoiceList::build(const std::shared_ptr<KQWChoiceList>& list, const std::shared_ptr<FQComponent>& com,
                          const std::string& rowNib) {
  const size_t n = com ? com->options.count() : 0;
  const float w = float(KQWScreenWidth() - 30);
  const Value& title = com ? com->title : Value::nullValue();
  const std::string name = title["name"].stringValue();
  const std::string icon = title["icon"].stringValue();
  int k = 0;
  if (!icon.empty()) {
    // The picture is loaded here for its size alone. It is shrunk to the width but never enlarged:
    // with w 290, a 580 by 200 image scales by 0.5 and k becomes 110, while a 100 by 50 image
    // gives 60. A failed load reserves 64.
    if (auto img = KQWLoadImageNow(icon)) {
      const double iw = img->size().width, ih = img->size().height;
      const double scale = w < iw ? w / iw : 1;
      k = int(std::floor(scale * ih + 10));
    } else {
      k = 64;
    }
  }
  // Height above the first row: with k 110 it is 174 for name and icon and 110 for the icon alone;
  // a name alone gives 64, an empty title 0.
  const int h = !name.empty() ? k + 64 : !icon.empty() ? k : 0;

  // placeIn keeps the view's own height, so the full height has to be known here: three options
  // below a heading of 174 make 366. The 64 per option must match the row height from
  // KQWChoiceRow's constructor, by which the rows are stacked.
  list->setFrame(ui::Rect(15, 0, w, double(n) * 64 + h));
  list->layer().borderWidth = 0.5;
  list->layer().borderColor = ui::Color::rgba(207 / 255.0, 207 / 255.0, 207 / 255.0, 1);
  list->setCom(com);
  list->setBackgroundColor(ui::Color::clear());
  if (!name.empty()) {
    auto heading = std::make_shared<ui::Label>(ui::Rect(15, 0, w - 15, 64));
    heading->setText(name);
    heading->setFont(ui::Font::systemFontOfSize(18));
    heading->setNumberOfLines(0);
    heading->setBackgroundColor(ui::Color::clear());
    list->addSubview(heading);
  }
  if (!icon.empty()) {
    // The picture starts 15 below the heading, at 79, or 15 below the top edge without one. Taking
    // 30 off k leaves 15 beneath it as well: with k 110 it is 80 high.
    auto image = std::make_shared<EMAsyncImageView>(ui::Rect(15, name.empty() ? 15 : 79, w - 30, k - 30));
    image->setContentMode(ui::ViewContentMode::scaleAspectFit);
    image->setImageUrl(icon);
    list->addSubview(image);
  }
  for (size_t i = 0; i < n; ++i) {
    auto views = ui::Nib::loadNibNamed_owner(rowNib, nullptr);
    auto row = views.empty() ? nullptr : std::dynamic_pointer_cast<KQWChoiceRow>(views.front());
    if (!row) continue;
    const ui::Rect own = row->frame();
    row->setFrame(ui::Rect(own.origin.x, h + double(i) * own.height(), list->frame().width(), own.height()));
    list->addSubview(row);
    const Value& option = com->options.at(i);
    row->lbText->setText(option["title"].stringValue());
    // doChoiceAction uses this tag as an index into chocieArray and into the options alike, so
    // rows and options must keep the same order.
    row->btnChoice->setTag(int(i));
    row->parent = list;
    if (option["more"].integerValue() >= 1) {
      row->tfInput->setHidden(false);
      // Sizing the label to its text is just a measurement; its frame is put back afterwards. L is
      // where the text ends, and the field starts 5 points after it: with L 100 a field at 150
      // moves to 105 and grows by 50, with L 170 it moves to 175 and shrinks by 20.
      const ui::Rect before = row->lbText->frame();
      row->lbText->sizeToFit();
      const ui::Rect fitted = row->lbText->frame();
      const int L = int(fitted.origin.x) + int(fitted.width());
      const ui::Rect tf = row->tfInput->frame();
      row->tfInput->setFrame(ui::Rect(L + 5, tf.origin.y, tf.width() + int(tf.origin.x - L), tf.height()));
      row->lbText->setFrame(before);
    } else {
      row->tfInput->setHidden(true);
    }
    list->chocieArray.push_back(row);
  }
}

std::shared_ptr<KQWBaseCom> KQWVerticalChoice::initWithCom(const std::shared_ptr<FQComponent>& com) {
  auto v = std::make_shared<KQWVerticalChoice>();
  build(v, com, "KQWVerticalSingleChoice");
  return v;
}

bool KQWVerticalChoice::drawToParent_andDivY(ui::View& parent, float y) {
  return placeIn(parent, 15, y, parent.frame().width() - 30);
}

void KQWVerticalChoice::doChoiceAction(int index) {
  if (index < 0 || size_t(index) >= chocieArray.size()) return;
  // Every row is cleared before one is set, so a second tap on the chosen row leaves it chosen. A
  // disabled field keeps its text.
  for (const auto& row : chocieArray) {
    row->btnChoice->setSelected(false);
    if (!row->tfInput->isHidden()) row->tfInput->setEnabled(false);
  }
  const auto& row = chocieArray[size_t(index)];
  activePostionY = float(row->frame().origin.y);
  row->btnChoice->setSelected(true);
  if (!row->tfInput->isHidden()) row->tfInput->setEnabled(true);
  choice = row;
  const int64_t step = com_ ? com_->options.at(size_t(index))["step"].integerValue() : 0;
  // stepAdd is the distance from the current page: step 5 on stepIndex 2 gives 3. Without a step
  // the 1 must be written too, or the jump of an option chosen earlier would stay in force.
  if (auto page = parCtr()) {
    if (step >= 1) {
      page->stepAdd = int32_t(step - page->stepIndex);
      pf::Console::logf("self.parCtr add is %d", page->stepAdd);
    } else {
      page->stepAdd = 1;
    }
  }
  // Comes after stepAdd is written, so that the page sees the new branch when it re-checks.
  finishedInput = true;
  pageChanged();
}

std::shared_ptr<FQUserInput> KQWVerticalChoice::inputData() {
  auto input = FQUserInput::buildUserInputWithType_andDetail(FQInputKindChoice, choice ? choice->answerText() : "");
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

std::shared_ptr<KQWBaseCom> KQWMultiChoice::initWithCom(const std::shared_ptr<FQComponent>& com) {
  auto v = std::make_shared<KQWMultiChoice>();
  build(v, com, "KQWMultiSingleChoice");
  return v;
}

bool KQWMultiChoice::drawToParent_andDivY(ui::View& parent, float y) {
  // Keeps the width build derived from the screen, where the single choice list takes its width
  // from the parent.
  return placeIn(parent, 15, y, frame().width());
}

void KQWMultiChoice::doChoiceAction(int index) {
  if (index < 0 || size_t(index) >= chocieArray.size()) return;
  const auto& row = chocieArray[size_t(index)];
  row->btnChoice->setSelected(!row->btnChoice->isSelected());
  // Worked out afresh from the rows, so that deselecting the last chosen one makes the component
  // unfinished again.
  finishedInput = false;
  for (const auto& r : chocieArray) finishedInput = finishedInput || r->btnChoice->isSelected();
  activePostionY = float(row->frame().origin.y);
  // Just the field of the row tapped last is open for typing, and this if the tap chose it. Other
  // chosen rows keep their text, which inputData still picks up.
  for (const auto& r : chocieArray)
    if (!r->tfInput->isHidden()) r->tfInput->setEnabled(false);
  if (!row->tfInput->isHidden() && row->btnChoice->isSelected()) row->tfInput->setEnabled(true);
  pageChanged();
}

std::shared_ptr<FQUserInput> KQWMultiChoice::inputData() {
  // With the first and third of three rows chosen, labels A and Other and a typed x, the array
  // holds A and Other%$%x. No chosen row, or a failed JSON conversion, yields [].
  Value texts = Value::array();
  for (const auto& row : chocieArray)
    if (row->btnChoice->isSelected()) texts.append(row->answerText());
  auto input = FQUserInput::buildUserInputWithType_andDetail(FQInputKindMultiChoice,
                                                             QWJSONString::QWJSONString(texts).value_or("[]"));
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

void KQWRegisterChoiceComponents() {
  KQWRegisterPhotoComponents();
  KQWRegisterAudioComponents();
  KQWRegisterImageChooser();
  KQWRegisterFileChooser();
  ui::Nib::registerView("KQWChoiceCom", [] { return std::make_shared<KQWChoiceCom>(); });
  ui::Nib::registerView("KQWChoiceCollectionViewCell", [] { return std::make_shared<KQWChoiceCollectionViewCell>(); });
  ui::Nib::registerView("KQWVerticalSingleChoice", [] { return std::make_shared<KQWVerticalSingleChoice>(); });
  ui::Nib::registerView("KQWMultiSingleChoice", [] { return std::make_shared<KQWMultiSingleChoice>(); });
  // The instance made here just gives access to initWithCom, which builds and returns a second
  // one; the first is dropped.
  KQWComRegistry::registerClass("KQWVerticalChoice", [](const std::shared_ptr<FQComponent>& com) {
    return std::make_shared<KQWVerticalChoice>()->initWithCom(com);
  });
  KQWComRegistry::registerClass("KQWMultiChoice", [](const std::shared_ptr<FQComponent>& com) {
    return std::make_shared<KQWMultiChoice>()->initWithCom(com);
  });
}
