#include "editor/WDXImportDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include "editor/MultLang.h"
#include "items/Typeitem.h"
#include "editor/PainterCanvas.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"

namespace kl {

namespace {

// Paints the importer's shown panel.
class TPreviewBox : public QWidget {
public:
  TPreviewBox(TWDXImport& Import, QWidget* Parent) : QWidget(Parent), FImport(Import) {
    setObjectName("PaintBox");
    setMinimumSize(300, 220);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    TPainterCanvas canvas(p, width(), height());
    FImport.Paint(canvas, width(), height());
  }

private:
  TWDXImport& FImport;
};

}  // namespace

TWDXImportDlg::TWDXImportDlg(TWDXImport& Import, const std::vector<TWdxPanel>& Panels, QWidget* Parent)
    : QDialog(Parent), FImport(Import), FPanels(Panels) {
  setObjectName("WDXImport");
  setWindowTitle("WDX-Import");
  auto* lay = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  FList = new QListWidget(this);
  FList->setObjectName("ListPanels");
  for (const TWdxPanel& p : Panels) FList->addItem(ToQ(p.Line));
  body->addWidget(FList, 1);
  auto* right = new QVBoxLayout;
  FSize = new QLabel(this);
  FSize->setObjectName("LbSize");
  right->addWidget(FSize);
  FPaintBox = new TPreviewBox(Import, this);
  right->addWidget(FPaintBox, 1);
  body->addLayout(right, 2);
  lay->addLayout(body, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FOK = new QPushButton("OK", this);
  FOK->setObjectName("BtnOK");
  FOK->setDefault(true);
  FCancel = new QPushButton("Abbrechen", this);
  FCancel->setObjectName("BtnCancel");
  buttons->addWidget(FOK);
  buttons->addWidget(FCancel);
  lay->addLayout(buttons);
  connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FList, &QListWidget::currentRowChanged, this, [this](int Row) { SelectPanel(Row); });
  connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
  if (!Panels.empty()) FList->setCurrentRow(0);
}

TWDXImportDlg::~TWDXImportDlg() = default;

void TWDXImportDlg::SelectPanel(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FPanels.size())) return;
  FImport.ShowPanel(FPanels[std::size_t(Index)].Panel.get());
  FSize->setText(ToQ(FImport.DispSize()));
  FPaintBox->update();
}

Integer TWDXImportDlg::Chosen() const {
  return result() == QDialog::Accepted ? FList->currentRow() : -1;
}

Integer PickWdxPanel(TWDXImport& Import, const std::vector<TWdxPanel>& Panels) {
  TWDXImportDlg dlg(Import, Panels, QApplication::activeWindow());
  // The import runs under the hourglass; the choice needs the arrow.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  dlg.exec();
  QApplication::restoreOverrideCursor();
  return dlg.Chosen();
}

void InstallWdxPicker() {
  if (WDXImport) WDXImport->Picker = PickWdxPanel;
}

}  // namespace kl
