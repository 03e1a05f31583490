/*
 * Joins the job-list window to its parts: the sender, laser, table view and file browser.
 * CreateJobParts builds the widgets and routes their events to the parts, JobPartsCreate then
 * hooks up the rows' callbacks, and JobPartsShown refreshes what depends on the modules. The parts
 * reach back to the window through TJobListPartsRows; its JobStateChanged calls Changed, which
 * runs SyncJobParts to copy the parts' states into the widgets. The hooks at the end call the base
 * class first and then the part concerned, provided FParts exists.
 */
#include "joblist/JobListParts.h"
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include "document/KelmDocs.h"
#include "editor/QtStrings.h"
#include "editor/ToolPictures.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "joblist/DConsoleModule.h"
#include "joblist/JobLists.h"
#include "joblist/JobTableBox.h"
#include "editor/Cursors.h"
#include "platform/Paths.h"

namespace kl {

namespace {
// Calls Handler for every event of the watched object; true consumes it.
class TEventHook : public QObject {
public:
  // The watched object becomes the Qt parent, so the hook is deleted together with it and the bare
  // new at the callers needs no matching delete.
  TEventHook(QObject* Watched, std::function<bool(QEvent*)> Handler)
      : QObject(Watched), FHandler(std::move(Handler)) {
    Watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* Event) override { return FHandler(Event); }

private:
  std::function<bool(QEvent*)> FHandler;
};
}  // namespace

// ---------------------------------------------------------------------------
// The rows as the parts see them

Integer TJobListPartsRows::GetRowCount() { return FForm.GetRowCount(); }
TAnschlag* TJobListPartsRows::GetRowStop(Integer Row) { return FForm.GetRowStop(Row); }
TKelmDoc* TJobListPartsRows::GetRowDocument(Integer Row) { return FForm.GetRowDocument(Row); }
void TJobListPartsRows::SetRowAnzahl(Integer Row, Integer N) { FForm.Rows().SetRowAnzahl(Row, N); }

// Closes an open cell editor so that its text reaches the row before other code uses the row's
// values. Nothing happens unless the rows are in editing state and the focus lies inside the
// grid's viewport; a focused widget elsewhere is not the cell's editor.
void TJobListPartsRows::EndGridEdit() {
  QTableWidget* grid = FForm.Grid();
  if (!grid || !FForm.Rows().Editing) return;
  // The open in-place editor hands its text over and closes.
  QWidget* editor = QApplication::focusWidget();
  if (!editor || !grid->viewport()->isAncestorOf(editor)) return;
  // Commit has to precede close, since closing destroys the editor along with the text typed in
  // it.
  emit grid->itemDelegate()->commitData(editor);
  emit grid->itemDelegate()->closeEditor(editor);
}

void TJobListPartsRows::JobStateChanged() { FForm.Changed(); }
bool TJobListPartsRows::RowEditable(Integer Row) { return FForm.RowEditable(Row); }
void TJobListPartsRows::SetRowDocument(Integer Row, TKelmDoc* Doc) { FForm.SetRowDocument(Row, Doc); }
void TJobListPartsRows::EditRowDocument(TKelmDoc* Doc) { FForm.EditRowDocument(Doc); }

// Rows count from 1 here and from 0 in the grid, so row 3 selects grid row 2. The current column
// is kept; with no current cell it is -1 and becomes 0. A row outside the grid is ignored.
void TJobListPartsRows::SetGridRow(Integer Row) {
  if (QTableWidget* grid = FForm.Grid(); grid && Row >= 1 && Row <= grid->rowCount())
    grid->setCurrentCell(Row - 1, std::max(grid->currentColumn(), 0));
}

void TJobListPartsRows::RepaintTableView() { FForm.RepaintTableView(); }
TKelmDoc* TJobListPartsRows::GetSelectedDocument() { return FForm.Rows().SelectedDocument; }
void TJobListPartsRows::SetSelectedDocument(TKelmDoc* Doc) { FForm.Rows().SelectedDocument = Doc; }
bool TJobListPartsRows::PreviewMayChange() { return FForm.MayChangePreview(); }

// The members are built in the order the struct declares them: Rows comes first because the table,
// laser and sender each receive a reference to it.
TJobListParts::TJobListParts(TJobListForm& Form)
    : Rows(Form), Table(Rows), Laser(Form, Rows), Sender(Form, Rows, Form.BlinkTimerPool()) {
  Sender.SetLaser(&Laser);
}

// ---------------------------------------------------------------------------
// The window's side

TJobSender& TJobListForm::Sender() { return FParts->Sender; }
TJobLaser& TJobListForm::Laser() { return FParts->Laser; }
TJobTableView& TJobListForm::Table() { return FParts->Table; }
QAction* TJobListForm::MLaserMode() const { return FParts->MLaserMode; }
QAction* TJobListForm::ActBarcodeScanner() const { return FParts->ActBarcodeScanner; }

// Needs FParts and its TableBox to exist already, as the trash cursor is handed to the box below.
// The new actions start disabled and are enabled by SyncJobParts once the laser part reports them
// usable.
void TJobListForm::CreateJobParts() {
  TJobListParts& parts = *FParts;
  // The file browser fills its panel.
  auto* browserLayout = new QVBoxLayout(FPnlFileSelect);
  browserLayout->setContentsMargins(0, 0, 0, 0);
  parts.FileBrowser = new TJobFileBrowser(parts.Table, FPnlFileSelect);
  browserLayout->addWidget(parts.FileBrowser);
  // A drop that throws a panel away shows the editor's waste-bin cursor.
  const QPixmap trash = EditorCursor(101).pixmap();
  parts.TableBox->SetTrashCursor(trash);
  parts.FileBrowser->TrashCursor = trash;
  parts.FileBrowser->OnEditPreview = [this] { EditRowDocument(&PreviewDocument()); };
  parts.FileBrowser->OnPreviewChanging = [this] { return MayChangePreview(); };

  // Laser mode and barcode scanner.
  QMenu* option = MainMenu1()->findChild<QMenu*>("Option1");
  // A window without the "Option1" menu gets both items in the menu that MenuAnsicht returns.
  QMenu* menu = option ? option : MenuAnsicht();
  parts.MLaserMode = menu->addAction(ToQ("Lasermode"));
  parts.MLaserMode->setObjectName("MLaserMode");
  parts.MLaserMode->setCheckable(true);
  parts.MLaserMode->setEnabled(false);
  // A checkable action has toggled itself by the time triggered arrives. SyncJobParts then sets
  // the mark from the laser part's state, which also undoes the toggle when the click did not
  // change the mode. Its setChecked does not raise triggered, so there is no loop.
  connect(parts.MLaserMode, &QAction::triggered, this, [this] {
    Laser().MenuLaserModeClick();
    SyncJobParts();
  });
  parts.ActBarcodeScanner = menu->addAction(ToQ("Barcode-Scanner"));
  parts.ActBarcodeScanner->setObjectName("MBarcodeScanner");
  parts.ActBarcodeScanner->setCheckable(true);
  parts.ActBarcodeScanner->setEnabled(false);
  parts.ActBarcodeScanner->setIcon(ToolPicture("BtnBarcode"));
  connect(parts.ActBarcodeScanner, &QAction::triggered, this, [this] {
    Laser().BarcodeScannerExecute();
    SyncJobParts();
  });
  if (QToolBar* bar = findChild<QToolBar*>("ToolBar1")) {
    parts.BtnBarcode = new QToolButton(bar);
    parts.BtnBarcode->setObjectName("BtnBarcode");
    parts.BtnBarcode->setDefaultAction(parts.ActBarcodeScanner);
    bar->addWidget(parts.BtnBarcode);
  }
  // The place of an enabled laser key, beside the actual values.
  parts.PnlOptBtn = new QFrame(PnlActualValues());
  parts.PnlOptBtn->setObjectName("PnlOptBtn");
  if (QToolButton* key = SoftKeyButton(1, LaserKeyNumber)) {
    // The down state is read from the soft key's record, which the laser part also writes, and not
    // from the button.
    connect(key, &QToolButton::clicked, this, [this] {
      Laser().LaserKeyClick(GetSoftKey(1, LaserKeyNumber)->Down);
      SyncJobParts();
    });
    // The press is only observed: returning false lets the button handle it too, so a left press
    // is still followed by clicked. The hook is needed because clicked does not tell a right
    // press.
    new TEventHook(key, [this](QEvent* E) {
      if (E->type() == QEvent::MouseButtonPress)
        Laser().LaserKeyMouseDown(static_cast<QMouseEvent*>(E)->button() == Qt::RightButton);
      return false;
    });
  }

  parts.Table.OnDrawConsoles = [](TRealWorld& View) {
    if (TConsoleModule* M = ConsoleModule()) M->DrawConsoles(View, false);
  };

  // Menus of the picture.
  connect(FMWerkzeugkopf, &QAction::triggered, this, [this] {
    Table().ToggleToolHead();
    // The mark follows the table view's state after the toggle, not the action's own toggle.
    FMWerkzeugkopf->setChecked(Table().ToolHeadOn());
  });

  // The grid starts drags of its documents and takes drops.
  FGrid->viewport()->setAcceptDrops(true);
  // rowAt gives -1 below the last row, so adding 1 yields 0 for no row and otherwise the 1-based
  // number the table view works with.
  new TEventHook(FGrid->viewport(), [this](QEvent* E) {
    switch (E->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(E);
        // A press with another button or with a modifier such as Ctrl or Shift is left to the
        // grid's own selection handling.
        if (m->button() != Qt::LeftButton || m->modifiers() != Qt::NoModifier) return false;
        const Integer row = FGrid->rowAt(m->position().toPoint().y()) + 1;
        if (row > 0 && Table().GridMouseDown(row))
          ExecDocumentDrag(FGrid, Table(), TDragSource::dsGrid, FParts->TableBox->TrashCursor());
        return false;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves the
        // two cases.
        auto* d = static_cast<QDropEvent*>(E);
        // Foreign drags go on to the grid's normal handling.
        if (!IsDocumentDrag(d->mimeData())) return false;
        const Integer row = FGrid->rowAt(d->position().toPoint().y()) + 1;
        if (Table().GridDragOverRow(row).Accept)
          d->acceptProposedAction();
        else
          d->ignore();
        // The enter event is accepted even over a row that refuses the document. Qt sends move
        // events only to a widget that accepted the enter, so a refusal here would also block the
        // rows the pointer reaches later.
        if (E->type() == QEvent::DragEnter) d->accept();
        return true;
      }
      case QEvent::DragLeave: Table().DragLeave(); return true;
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(E);
        if (!IsDocumentDrag(d->mimeData())) return false;
        Table().DropDocument(FGrid->rowAt(d->position().toPoint().y()) + 1);
        d->acceptProposedAction();
        return true;
      }
      default: return false;
    }
  });
}

