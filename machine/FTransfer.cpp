#include "machine/FTransfer.h"

#include <algorithm>

namespace kl {

std::unique_ptr<TTransferForm> TransferForm;

TTransferForm::TTransferForm(ITransferView* View) : FView(View) { ShowAll(); }

void TTransferForm::SetView(ITransferView* View) {
  FView = View;
  ShowAll();
}

void TTransferForm::ShowAll() {
  if (!FView) return;
  FView->SetCaption(FCaption);
  FView->SetFileNameText(FFileName);
  FView->SetProgressPosition(FProgress);
  FView->SetVisible(FVisible);
}

void TTransferForm::SetCaption(const std::string& Text) {
  FCaption = Text;
  if (FView) FView->SetCaption(Text);
}

void TTransferForm::SetFileName(const std::string& Text) {
  FFileName = Text;
  if (FView) FView->SetFileNameText(Text);
}

void TTransferForm::SetProgress(Integer Percent) {
  FProgress = std::clamp<Integer>(Percent, 0, 100);
  if (FView) {
    FView->SetProgressPosition(FProgress);
    FView->Repaint();
  }
}

void TTransferForm::Show() {
  FVisible = true;
  if (FView) FView->SetVisible(true);
}

void TTransferForm::Hide() {
  FVisible = false;
  if (FView) FView->SetVisible(false);
}

}  // namespace kl
