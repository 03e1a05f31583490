/*
 * Turns Qt mouse, paint and drag events into calls on the table view's model, which does the
 * painting, picking and dropping. A press asks the model for a draggable document, enough movement
 * starts the drag through ExecDocumentDrag, and a release without movement counts as a click. The
 * document never travels with the drag: the model keeps it from the press, or from
 * StartPreviewDrag, until EndDrag. The browser loads the file chosen in its list into the model's
 * preview document, and a drag from the list or the preview carries that document.
 */
#include "joblist/JobTableBox.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>
#include "document/KelmDocs.h"
#include "editor/MsgDlg.h"
#include "editor/PainterCanvas.h"
#include "editor/QtStrings.h"
#include "geometry/Realwrld.h"
#include "joblist/JobTableView.h"
#include "platform/Classes.h"

namespace kl {

const char* const KelmDocMimeType = "application/x-kelmora-jobdocument";

namespace {
constexpr int PreviewHeight = 80;
constexpr int BrowserWidth = 147;

// With Shift, Ctrl or another modifier held, a left press starts no drag.
bool ExactlyLeft(const QMouseEvent* E) {
  return E->button() == Qt::LeftButton && E->modifiers() == Qt::NoModifier;
}

// Exceptions never cross Qt's event handling: the operator sees them.
template <class F>
void Guarded(F Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}
}  // namespace

// The data is empty because the presence of the format is all that IsDocumentDrag tests.
TKelmDocDragObject::TKelmDocDragObject() { setData(KelmDocMimeType, QByteArray()); }

bool IsDocumentDrag(const QMimeData* Data) { return Data && Data->hasFormat(KelmDocMimeType); }

// The model must have its dragged document set before the call; without one nothing starts and
// EndDrag is not called.
void ExecDocumentDrag(QWidget* Source, TJobTableView& Model, TDragSource Kind, const QPixmap& Trash) {
  if (!Model.DraggedDocument()) return;
  auto* drag = new QDrag(Source);
  drag->setMimeData(new TKelmDocDragObject);
  // A move is a drop that throws the panel away; it shows the trash cursor.
  if (!Trash.isNull()) drag->setDragCursor(Trash, Qt::MoveAction);
  // exec returns after the drop or the cancel, so dropEvent still finds the dragged document and
  // EndDrag clears it afterwards. Both actions are offered because DragOver answers with a move
  // over the trash and a copy over a row.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  Model.EndDrag(Kind);
}

// ---------------------------------------------------------------------------

TJobTableBox::TJobTableBox(TJobTableView& Model, QWidget* Parent) : QWidget(Parent), FModel(Model) {
  setObjectName("PbMain");
  setAcceptDrops(true);
  setAutoFillBackground(true);
  setMouseTracking(false);
}

void TJobTableBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TPainterCanvas canvas(painter, width(), height());
  // The canvas lives on this stack frame; the model lets go of it before Paint returns.
  Guarded([&] { FModel.Paint(canvas, width(), height()); });
}

void TJobTableBox::mousePressEvent(QMouseEvent* Event) {
  // A double click whose release went elsewhere (a modal box) is over.
  FDoubleClickPress = false;
  if (!ExactlyLeft(Event)) return;
  const QPoint p = Event->position().toPoint();
  // The answer is true for a document in an editable row. The call also makes that document the
  // selected one, which the click, the double click and the highlight rely on.
  FDragPending = FModel.TableMouseDown(p.x(), p.y());
  FPressPos = p;
}

void TJobTableBox::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragPending || !(Event->buttons() & Qt::LeftButton)) return;
  // With a start distance of 10, a move of 6 right and 3 down (9) still counts as a click, while 6
  // right and 4 down (10) starts the drag.
  if ((Event->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared first, since the drag runs an event loop of its own and no later event may take this
  // press for a pending one.
  FDragPending = false;
  ExecDocumentDrag(this, FModel, TDragSource::dsTable, FTrash);
  update();
}

void TJobTableBox::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  if (FDoubleClickPress) {
    // The double click has handed the document to the editor unselected;
    // a click now would mark it selected again under the editor's hands.
    FDoubleClickPress = false;
    return;
  }
  if (FDragPending) {
    // Pressed and released without moving: no drag, a click.
    FDragPending = false;
    // The press has set the model's dragged document; it is cleared here because no drag will do
    // it.
    FModel.EndDrag(TDragSource::dsTable);
  }
  // After a press on empty table or on a row that is not editable the model has no selected
  // document, and this call does nothing.
  FModel.TableClick();
  update();
}

void TJobTableBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  // The second press starts no drag: the first one's ended with its
  // release.
  FDragPending = false;
  // Set before the editor is called, because the release may arrive while that call is still
  // running. Qt sends press, release, double click, release; this flag swallows the last one.
  FDoubleClickPress = true;
  Guarded([&] { FModel.TableDblClick(); });
}

// Decides for both enter and move events whether a drop is possible here and with which action.
void TJobTableBox::DragOver(QDropEvent* Event) {
  auto* object = dynamic_cast<const TKelmDocDragObject*>(Event->mimeData());
  // The flag goes down before the checks, so that each refusal below leaves it cleared. The cast
  // is needed because the event hands out its data as const.
  if (object) const_cast<TKelmDocDragObject*>(object)->Trash = false;
  // The right format alone is not enough: without a dragged document in the model there is nothing
  // to drop.
  if (!IsDocumentDrag(Event->mimeData()) || !FModel.DraggedDocument()) {
    Event->ignore();
    return;
  }
  const QPoint p = Event->position().toPoint();
  // This also moves the model's highlight to the stop under the mouse.
  const TDragOverAnswer a = FModel.TableDragOverPoint(p.x(), p.y());
  if (!a.Accept) {
    Event->ignore();
    return;
  }
  // Qt shows the trash cursor for a move.
  if (object) const_cast<TKelmDocDragObject*>(object)->Trash = a.Trash;
  Event->setDropAction(a.Trash ? Qt::MoveAction : Qt::CopyAction);
  Event->accept();
}

void TJobTableBox::dragEnterEvent(QDragEnterEvent* Event) {
  if (!IsDocumentDrag(Event->mimeData())) return;
  // Entering is accepted for every document drag, so that moves keep coming.
  DragOver(Event);
  Event->acceptProposedAction();
  update();
}

void TJobTableBox::dragMoveEvent(QDragMoveEvent* Event) {
  DragOver(Event);
  update();
}

void TJobTableBox::dragLeaveEvent(QDragLeaveEvent*) {
  FModel.DragLeave();
  update();
}

void TJobTableBox::dropEvent(QDropEvent* Event) {
  if (!IsDocumentDrag(Event->mimeData())) return;
  const QPoint p = Event->position().toPoint();
  // StopAtPoint gives 0 off the table, which DropDocument takes as throwing the panel out of its
  // row. Guarded is needed because dropping the preview document loads its file again, and that
  // can throw.
  Guarded([&] { FModel.DropDocument(FModel.StopAtPoint(FModel.View().ScreenToWorld({p.x(), p.y()}))); });
  Event->acceptProposedAction();
  update();
}

// ---------------------------------------------------------------------------

namespace {
class TPreviewBox : public QWidget {
public:
  TPreviewBox(TJobTableView& Model, QWidget* Parent) : QWidget(Parent), FModel(Model) {
    setObjectName("PbPreview");
    setFixedHeight(PreviewHeight);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The white ground stays alone while no file is loaded, as PaintPreview then draws nothing.
    painter.fillRect(rect(), Qt::white);
    TPainterCanvas canvas(painter, width(), height());
    Guarded([&] { FModel.PaintPreview(canvas, width(), height()); });
  }

private:
  TJobTableView& FModel;
};
}  // namespace

