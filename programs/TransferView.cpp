/*
 * Puts the transfer's progress on the screen: a label for the file name above a bar, in a window
 * of its own that stays on top. The texts pass through ToQ on their way to the widgets.
 */
#include "programs/TransferView.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include "editor/QtStrings.h"

namespace kl {

TTransferView::TTransferView(QWidget* Parent)
    : QWidget(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      FFileName(new QLabel(this)),
      FProgress(new QProgressBar(this)) {
  setObjectName("TransferForm");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FFileName);
  layout->addWidget(FProgress);
  // QProgressBar ignores a value outside this range, so the bar keeps its last position then.
  FProgress->setRange(0, 100);
  setMinimumWidth(360);
}

void TTransferView::SetCaption(const std::string& Text) { setWindowTitle(ToQ(Text)); }

void TTransferView::SetFileNameText(const std::string& Text) { FFileName->setText(ToQ(Text)); }

void TTransferView::SetProgressPosition(Integer Position) { FProgress->setValue(Position); }

void TTransferView::Repaint() {
  // The transfer runs on the main thread: paint now, the loop is not turning.
  repaint();
}

void TTransferView::SetVisible(bool Visible) { QWidget::setVisible(Visible); }

}  // namespace kl