void TJobListForm::JobPartsCreate() {
  Sender().ResetOnCreate();
  // SetFolder reports whether the folder could be used; if not, the browser starts in the
  // program's folder.
  if (!FParts->FileBrowser->SetFolder(LdfDir)) FParts->FileBrowser->SetFolder(GetExeDir());
  // The rows call these after generation and when a row is emptied. They are set before the first
  // UpdateLaserKey, which already ends in a full sync through JobStateChanged.
  FRows->OnGenerationNotify = [this](TKelmDoc* Doc, bool Value) { Sender().GenerationNotify(Doc, Value); };
  FRows->OnLaserUpdate = [this] { Laser().UpdateLaserProjection(); };
  Laser().UpdateLaserKey();
}

void TJobListForm::JobPartsShown() {
  // The modules are prepared here first, because UpdateLaserKey asks whether the Z-laser module is
  // available.
  Laser().FormShown();
  Laser().UpdateLaserKey();
  FParts->FileBrowser->Refresh();
}

// Copies states in one direction, from the parts to the widgets, and can be repeated at will.
// Changed may arrive before the parts or their widgets exist, hence the null checks.
void TJobListForm::SyncJobParts() {
  if (!FParts) return;
  TJobListParts& parts = *FParts;
  if (parts.MLaserMode) {
    parts.MLaserMode->setEnabled(Laser().MenuLaserEnabled());
    parts.MLaserMode->setChecked(Laser().MenuLaserChecked());
  }
  if (parts.ActBarcodeScanner) {
    parts.ActBarcodeScanner->setEnabled(Laser().BarcodeEnabled());
    parts.ActBarcodeScanner->setChecked(Laser().BarcodeChecked());
  }
  if (FMAktConfig) FMAktConfig->setEnabled(Sender().AktConfigEnabled());
  // An enabled laser key sits beside the actual values, else in its column.
  QToolButton* key = SoftKeyButton(1, LaserKeyNumber);
  if (!key || !parts.PnlOptBtn) return;
  QWidget* place = Laser().LaserKeyInOptPanel() ? static_cast<QWidget*>(parts.PnlOptBtn) : PnlSoftKeysRight();
  // Reparenting hides a Qt widget, so the key must be shown again. It is done only on a real
  // change of place, since this runs on every state change.
  if (key->parentWidget() != place) {
    key->setParent(place);
    key->show();
  }
  if (place == parts.PnlOptBtn) {
    key->move(1, 1);
    // Leaves a one-pixel margin round the key: a key of 40 by 30 gives a frame of 42 by 32. In a
    // panel 300 wide that frame then stands at x 258, and at 0 when the panel is too narrow.
    parts.PnlOptBtn->setFixedSize(key->width() + 2, key->height() + 2);
    parts.PnlOptBtn->move(std::max(0, PnlActualValues()->width() - parts.PnlOptBtn->width()), 0);
    parts.PnlOptBtn->show();
  } else {
    parts.PnlOptBtn->hide();
  }
}

