/*
 * Keeps the radio buttons in a vector whose order is the index. No selection is stored: ItemIndex
 * reads it from the buttons, so it follows both the user's clicks and SetItemIndex.
 */
#include "editor/RadioGroup.h"
#include <QRadioButton>
#include <QVBoxLayout>
#include "editor/QtStrings.h"

namespace kl {

TRadioGroup::TRadioGroup(const std::string& Caption, QWidget* Parent)
    : QGroupBox(ToQ(Caption), Parent) {
  new QVBoxLayout(this);
}

void TRadioGroup::SetItems(const std::vector<std::string>& Items) {
  // Read before the buttons are deleted, since the selection goes with them.
  const Integer index = ItemIndex();
  if (Items.size() == FButtons.size()) {
    // Same count: only the captions change (a translation).
    for (std::size_t i = 0; i < Items.size(); ++i) FButtons[i]->setText(ToQ(Items[i]));
    return;
  }
  for (QRadioButton* b : FButtons) delete b;
  FButtons.clear();
  for (std::size_t i = 0; i < Items.size(); ++i) {
    auto* b = new QRadioButton(ToQ(Items[i]), this);
    layout()->addWidget(b);
    // Qt emits clicked for a user's click but not for setChecked, so SetItemIndex does not call
    // OnClick. The handler is looked up at each click and may be assigned after SetItems.
    connect(b, &QRadioButton::clicked, this, [this] {
      if (OnClick) OnClick(this);
    });
    FButtons.push_back(b);
  }
  // An index past the new end checks nothing: with 3 selected and two new items, ItemIndex then
  // gives -1.
  SetItemIndex(index);
}

std::vector<std::string> TRadioGroup::Items() const {
  std::vector<std::string> r;
  for (QRadioButton* b : FButtons) r.push_back(FromQ(b->text()));
  return r;
}

Integer TRadioGroup::ItemIndex() const {
  for (std::size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i]->isChecked()) return static_cast<Integer>(i);
  return -1;
}

void TRadioGroup::SetItemIndex(Integer Index) {
  if (Index >= 0 && Index < static_cast<Integer>(FButtons.size())) {
    FButtons[static_cast<std::size_t>(Index)]->setChecked(true);
    return;
  }
  // None checked: the buttons are exclusive, so lift that for a moment.
  for (QRadioButton* b : FButtons) {
    // Qt keeps the checked button of an exclusive group checked, so setChecked(false) alone would
    // have no effect.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
}

QRadioButton* TRadioGroup::Button(Integer Index) const {
  return Index >= 0 && Index < static_cast<Integer>(FButtons.size())
             ? FButtons[static_cast<std::size_t>(Index)]
             : nullptr;
}

}  // namespace kl