TJobFileBrowser::TJobFileBrowser(TJobTableView& Model, QWidget* Parent) : QWidget(Parent), FModel(Model) {
  setObjectName("PnlFileSelect");
  setMinimumWidth(BrowserWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  FDrives = new QComboBox(this);
  FDrives->setObjectName("DriveComboBox1");
  // The first entry becomes current here, before currentIndexChanged is connected, so filling the
  // box sets no folder; that takes a call of SetFolder.
  FDrives->addItems(Drives());
  layout->addWidget(FDrives);

  FFolderModel = new QFileSystemModel(this);
  FFolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FFolders = new QTreeView(this);
  FFolders->setObjectName("DirectoryListBox1");
  FFolders->setModel(FFolderModel);
  for (int c = 1; c < FFolderModel->columnCount(); ++c) FFolders->hideColumn(c);
  FFolders->header()->hide();
  layout->addWidget(FFolders, 1);

  FFileModel = new QFileSystemModel(this);
  FFileModel->setFilter(QDir::Files);
  // Files that match no mask are hidden instead of being shown greyed out.
  FFileModel->setNameFilterDisables(false);
  QStringList masks;
  // Each mask goes in twice, as written and in capitals: the three masks give six filters, *.ldf
  // and *.LDF first.
  for (const QString& m : QString(FileMask()).split(';')) masks << m << m.toUpper();
  FFileModel->setNameFilters(masks);
  FFiles = new QListView(this);
  FFiles->setObjectName("FileListBox1");
  FFiles->setModel(FFileModel);
  layout->addWidget(FFiles, 1);

  FPreview = new TPreviewBox(Model, this);
  layout->addWidget(FPreview);

  // The folder list drives the file list.
  connect(FFolders, &QTreeView::clicked, this, [this](const QModelIndex& I) {
    SetFolder(FromQPath(FFolderModel->filePath(I)));
  });
  // Connected after setModel, because setModel gives the list a new selection model.
  connect(FFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& I, const QModelIndex& Previous) {
            // Setting the index back below raises this signal again; the flag keeps the question
            // from being asked a second time.
            if (FRestoringSelection) return;
            if (!MayChangePreview()) {
              // Moved by the keys: the selection goes back to the file that
              // stays in the preview.
              FRestoringSelection = true;
              FFiles->setCurrentIndex(Previous);
              FRestoringSelection = false;
              return;
            }
            SelectFile(FromQPath(FFileModel->filePath(I)));
          });
  connect(FFiles, &QListView::doubleClicked, this, [this](const QModelIndex&) {
    if (OnEditPreview) Guarded([&] { OnEditPreview(); });
  });
  connect(FDrives, &QComboBox::currentIndexChanged, this, [this](int I) { DriveChanged(I); });
  // An item view gets its mouse events through its viewport, so the filter has to sit there and
  // not on the list.
  FFiles->viewport()->installEventFilter(this);
  FPreview->installEventFilter(this);
}

QStringList TJobFileBrowser::Drives() {
  QStringList r;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    if (s.isValid() && s.isReady() && !r.contains(s.rootPath())) r << s.rootPath();
  // Keeps the drive box from being empty when no volume reports itself ready.
  if (r.isEmpty()) r << QDir::rootPath();
  return r;
}

bool TJobFileBrowser::SetFolder(const std::string& Folder) {
  const QString path = ToQPath(Folder);
  const QDir dir(path);
  // Tested before anything changes, so a refused folder leaves both lists and FDrive as they were;
  // DriveChanged counts on that.
  if (path.isEmpty() || !dir.exists() || !dir.isReadable()) return false;
  const QString abs = dir.absolutePath();
  FFolderModel->setRootPath(QStorageInfo(abs).rootPath());
  FFolders->setRootIndex(FFolderModel->index(QStorageInfo(abs).rootPath()));
  FFolders->setCurrentIndex(FFolderModel->index(abs));
  FFolders->scrollTo(FFolderModel->index(abs));
  FFileModel->setRootPath(abs);
  FFiles->setRootIndex(FFileModel->index(abs));
  // FDrive is the drive of the last folder that could be shown, and the one DriveChanged falls
  // back to.
  FDrive = QStorageInfo(abs).rootPath();
  const int i = FDrives->findText(FDrive);
  if (i >= 0 && i != FDrives->currentIndex()) {
    // The box follows the folder here; its signal must not set a folder in return.
    const QSignalBlocker block(FDrives);
    FDrives->setCurrentIndex(i);
  }
  return true;
}

