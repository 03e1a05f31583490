// The Qt side of the job list's table picture and file browser: the paint
// box that paints the table view and carries the mouse and drag and drop to
// it, and the browser with drive box, folder and file lists and the preview.
// Dragged documents travel as a MIME type of their own; the document itself
// stays in the table view's model.
#pragma once
#include <QMimeData>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include "platform/Types.h"

class QComboBox;
class QFileSystemModel;
class QListView;
class QTreeView;

namespace kl {

class TJobTableView;
enum class TDragSource;

// The MIME type of a dragged job document.
extern const char* const KelmDocMimeType;

// What a drag of a job document carries; the document itself is the table
// view's dragged document. The trash flag is set where a drop throws the
// panel away, and the trash cursor shows it.
class TKelmDocDragObject : public QMimeData {
public:
  TKelmDocDragObject();
  bool Trash = false;
};
// Cursor number of the trash cursor in the program's cursor table.
constexpr Integer crTrash = 101;

// Runs a drag of the model's dragged document from Source; Trash is the
// cursor shown where a drop throws the panel away.
void ExecDocumentDrag(QWidget* Source, TJobTableView& Model, TDragSource Kind, const QPixmap& Trash);
bool IsDocumentDrag(const QMimeData* Data);

class TJobTableBox : public QWidget {
public:
  TJobTableBox(TJobTableView& Model, QWidget* Parent = nullptr);
  void SetTrashCursor(const QPixmap& P) { FTrash = P; }
  const QPixmap& TrashCursor() const { return FTrash; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  void DragOver(QDropEvent* Event);

  TJobTableView& FModel;
  QPixmap FTrash;
  bool FDragPending = false;
  // The button went down as the second press of a double click; its
  // release is no click.
  bool FDoubleClickPress = false;
  QPoint FPressPos;
};

class TJobFileBrowser : public QWidget {
public:
  TJobFileBrowser(TJobTableView& Model, QWidget* Parent = nullptr);

  // False when the folder cannot be shown.
  bool SetFolder(const std::string& Folder);
  std::string Folder() const;
  // Mount points, as the drive box lists them.
  static QStringList Drives();
  // Shows the folder's files anew (on activation of the window).
  void Refresh();
  // A file chosen in the list: the preview loads it.
  void SelectFile(const std::string& FileName);
  // The preview loads the list's selected file again.
  void ShowSelectedFile();

  QComboBox* DriveBox() const { return FDrives; }
  QTreeView* FolderList() const { return FFolders; }
  QListView* FileList() const { return FFiles; }
  QWidget* Preview() const { return FPreview; }
  // The file list's mask.
  static const char* FileMask() { return "*.ldf;*.dxf;*.klw"; }

  // Double click in the file list or the preview.
  std::function<void()> OnEditPreview;
  // Asked before another file is selected: false keeps the selection and
  // the preview as they are.
  std::function<bool()> OnPreviewChanging;
  QPixmap TrashCursor;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void DriveChanged(int Index);
  bool MayChangePreview();

  TJobTableView& FModel;
  QComboBox* FDrives;
  QTreeView* FFolders;
  QListView* FFiles;
  QWidget* FPreview;
  QFileSystemModel* FFolderModel;
  QFileSystemModel* FFileModel;
  QString FDrive;
  // A left-button press in the file list or the preview that becomes a drag
  // once the mouse moves far enough with the button held.
  bool FDragPending = false;
  bool FDragFromPreview = false;
  QPoint FPressPos;
  // Set while the selection goes back to the file it left.
  bool FRestoringSelection = false;
};

}  // namespace kl
