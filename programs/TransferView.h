// The transfer progress window on the screen: caption, file-name line and a
// progress bar, shown for the program-wide TransferForm.
#pragma once
#include <QWidget>
#include "machine/FTransfer.h"

class QLabel;
class QProgressBar;

namespace kl {

class TTransferView : public QWidget, public ITransferView {
public:
  explicit TTransferView(QWidget* Parent = nullptr);

  void SetCaption(const std::string& Text) override;
  void SetFileNameText(const std::string& Text) override;
  void SetProgressPosition(Integer Position) override;
  void Repaint() override;
  void SetVisible(bool Visible) override;

  QLabel* FileNameLabel() const { return FFileName; }
  QProgressBar* ProgressBar() const { return FProgress; }

private:
  QLabel* FFileName;
  QProgressBar* FProgress;
};

}  // namespace kl