void TJobListForm::Changed() {
  TJobBaseForm::Changed();
  SyncJobParts();
}

void TJobListForm::TableActiveChanged(Integer Table, bool Value) {
  TJobBaseForm::TableActiveChanged(Table, Value);
  if (FParts) Sender().TableActiveChanged(Table, Value);
}

void TJobListForm::JobRequestChanged(Integer Table, bool Value) {
  TJobBaseForm::JobRequestChanged(Table, Value);
  if (FParts) Sender().JobRequestChanged(Table, Value);
}

void TJobListForm::TableBit1Changed(Integer Table, bool Value) {
  TJobBaseForm::TableBit1Changed(Table, Value);
  if (FParts) Sender().TableBit1Changed(Table, Value);
}

// Bit 5 selects how the height is passed to the laser and bit 6 takes a table out of the
// projection, so a change of either sends the outlines again.
void TJobListForm::TableBit5Changed(Integer Table, bool Value) {
  TJobBaseForm::TableBit5Changed(Table, Value);
  if (FParts) Laser().UpdateLaserProjection();
}

void TJobListForm::TableBit6Changed(Integer Table, bool Value) {
  TJobBaseForm::TableBit6Changed(Table, Value);
  if (FParts) Laser().UpdateLaserProjection();
}

void TJobListForm::PieceDoneChanged(Integer Table, bool Value) {
  TJobBaseForm::PieceDoneChanged(Table, Value);
  if (FParts) Sender().PieceDoneChanged(Table, Value);
}

void TJobListForm::LaserModeChanged(bool Value) {
  TJobBaseForm::LaserModeChanged(Value);
  if (FParts) Laser().LaserModeBitChanged(Value);
}

void TJobListForm::MachineMessage(Integer Kind, const std::string& Text) {
  TJobBaseForm::MachineMessage(Kind, Text);
  if (!FParts) return;
  Table().MachineMessage(Kind, ToolNumber(), EdgeNumber(),
                         Vektor(MachinePosition(0), MachinePosition(1), MachinePosition(2)), MachinePosition(3));
}

void TJobListForm::LinkNotify(Integer Code) {
  TJobBaseForm::LinkNotify(Code);
  // Code 210 has the laser key's state worked out again, as it depends on a configuration flag and
  // on the module.
  if (FParts && Code == 210) Laser().UpdateLaserKey();
}

void TJobListForm::LayoutRightKeys() {
  TJobBaseForm::LayoutRightKeys();
  // Runs after the base class has arranged the keys, so that an enabled laser key is moved back
  // beside the actual values.
  if (FParts) Laser().UpdateLaserKey();
}

}  // namespace kl
