// The photo task in three fixed steps: a photo type, the position with its
// address and the typed address detail and note, then photos each with a
// position; kept as a draft or submitted. Main thread.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/text_input.h"

// What the three steps share.
struct KQWPhotoTask {
  // Both default to empty strings, so a freshly made task is distinguishable from a filled one
  // only by testing the fields themselves.
  std::string type, typeName;
  // Null until a position has been stored. Code that reads the coordinates has to test it first.
  std::shared_ptr<FQGPS> gps;
  std::string address, note;
  // Stored separately from the vector below: adding to or clearing photos does not change this
  // flag, so whoever edits the one must keep the other in step.
  bool hasPhotos = false;
  std::vector<platform::ui::ImagePtr> photos;
  // Meant to run parallel to photos, one position for each picture. Nothing in the struct ties the
  // two lengths together, so add and remove at the same index in both, or a photo ends up with its
  // neighbour's position.
  std::vector<std::shared_ptr<FQGPS>> photos_gps;
};

// The outer screen of the photo task. It holds the nested navigation controller and the task
// object the steps work on, and as that kind of controller's delegate it can learn which step is
// about to show.
class KQWTaskPhotoStepPageViewController : public KQWTaskBaseStepViewController,
                                           public platform::ui::NavigationControllerDelegate {
 public:
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  // As in UIKit, this runs just before vc appears, for pops as well as pushes, so anything derived
  // from the current step has to be right in both directions.
  void navigationController_willShowViewController_animated(platform::ui::NavigationController& nav,
                                                            platform::ui::ViewController& vc, bool animated) override;
  void onTaskHelpBarButtonClick();
  void onNavigationBackButtonClick();
  // Forwards to the back button's handler, so leaving through the base class and leaving through
  // the button take the same path. Put any leaving logic in that handler, not here.
  void backToParent() override { onNavigationBackButtonClick(); }
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  std::shared_ptr<KQWStepProgressView> stepProgressView;
  std::shared_ptr<platform::ui::Label> stepNumberLabel;
  // May still be null early in the screen's life; go through photoTask() rather than reading this
  // directly.
  std::shared_ptr<KQWPhotoTask> task;
  std::shared_ptr<platform::ui::NavigationController> innerPageViewController;
  // The steps' shared task, made empty on first use.
  std::shared_ptr<KQWPhotoTask> photoTask();
};

// Common base of the three steps. A step holds its own pointer to the task, so what one step
// enters is seen by the next only if both were given the same object, not a copy of it.
class KQWPhotoStepBaseViewController : public KQWStepBaseViewController {
 public:
  void viewDidLoad() override;
  std::shared_ptr<KQWPhotoTask> task;
  // Counted from zero: step two sets 1 and step three sets 2, so with a stepTotal of 3 the last
  // step is stepTotal - 1. Add one for a number shown to the user.
  int32_t stepCount = 0;
  int32_t stepTotal = 3;
  // Pops the photo task's own screen (the pager).
  void leaveTask();
};

class KQWTaskPhotoTypeCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWTaskPhotoTypeCollectionViewCell();
  void render(const platform::foundation::Value& type);
  // The chosen type shows its highlighted icon.
  void setSelected(bool s) override;
  std::shared_ptr<platform::ui::ImageView> iconImageView;
  std::shared_ptr<platform::ui::Label> titleLabel;
  // Null until a type has been set. Because it is a bare pointer, the list it points into must
  // outlive the cell's use of it, and a temporary Value must never be handed to render.
  const platform::foundation::Value* typeInfo = nullptr;  // not owned: an entry of the step's list
};

class KQWPhotoStepOneViewController : public KQWPhotoStepBaseViewController,
                                      public platform::ui::CollectionViewDataSource,
                                      public platform::ui::CollectionViewDelegate {
 public:
  KQWPhotoStepOneViewController();
  void viewDidLoad() override;
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  // Owns the entries that the cells point at. Replacing or resizing it while cells are on show
  // would leave their typeInfo dangling, so treat it as fixed once the cells exist.
  platform::foundation::Value types;  // the "TaskPhotoType" list
  std::shared_ptr<platform::ui::CollectionView> typeCollectionView;
};

