/*
 * Adds a preview column to Qt's own open dialog and a larger preview window on request. A changed
 * selection goes through SelectionChanged, which stores the path, tests the file and queues a
 * repaint; the painting is left to OnOwnerDraw, called with the same stored path for the small box
 * and the large window. FFileExists decides whether the large window may open. Execute runs the
 * dialog and leaves the chosen path in FFileName.
 */
#include "editor/OwnerDrawOpenDialog.h"
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>
#include "editor/QtStrings.h"
#include "editor/QtTranslations.h"

namespace kl {

namespace {

// A surface painted by a callback; a double click runs another.
class TPaintBox : public QWidget {
public:
  TPaintBox(QWidget* Parent, std::function<void(QWidget*, QPainter&)> Paint)
      : QWidget(Parent), FPaint(std::move(Paint)) {}
  std::function<void()> OnDblClick;

protected:
  void paintEvent(QPaintEvent*) override {
    // The painter ends with this paint event, so the callback must not keep a pointer to it.
    QPainter p(this);
    if (FPaint) FPaint(this, p);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (OnDblClick) OnDblClick();
  }

private:
  std::function<void(QWidget*, QPainter&)> FPaint;
};

}  // namespace

TOwnerDrawOpenDialog::TOwnerDrawOpenDialog(QWidget* Parent) : QFileDialog(Parent) {
  // The preview lives inside the dialog, which only Qt's own dialog allows.
  setOption(QFileDialog::DontUseNativeDialog, true);
  FollowProgramLocale(*this);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);

  FPicturePanel = new QFrame(this);
  FPicturePanel->setObjectName("PicturePanel");
  auto* lay = new QVBoxLayout(FPicturePanel);
  lay->setContentsMargins(6, 6, 6, 6);
  auto* top = new QHBoxLayout;
  FPictureLabel = new QLabel(FPicturePanel);
  FPictureLabel->setObjectName("PictureLabel");
  FPreviewButton = new QToolButton(FPicturePanel);
  FPreviewButton->setObjectName("PreviewButton");
  FPreviewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  FPreviewButton->setToolTip("Vorschau");
  // Stays disabled until SelectionChanged finds an existing file.
  FPreviewButton->setEnabled(false);
  top->addWidget(FPictureLabel, 1);
  top->addWidget(FPreviewButton);
  lay->addLayout(top);
  FPaintPanel = new QFrame(FPicturePanel);
  FPaintPanel->setObjectName("PaintPanel");
  FPaintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* paintLay = new QVBoxLayout(FPaintPanel);
  paintLay->setContentsMargins(2, 2, 2, 2);
  // OnOwnerDraw is looked up at each paint, so the owner may set it after construction; until then
  // the box stays blank.
  auto* box = new TPaintBox(FPaintPanel, [this](QWidget* W, QPainter& P) {
    if (OnOwnerDraw) OnOwnerDraw(this, W, P);
  });
  box->setObjectName("PaintBox");
  box->setMinimumSize(160, 160);
  box->OnDblClick = [this] { ShowPreview(); };
  FPaintBox = box;
  paintLay->addWidget(FPaintBox);
  lay->addWidget(FPaintPanel, 1);

  // Right of the standard controls, across the dialog's height.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(FPicturePanel, 0, grid->columnCount(), grid->rowCount(), 1);

  connect(FPreviewButton, &QToolButton::clicked, this, [this] { ShowPreview(); });
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& F) { SelectionChanged(F); });
}

bool TOwnerDrawOpenDialog::Execute() {
  if (exec() != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  // An accepted dialog without a file still returns true, with an empty name.
  FFileName = files.isEmpty() ? std::string() : FromQPath(files.front());
  return true;
}

void TOwnerDrawOpenDialog::SelectionChanged(const QString& File) {
  FFileName = FromQPath(File);
  const QFileInfo info(File);
  // An existing directory does not count, so browsing through folders leaves the preview off.
  FFileExists = !File.isEmpty() && info.exists() && info.isFile();
  FPreviewButton->setEnabled(FFileExists);
  if (!FFileExists) FPictureLabel->clear();
  // Only queues a paint event: OnOwnerDraw runs later, when path and flag already describe the new
  // file.
  FPaintBox->update();
}

QDialog* TOwnerDrawOpenDialog::CreatePreviewForm() {
  // The dialog is the parent and would delete the form at its own end; ShowPreview deletes it
  // earlier.
  auto* form = new QDialog(this);
  form->setObjectName("PreviewForm");
  form->setSizeGripEnabled(true);
  form->setWindowTitle(NameToQ(FFileName) + " (" + FPictureLabel->text() + ")");
  auto* lay = new QVBoxLayout(form);
  auto* panel = new QFrame(form);
  panel->setFrameStyle(QFrame::Box);
  auto* panelLay = new QVBoxLayout(panel);
  auto* image = new TPaintBox(panel, [this](QWidget* W, QPainter& P) {
    if (OnOwnerDraw) OnOwnerDraw(this, W, P);
  });
  image->setObjectName("Image");
  panelLay->addWidget(image);
  lay->addWidget(panel);
  // Both sizes must be positive; one alone is ignored.
  if (PreviewWidth > 0 && PreviewHeight > 0) form->resize(PreviewWidth, PreviewHeight);
  // Centre minus half the form: a 400 x 300 form on a 1920 x 1080 area at the origin goes to (959
  // - 199, 539 - 149) = (760, 390).
  if (QScreen* s = form->screen()) form->move(s->availableGeometry().center() - form->rect().center());
  return form;
}

void TOwnerDrawOpenDialog::ShowPreview() {
  if (!FFileExists) return;
  // Deletes the form as soon as it closes; otherwise each preview would stay a child of the
  // dialog.
  std::unique_ptr<QDialog> form(CreatePreviewForm());
  form->exec();  // Escape closes it
}

void TOwnerDrawOpenDialog::done(int Result) {
  QToolTip::hideText();
  QFileDialog::done(Result);
}

}  // namespace kl
