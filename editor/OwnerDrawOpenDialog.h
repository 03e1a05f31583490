// The file open dialog with a preview area beside the file list; the owner
// paints the preview (the editor: the panel of the selected document), and a
// button opens it larger in a window of its own.
#pragma once
#include <QFileDialog>
#include <functional>
#include <string>
#include "platform/Types.h"

class QFrame;
class QLabel;
class QPainter;
class QToolButton;

namespace kl {

class TOwnerDrawOpenDialog : public QFileDialog {
public:
  explicit TOwnerDrawOpenDialog(QWidget* Parent = nullptr);

  // Size of the preview window; 0 keeps its default.
  Integer PreviewWidth = 0;
  Integer PreviewHeight = 0;
  // Paints the preview of FileName() on PaintBox; it may set the label.
  std::function<void(TOwnerDrawOpenDialog* Sender, QWidget* PaintBox, QPainter& Painter)> OnOwnerDraw;

  bool Execute();
  // The file selected now (or chosen).
  std::string FileName() const { return FFileName; }
  bool FileExists() const { return FFileExists; }

  QFrame* PicturePanel() const { return FPicturePanel; }
  QLabel* PictureLabel() const { return FPictureLabel; }
  QToolButton* PreviewButton() const { return FPreviewButton; }
  QWidget* PaintBox() const { return FPaintBox; }

  // The selection changed to File (empty: none).
  void SelectionChanged(const QString& File);
  // Builds the preview window; ShowPreview runs it modally.
  QDialog* CreatePreviewForm();
  void ShowPreview();

  void done(int Result) override;

private:
  QFrame* FPicturePanel;
  QLabel* FPictureLabel;
  QToolButton* FPreviewButton;
  QFrame* FPaintPanel;
  QWidget* FPaintBox;
  std::string FFileName;
  bool FFileExists = false;
};

}  // namespace kl
