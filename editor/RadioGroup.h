// A framed group of radio buttons chosen by index, built from a list of
// captions.
#pragma once
#include <QGroupBox>
#include <functional>
#include <string>
#include <vector>
#include "platform/Types.h"

class QRadioButton;

namespace kl {

class TRadioGroup : public QGroupBox {
public:
  explicit TRadioGroup(const std::string& Caption = {}, QWidget* Parent = nullptr);

  // Replaces the buttons; the index stays when it is still valid.
  void SetItems(const std::vector<std::string>& Items);
  std::vector<std::string> Items() const;
  // -1 for none.
  Integer ItemIndex() const;
  void SetItemIndex(Integer Index);
  QRadioButton* Button(Integer Index) const;

  std::function<void(TRadioGroup* Sender)> OnClick;

private:
  std::vector<QRadioButton*> FButtons;
};

}  // namespace kl
