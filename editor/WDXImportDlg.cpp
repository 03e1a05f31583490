/*
 * Lets the user pick one panel of a WDX file and returns its index. The constructor builds the
 * form, fills the header fields from the importer's reader and the list from the panels' lines.
 * Selecting a row hands that panel to the importer, and the preview box asks the importer to paint
 * it. Row and index into the panel vector are the same number, so the list must keep the vector's
 * order. The dialog holds importer and panels by reference; both have to outlive it.
 */
#include "editor/WDXImportDlg.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include "editor/MultLang.h"
#include "editor/PainterCanvas.h"
#include "editor/QtStrings.h"
#include "editor/ToolPictures.h"
#include "geometry/Global.h"
#include "items/Typeitem.h"

namespace kl {

namespace {

// Paints the importer's shown panel.
class TPreviewBox : public QWidget {
public:
  TPreviewBox(TWDXImport& Import, QWidget* Parent) : QWidget(Parent), FImport(Import) {
    setObjectName("PaintBox1");
    setMinimumSize(200, 150);
  }

protected:
  // The box knows no panel itself: it shows whatever SelectPanel last gave to the importer, scaled
  // by the size passed here.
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
  setWindowTitle("Wendrik-3D Import");
  resize(546, 413);
  auto* lay = new QVBoxLayout(this);

  // The file's header.
  auto* panel2 = new QWidget(this);
  panel2->setObjectName("Panel2");
  auto* body = new QGridLayout(panel2);
  body->setContentsMargins(0, 0, 0, 0);
  auto label = [panel2](const char* Name, const char* Text) {
    auto* l = new QLabel(Text, panel2);
    l->setObjectName(Name);
    return l;
  };
  auto edit = [panel2](const char* Name, bool ReadOnly) {
    auto* e = new QLineEdit(panel2);
    e->setObjectName(Name);
    e->setReadOnly(ReadOnly);
    // The file's values, not texts of the form.
    SetNoTranslate(e);
    return e;
  };
  FEdVersion = edit("EdVersion", true);
  FEdDrawing = edit("EdDrawing", true);
  FEdCount = edit("EdCount", false);
  QLabel* lbVersion = label("LbVersion", "Version");
  QLabel* lbDrawing = label("LbDrawing", "Zeichnung");
  QLabel* lbCount = label("LbCount", "Anzahl");
  lbVersion->setBuddy(FEdVersion);
  lbDrawing->setBuddy(FEdDrawing);
  lbCount->setBuddy(FEdCount);
  body->addWidget(lbVersion, 0, 0);
  body->addWidget(FEdVersion, 0, 1);
  body->addWidget(lbCount, 0, 2);
  body->addWidget(FEdCount, 0, 3);
  body->addWidget(lbDrawing, 1, 0);
  body->addWidget(FEdDrawing, 1, 1, 1, 3);
  FEdCom = new QPlainTextEdit(panel2);
  FEdCom->setObjectName("EdCom");
  FEdCom->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Room for three lines and 12 pixels more: a line spacing of 16 gives a height of 60.
  FEdCom->setFixedHeight(FEdCom->fontMetrics().lineSpacing() * 3 + 12);
  SetNoTranslate(FEdCom);
  body->addWidget(FEdCom, 2, 0, 1, 4);
  // Spare width is shared 2 to 1 between the two columns of values.
  body->setColumnStretch(1, 2);
  body->setColumnStretch(3, 1);

  // The panels and the preview of the selected one.
  FList = new QListWidget(panel2);
  FList->setObjectName("EdPanels");
  // The numbers of the lines are padded with blanks to line up.
  FList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Added in the order of Panels, which makes row i panel i.
  for (const TWdxPanel& p : Panels) FList->addItem(ToQ(p.Line));
  body->addWidget(FList, 3, 0, 1, 2);
  auto* panel3 = new QFrame(panel2);
  panel3->setObjectName("Panel3");
  panel3->setFrameShape(QFrame::Panel);
  panel3->setFrameShadow(QFrame::Sunken);
  auto* right = new QVBoxLayout(panel3);
  right->setContentsMargins(2, 2, 2, 2);
  FPaintBox = new TPreviewBox(Import, panel3);
  right->addWidget(FPaintBox, 1);
  FSize = new QLabel(panel3);
  FSize->setObjectName("DispSize");
  FSize->setAlignment(Qt::AlignCenter);
  FSize->setFrameShape(QFrame::Panel);
  FSize->setFrameShadow(QFrame::Raised);
  SetNoTranslate(FSize);
  right->addWidget(FSize);
  body->addWidget(panel3, 3, 2, 1, 2);
  // Only the row with list and preview grows with the dialog; the header keeps its height.
  body->setRowStretch(3, 1);
  lay->addWidget(panel2, 1);