std::string TJobFileBrowser::Folder() const { return FromQPath(FFileModel->rootPath()); }

void TJobFileBrowser::DriveChanged(int Index) {
  const QString drive = FDrives->itemText(Index);
  // Keeps the present folder instead of jumping to the root of the same drive.
  if (drive == FDrive) return;
  if (!SetFolder(FromQPath(drive))) {
    // Not readable: back to the previous drive.
    const QSignalBlocker block(FDrives);
    const int old = FDrives->findText(FDrive);
    if (old >= 0) FDrives->setCurrentIndex(old);
  }
}

void TJobFileBrowser::Refresh() {
  const QString root = FFileModel->rootPath();
  if (root.isEmpty()) return;
  // A new root path makes the model read the folder again.
  FFileModel->setRootPath(QString());
  FFileModel->setRootPath(root);
  FFiles->setRootIndex(FFileModel->index(root));
}

void TJobFileBrowser::SelectFile(const std::string& FileName) {
  // A file that fails to load is reported and leaves the preview empty, so the repaint is due in
  // both cases.
  Guarded([&] { FModel.SelectFile(FileName); });
  FPreview->update();
}

void TJobFileBrowser::ShowSelectedFile() {
  const QModelIndex i = FFiles->currentIndex();
  if (i.isValid()) SelectFile(FromQPath(FFileModel->filePath(i)));
}

bool TJobFileBrowser::MayChangePreview() {
  // Starts as false so that a question ending in an exception counts as a no. Without a handler
  // the change is allowed.
  bool may = false;
  Guarded([&] { may = !OnPreviewChanging || OnPreviewChanging(); });
  return may;
}

// Returning true swallows an event. The preview's clicks end here, while the list gets most of its
// own so that selecting goes on as usual.
bool TJobFileBrowser::eventFilter(QObject* Watched, QEvent* Event) {
  const bool inPreview = Watched == FPreview;
  if (!inPreview && Watched != FFiles->viewport()) return QWidget::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      FDragPending = false;
      if (!inPreview) {
        const QModelIndex i = FFiles->indexAt(e->position().toPoint());
        if (!i.isValid()) return false;
        // Another file is asked for before the list moves to it, so that a
        // cancelled question leaves the selection where it was.
        if (i != FFiles->currentIndex() && !MayChangePreview()) return true;
      }
      if (!ExactlyLeft(e)) return false;
      // A drag starts only once the mouse moves on with the button held;
      // until then the list selects and counts the clicks as it does
      // without one.
      FDragPending = true;
      FDragFromPreview = inPreview;
      FPressPos = e->position().toPoint();
      return inPreview;
    }
    case QEvent::MouseMove: {
      if (!FDragPending) return false;
      auto* e = static_cast<QMouseEvent*>(Event);
      // The release went elsewhere, so the press is no longer pending.
      if (!(e->buttons() & Qt::LeftButton)) {
        FDragPending = false;
        return false;
      }
      // Small moves are swallowed so that the list does not act on them while a drag may still
      // follow.
      if ((e->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance()) return true;
      FDragPending = false;
      // Nothing to carry without a loaded file.
      if (FModel.PreviewDocument().AktFile().empty()) return true;
      // Has to come before ExecDocumentDrag, which returns at once without a dragged document. A
      // drag from the file list carries the preview document as well.
      FModel.StartPreviewDrag();
      ExecDocumentDrag(this, FModel, FDragFromPreview ? TDragSource::dsPreview : TDragSource::dsFileList,
                       TrashCursor);
      return true;
    }
    case QEvent::MouseButtonRelease:
      FDragPending = false;
      return inPreview;
    case QEvent::MouseButtonDblClick:
      FDragPending = false;
      if (!inPreview) return false;  // the list reports it as doubleClicked
      if (OnEditPreview)
        Guarded([&] { OnEditPreview(); });
      return true;
    default:
      return QWidget::eventFilter(Watched, Event);
  }
}

}  // namespace kl