// Position and address arrive as separate delegate calls, while the user may be typing in the
// fields. No order between these events should be assumed.
class KQWPhotoStepTwoViewController : public KQWPhotoStepBaseViewController,
                                      public QWMapGPSDelegate,
                                      public QWMapAddressInfoDelegate,
                                      public platform::ui::TextFieldDelegate,
                                      public platform::ui::TextViewDelegate {
 public:
  // Set in the constructor so that the number is already right when viewDidLoad runs.
  KQWPhotoStepTwoViewController() { stepCount = 1; }
  ~KQWPhotoStepTwoViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override;
  void completeStreetName(const std::shared_ptr<FQAddress>& address) override;
  // Takes no argument, so it cannot tell which of the two text fields changed and has to read
  // whatever it needs from the fields.
  void textFieldDidChange();
  void textViewDidChange(platform::ui::TextView& v) override;
  void textViewDidBeginEditing(platform::ui::TextView& v) override;
  // Answers the same for both text fields, whatever they contain.
  bool textFieldShouldReturn(platform::ui::TextField& f) override { return true; }
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void clickNext();

  std::shared_ptr<platform::ui::TextField> addressLocationTextField, addressTextField;
  std::shared_ptr<platform::ui::TextView> noteTextView;
  std::shared_ptr<platform::ui::Button> nextStepButton;
  bool isMapSucc = false;
  platform::ui::Rect initRect;

 private:
  void updateNext();
  char keyboardObserver_ = 0;
};

// Besides the map position and the image picker, this step receives the task manager's answer
// through completeWithState_andData, which carries a state and an untyped payload whose type has
// to be checked before use.
class KQWPhotoStepThreeViewController : public KQWPhotoStepBaseViewController,
                                        public QWMapGPSDelegate,
                                        public TaskManageDelegate,
                                        public platform::ui::CollectionViewDataSource,
                                        public platform::ui::CollectionViewDelegate,
                                        public platform::ui::ImagePickerControllerDelegate {
 public:
  KQWPhotoStepThreeViewController() { stepCount = 2; }
  void viewDidLoad() override;
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override;
  void openChooser();
  void imagePickerController_didFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                          const platform::ui::PickedMediaInfo& info) override;
  void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;
  std::shared_ptr<FQTask> makeTask();
  void onSaveButtonClick();
  void onSubmitButtonClick();
  void completeWithState_andData(int32_t state, const std::any& data) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  bool isSubmitting() const { return submitting_; }

  std::shared_ptr<platform::ui::Button> btnSave, btnSubmit;
  std::shared_ptr<platform::ui::CollectionView> photoContainerCollectionView;
  // The screen shares ownership of the picker, sheet and alert through these members. Resetting
  // one from inside its own callback could destroy the object that is still making the call.
  std::shared_ptr<platform::ui::ImagePickerController> picker;
  std::shared_ptr<platform::ui::ActionSheet> sheet;
  std::shared_ptr<platform::ui::AlertView> alert;

  // Shared by every step-three screen for the life of the process: a photo
  // is wanted once the position answers, and the view the chooser opens in
  // (held weakly: the screen that owns it may be gone).
  static bool& photoWanted();
  // Returned by reference, so assigning to the result changes the value for all step-three
  // screens. Call lock() and test the result before use, since it is null once the view has been
  // destroyed.
  static std::weak_ptr<platform::ui::View>& chooserView();

 private:
  void setButtons(bool enabled);
  // Changed only inside the class; other code reads it through isSubmitting().
  bool submitting_ = false;
};

// Registers "TaskPhoto_iPhone"/"TaskPhotoViewController" with its steps.
void KQWRegisterTaskPhotoStoryboard();