  // OK, Cancel and the language editor's button.
  auto* panel1 = new QWidget(this);
  panel1->setObjectName("Panel1");
  panel1->setFixedHeight(41);
  auto* buttons = new QHBoxLayout(panel1);
  buttons->setContentsMargins(0, 0, 0, 0);
  FBtnTranslate = new QToolButton(panel1);
  FBtnTranslate->setObjectName("BtnTranslate");
  FBtnTranslate->setText("T");
  FBtnTranslate->setToolTip("Texte übersetzen");
  FBtnTranslate->setVisible(SystemRec.LangEdit);
  buttons->addWidget(FBtnTranslate);
  buttons->addStretch();
  FOK = new QPushButton("OK", panel1);
  FOK->setObjectName("BtnOK");
  FOK->setDefault(true);
  FCancel = new QPushButton("Abbrechen", panel1);
  FCancel->setObjectName("BtnEsc");
  buttons->addWidget(FOK);
  buttons->addWidget(FCancel);
  lay->addWidget(panel1);

  // Without a reader the header fields stay empty and the dialog still works.
  if (const TWdxReader* header = Import.Reader()) {
    FEdVersion->setText(ToQ(header->Version()));
    FEdDrawing->setText(ToQ(header->Drawing()));
    FEdCount->setText(QString::number(header->Count()));
    QStringList com;
    for (int i = 0; i < header->Com().Count(); ++i) com << ToQ(header->Com()[i]);
    FEdCom->setPlainText(com.join('\n'));
  }

  // accept and reject set the result that Chosen reads after the dialog has closed.
  connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FList, &QListWidget::currentRowChanged, this, [this](int Row) { SelectPanel(Row); });
  // The first press of a double click already makes the row current, so accepting picks the row
  // under the mouse.
  connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  FMultLang = std::make_unique<TMultLang>(this);
  connect(FBtnTranslate, &QToolButton::clicked, this, [this] {
    // The language is applied again only if EditTexts returns true.
    if (FMultLang->EditTexts(this)) FMultLang->SetLanguage(SystemRec.Language);
  });
  FMultLang->SetLanguage(SystemRec.Language);
  ShowToolPictures(*this);
  // Comes after the connect, since this change of row is what fills preview and size for the first
  // panel.
  if (!Panels.empty()) FList->setCurrentRow(0);
}

// Defined here, where TMultLang is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TWDXImportDlg::~TWDXImportDlg() = default;

void TWDXImportDlg::SelectPanel(Integer Index) {
  // Qt reports row -1 when no row is current; the preview then keeps the last panel.
  if (Index < 0 || Index >= static_cast<Integer>(FPanels.size())) return;
  // The importer gets a bare pointer, the panel stays owned by the vector. The size is asked for
  // afterwards, so that it belongs to the new panel.
  FImport.ShowPanel(FPanels[std::size_t(Index)].Panel.get());
  FSize->setText(ToQ(FImport.DispSize()));
  FPaintBox->update();
}

// Accepting on the third row gives 2. An accepted but empty list has no current row and gives -1
// as well.
Integer TWDXImportDlg::Chosen() const {
  return result() == QDialog::Accepted ? FList->currentRow() : -1;
}

Integer PickWdxPanel(TWDXImport& Import, const std::vector<TWdxPanel>& Panels) {
  TWDXImportDlg dlg(Import, Panels, QApplication::activeWindow());
  // The import runs under the hourglass; the choice needs the arrow.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  dlg.exec();
  // Override cursors form a stack: this takes off the arrow and brings back the cursor set before.
  // Each set needs its restore.
  QApplication::restoreOverrideCursor();
  return dlg.Chosen();
}

void InstallWdxPicker() {
  // Has to run after the importer is created, otherwise nothing is installed.
  if (WDXImport) WDXImport->Picker = PickWdxPanel;
}

}  // namespace kl
