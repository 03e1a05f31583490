/*
 * Puts Qt's message boxes and its file, colour, font and print dialogs behind one replaceable
 * service object. UiServices hands out what SetUiServices installed and builds the Qt one on
 * demand. The open and save dialogs share a path: the caller's filter string becomes a list of Qt
 * filters, Prepare loads the parameters, and after acceptance StoreChoice writes the choice back,
 * using the same list to recover the filter's number. Both kinds of message meet in ShowBox, which
 * turns button bits into Qt buttons and the clicked one into a result.
 */
#include "editor/UiServices.h"
#include <algorithm>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include "editor/MsgDlg.h"
#include "editor/OwnerDrawOpenDialog.h"
#include "editor/PainterCanvas.h"
#include "editor/QtStrings.h"
#include "editor/QtTranslations.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// The static sits inside the function so that it exists at the first call, even one made while
// other statics are being built.
std::unique_ptr<IUiServices>& Installed() {
  static std::unique_ptr<IUiServices> services;
  return services;
}

// The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255, and FromQColor packs
// them into the same number.
QColor ToQColor(Integer C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }
Integer FromQColor(const QColor& C) { return C.red() | (C.green() << 8) | (C.blue() << 16); }

QWidget* ActiveWindow() { return QApplication::activeWindow(); }

// A message taller than half the screen (the reports of a DXF import may
// be fifty lines) would push the box's buttons off the screen: its text
// then scrolls in a field of half the screen's height.
void ScrollTallText(QMessageBox& Box) {
  auto* label = Box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(Box.layout());
  QScreen* screen = Box.screen();
  if (!label || !grid || !screen) return;
  const QRect avail = screen->availableGeometry();
  // Wrapping goes off to learn the natural width of the longest line, then on to learn the height
  // at the width allowed. The label's own setting is put back before the height is judged, so a
  // box that needs no scrolling stays unchanged.
  const bool wrap = label->wordWrap();
  label->setWordWrap(false);
  // With 1920 by 1080 pixels available the text may be 1440 wide, and when higher than 540 it
  // moves into the scroll area.
  const int width = std::min(label->sizeHint().width(), std::max(avail.width() * 3 / 4, 200));
  label->setWordWrap(true);
  const int height = label->heightForWidth(width);
  label->setWordWrap(wrap);
  const int limit = avail.height() / 2;
  if (height <= limit) return;
  const int at = grid->indexOf(label);
  if (at < 0) return;
  int row = 0, column = 0, rows = 1, columns = 1;
  // The cell is read before the label leaves the grid, since the scroll area must take over the
  // same place and span.
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  grid->removeWidget(label);
  auto* area = new QScrollArea(&Box);
  area->setObjectName("MessageScroll");
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(label);
  // The vertical scroll bar takes its room from the text, so its width is added; otherwise the
  // lines would wrap narrower than measured.
  area->setMinimumWidth(width + area->verticalScrollBar()->sizeHint().width() +
                        label->fontMetrics().averageCharWidth());
  area->setFixedHeight(limit);
  grid->addWidget(area, row, column, rows, columns);
}

// Filters must be the list that Prepare gave the dialog, since the chosen filter is found by its
// text. The first entry, position 0, is stored as FilterIndex 1; a text not in the list leaves
// FilterIndex alone.
void StoreChoice(TFileDialogParams& P, QFileDialog& Dlg, const QStringList& Filters) {
  const QStringList files = Dlg.selectedFiles();
  P.Files.clear();
  for (const QString& f : files) P.Files.push_back(FromQPath(f));
  P.FileName = P.Files.empty() ? std::string() : P.Files.front();
  const int index = Filters.indexOf(Dlg.selectedNameFilter());
  if (index >= 0) P.FilterIndex = index + 1;
}

// Splits at the separator that QtFileFilter puts between entries: "Text|*.txt|All|*.*" gives "Text
// (*.txt)" and "All (*.*)".
QStringList FilterList(const std::string& Filter) {
  return ToQ(QtFileFilter(Filter)).split(";;", Qt::SkipEmptyParts);
}

void Prepare(QFileDialog& Dlg, const TFileDialogParams& P, const QStringList& Filters) {
  FollowProgramLocale(Dlg);
  if (!P.Title.empty()) Dlg.setWindowTitle(ToQ(P.Title));
  Dlg.setNameFilters(Filters);
  // An index outside the list is passed over, and the dialog keeps its own selection.
  if (P.FilterIndex >= 1 && P.FilterIndex <= Filters.size())
    Dlg.selectNameFilter(Filters.at(P.FilterIndex - 1));
  if (!P.InitialDir.empty()) Dlg.setDirectory(ToQPath(P.InitialDir));
  if (!P.DefaultExt.empty()) Dlg.setDefaultSuffix(ToQ(P.DefaultExt));
  // A name without folder is offered as it stands, in the start folder.
  if (!P.FileName.empty())
    Dlg.selectFile(ExtractFilePath(P.FileName).empty() ? NameToQ(P.FileName) : ToQPath(P.FileName));
}

// The extension that the filter at Index (1-based) gives a name typed
// without one: that of its first pattern; empty for "*.*" or none.
QString FilterSuffix(const std::string& Filter, Integer Index) {
  // Walks the string pair by pair, with b at the start of a description. For
  // "Text|*.txt;*.log|All|*.*" and Index 1, bar is 4 and end is 16, the first pattern is "*.txt"
  // and the result "txt". For Index 2, b is 17 and the extension "*" is a wildcard, so the result
  // is empty.
  std::size_t b = 0;
  for (Integer i = 1; b <= Filter.size(); ++i) {
    const std::size_t bar = Filter.find('|', b);
    if (bar == std::string::npos) break;
    std::size_t end = Filter.find('|', bar + 1);
    if (end == std::string::npos) end = Filter.size();
    if (i == Index) {
      std::string first = Trim(Filter.substr(bar + 1, end - bar - 1));
      first = first.substr(0, first.find(';'));
      const std::size_t dot = first.rfind('.');
      const std::string ext = dot == std::string::npos ? std::string() : first.substr(dot + 1);
      return ext.find_first_of("*?") == std::string::npos ? ToQ(ext) : QString();
    }
    b = end + 1;
  }
  return {};
}

// A save dialog that asks about replacing the file that will really be
// written: the name after the caller's WrittenName, with the extension of
// the chosen filter when none was typed.
class TSaveFileDialog : public QFileDialog {
public:
  // Params is kept by reference and must outlive the dialog.
  TSaveFileDialog(QWidget* Parent, const TFileDialogParams& Params, const QStringList& Filters)
      : QFileDialog(Parent), FParams(Params), FFilters(Filters) {
    // Qt's own question would name the chosen file, not the written one.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    // The accept override keeps the window open when the user declines a replacement, which needs
    // Qt's own dialog rather than the system's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    connect(this, &QFileDialog::filterSelected, this, [this] { FollowFilter(); });
  }

  // The default extension follows the chosen filter; a filter without one
  // keeps the caller's.
  void FollowFilter() {
    const QString suffix = FilterSuffix(FParams.Filter, FilterIndex());
    setDefaultSuffix(suffix.isEmpty() ? ToQ(FParams.DefaultExt) : suffix);
  }

  // A filter missing from the list gives -1 + 1 = 0, which matches no entry in FilterSuffix, as
  // that counts from 1.
  Integer FilterIndex() const { return FFilters.indexOf(selectedNameFilter()) + 1; }
  const std::string& Written() const { return FWritten; }

protected:
  // Declining the replacement returns without QFileDialog::accept, so the dialog stays open for
  // another name. FWritten is set only once a name stands; the folder path leaves it untouched.
  void accept() override {
    const QStringList files = selectedFiles();
    // A folder is opened, an empty name refused: Qt's own handling.
    if (files.isEmpty() || QFileInfo(files.front()).isDir()) {
      QFileDialog::accept();
      return;
    }
    const std::string chosen = FromQPath(files.front());
    std::string written = chosen;
    // The caller may turn "part" into "part.nc", and it is this second name whose existence is
    // tested. An empty answer falls back to the chosen name.
    if (FParams.WrittenName) {
      written = FParams.WrittenName(chosen, FilterIndex());
      if (written.empty()) written = chosen;
    }
    if (FileExists(written) && !ConfirmReplace(written)) return;
    FWritten = written;
    QFileDialog::accept();
  }

private:
  const TFileDialogParams& FParams;
  QStringList FFilters;
  std::string FWritten;
};

}  // namespace

// The reference is good only as long as the object stays installed or its new owner keeps it, so
// callers should ask again after SetUiServices.
IUiServices& UiServices() {
  auto& s = Installed();
  if (!s) s = std::make_unique<TQtUiServices>();
  return *s;
}

// The previous services go to the caller, who can install them again later; dropping the result
// destroys them. After a null Services the next UiServices call builds the Qt ones.
std::unique_ptr<IUiServices> SetUiServices(std::unique_ptr<IUiServices> Services) {
  auto old = std::move(Installed());
  Installed() = std::move(Services);
  return old;
}

// Reads description and patterns in turn. "Text|*.txt;*.log" becomes "Text (*.txt *.log)", as Qt
// parts patterns by spaces, while "Text (*.txt)|*.txt" keeps its description unchanged because
// that already holds the pattern. A last description without a bar has no patterns and is passed
// on as it stands.
std::string QtFileFilter(const std::string& Filter) {
  std::string r;
  std::size_t b = 0;
  while (b < Filter.size()) {
    const std::size_t bar = Filter.find('|', b);
    const std::string name = Filter.substr(b, bar == std::string::npos ? std::string::npos : bar - b);
    std::string patterns;
    if (bar != std::string::npos) {
      const std::size_t end = Filter.find('|', bar + 1);
      patterns = Filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
      b = end == std::string::npos ? Filter.size() : end + 1;
    } else {
      b = Filter.size();
    }
    std::string qtPatterns = StringReplaceAll(Trim(patterns), ";", " ");
    if (!r.empty()) r += ";;";
    // The description often names the patterns already.
    r += name.find(qtPatterns) != std::string::npos || qtPatterns.empty()
             ? name
             : name + " (" + qtPatterns + ")";
  }
  return r;
}

Integer TQtUiServices::ShowBox(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  QMessageBox box(ActiveWindow());
  box.setText(Text);
  switch (Type) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: break;
  }
  const std::string caption = MsgDlgCaption(Type);
  box.setWindowTitle(ToQ(caption.empty() ? FromQ(QApplication::applicationName()) : caption));
  std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
  QAbstractButton* help = nullptr;
  // Tests the bits from mbYes up to mbHelp, so the buttons are added in the order of their bits,
  // whatever order the caller combined them in. For mbYesNoCancel, which is 11, bits 1, 2 and 8
  // match.
  for (Cardinal bit = 1; bit <= mbHelp; bit <<= 1) {
    if (!(Buttons & bit)) continue;
    const auto btn = static_cast<TMsgDlgBtn>(bit);
    const QMessageBox::ButtonRole role = btn == mbHelp ? QMessageBox::HelpRole
                                         : btn == mbCancel || btn == mbNo || btn == mbAbort
                                             ? QMessageBox::RejectRole
                                             : QMessageBox::AcceptRole;
    QPushButton* b = box.addButton(ToQ(MsgDlgButtonText(btn)), role);
    if (btn == mbHelp) help = b;
    buttons.emplace_back(b, btn);
  }
  // A mask with no known bit still gets an OK button, so the user can answer the box.
  if (buttons.empty()) buttons.emplace_back(box.addButton(ToQ(MsgDlgButtonText(mbOK)), QMessageBox::AcceptRole), mbOK);
  // Esc and the title bar's close answer a box with a cancel button as its
  // cancel button. Qt finds no escape button of its own when the box has
  // more than one button that rejects (No beside Cancel); the boxes without
  // Cancel keep Qt's choice (No, or the only button).
  for (const auto& [b, btn] : buttons)
    if (btn == mbCancel) box.setEscapeButton(b);
  ScrollTallText(box);
  // Help is no answer: after its notice the same box is run again, until another button or a close
  // ends it.
  for (;;) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A lookup that returns its own key is taken as having no text, and the English words stand
    // in.
    if (clicked && clicked == help) {
      // No help file is shipped: the run-time's notice instead.
      QMessageBox::information(&box, ToQ(TextLookup("SMsgDlgHelpHelp") == "SMsgDlgHelpHelp"
                                             ? std::string("Help")
                                             : TextLookup("SMsgDlgHelpHelp")),
                               ToQ(TextLookup("SMsgDlgHelpNone") == "SMsgDlgHelpNone"
                                       ? std::string("No help available for this message")
                                       : TextLookup("SMsgDlgHelpNone")));
      continue;
    }
    for (const auto& [b, btn] : buttons)
      if (b == clicked) return MsgDlgButtonResult(btn);
    // Reached when the box closed with none of its listed buttons recorded as clicked; it counts
    // as Cancel only if the caller offered Cancel.
    return Buttons & mbCancel ? mrCancel : mrNone;
  }
}

Integer IUiServices::FileMessageDlg(const std::string& Msg, const std::string& FileName, TMsgDlgType Type,
                                    TMsgDlgButtons Buttons) {
  // Goes through the virtual MessageDlg, so services that override only that one also answer
  // messages about files.
  return MessageDlg(StringReplaceAll(Msg, "%s", NameAsText(FileName)), Type, Buttons, 0);
}

Integer TQtUiServices::MessageDlg(const std::string& Msg, TMsgDlgType Type,
                                  TMsgDlgButtons Buttons, Integer /*HelpCtx*/) {
  return ShowBox(ToQ(Msg), Type, Buttons);
}

Integer TQtUiServices::FileMessageDlg(const std::string& Msg, const std::string& FileName, TMsgDlgType Type,
                                      TMsgDlgButtons Buttons) {
  // The program's text and the name each take their own conversion.
  QString text;
  // For "Replace %s?" the mark is found at 8, "Replace " and the name are added, and from moves to
  // 10, leaving "?" for the end. Only Msg is searched, so a "%s" inside the file name stays as it
  // is.
  std::size_t from = 0;
  for (std::size_t at; (at = Msg.find("%s", from)) != std::string::npos; from = at + 2)
    text += ToQ(Msg.substr(from, at - from)) + NameToQ(FileName);
  return ShowBox(text + ToQ(Msg.substr(from)), Type, Buttons);
}

bool TQtUiServices::OpenFileDialog(TFileDialogParams& Params) {
  QFileDialog dlg(ActiveWindow());
  const QStringList filters = FilterList(Params.Filter);
  Prepare(dlg, Params, filters);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(Params.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (dlg.exec() != QDialog::Accepted) return false;
  StoreChoice(Params, dlg, filters);
  return true;
}

bool TQtUiServices::OpenPreviewDialog(TFileDialogParams& Params, TOpenPreview& Preview) {
  // The inner block destroys the dialog, and with it the handlers that call Preview, before Close
  // is called.
  bool ok = false;
  {
    TOwnerDrawOpenDialog dlg(ActiveWindow());
    const QStringList filters = FilterList(Params.Filter);
    Prepare(dlg, Params, filters);
    dlg.setFileMode(Params.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dlg.PreviewWidth = Preview.Width;
    dlg.PreviewHeight = Preview.Height;
    bool shown = false;
    // shown links the two handlers: a selection sets it, and the paint handler draws only while it
    // is true. The final update repaints the box, which also clears it when the new file has no
    // preview.
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [&](const QString& File) {
      std::string label;
      shown = Preview.SelectionChange && Preview.SelectionChange(FromQPath(File), label);
      dlg.PictureLabel()->setText(shown ? ToQ(label) : QString());
      dlg.PreviewButton()->setEnabled(shown);
      dlg.PaintBox()->update();
    });
    dlg.OnOwnerDraw = [&](TOwnerDrawOpenDialog*, QWidget* Box, QPainter& P) {
      if (!shown || !Preview.Draw) return;
      TPainterCanvas canvas(P, Box->width(), Box->height());
      Preview.Draw(canvas, Box->width(), Box->height());
    };
    if (dlg.exec() == QDialog::Accepted) {
      StoreChoice(Params, dlg, filters);
      ok = true;
    }
  }
  // Runs after acceptance and after cancelling alike, so the owner can let go of its loaded file
  // in either case.
  if (Preview.Close) Preview.Close();
  return ok;
}

bool TQtUiServices::FolderDialog(std::string& Folder) {
  QFileDialog dlg(ActiveWindow());
  FollowProgramLocale(dlg);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setDirectory(ToQPath(Folder));
  if (dlg.exec() != QDialog::Accepted) return false;
  const QString dir = dlg.selectedFiles().value(0);
  // An accepted dialog without a selection counts as cancelled, and Folder keeps its value.
  if (dir.isEmpty()) return false;
  Folder = FromQPath(dir);
  return true;
}

bool TQtUiServices::SaveFileDialog(TFileDialogParams& Params) {
  const QStringList filters = FilterList(Params.Filter);
  TSaveFileDialog dlg(ActiveWindow(), Params, filters);
  Prepare(dlg, Params, filters);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // Must follow Prepare, which selects the filter this reads and sets the caller's default
  // extension that this may replace.
  dlg.FollowFilter();
  if (dlg.exec() != QDialog::Accepted) return false;
  StoreChoice(Params, dlg, filters);
  // Comes after StoreChoice, which stored the chosen name; the name that will really be written
  // replaces it in both fields.
  if (!dlg.Written().empty()) {
    Params.FileName = dlg.Written();
    Params.Files = {Params.FileName};
  }
  return true;
}

bool TQtUiServices::ColorDialog(Integer& Color, std::vector<Integer>* CustomColors) {
  // Qt keeps the custom colours for the whole program, not per dialog, so the caller's are loaded
  // before the dialog opens. Surplus entries on either side are ignored.
  if (CustomColors)
    for (int i = 0; i < QColorDialog::customCount() && i < int(CustomColors->size()); ++i)
      QColorDialog::setCustomColor(i, ToQColor((*CustomColors)[std::size_t(i)]));
  const QColor c = QColorDialog::getColor(ToQColor(Color), ActiveWindow());
  // Read back before the test for cancelling, so custom colours changed in a cancelled dialog
  // still reach the caller. The list is resized to Qt's count.
  if (CustomColors) {
    CustomColors->resize(std::size_t(QColorDialog::customCount()));
    for (int i = 0; i < QColorDialog::customCount(); ++i)
      (*CustomColors)[std::size_t(i)] = FromQColor(QColorDialog::customColor(i));
  }
  // Qt reports a cancelled dialog as an invalid colour.
  if (!c.isValid()) return false;
  Color = FromQColor(c);
  return true;
}

bool TQtUiServices::FontDialog(TFontSpec& Font) {
  QFont f(ToQ(Font.Name), Font.Size);
  f.setBold(Font.Bold);
  f.setItalic(Font.Italic);
  f.setUnderline(Font.Underline);
  f.setStrikeOut(Font.StrikeOut);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, f, ActiveWindow());
  if (!ok) return false;
  // Font.Color is left alone, since a QFont carries no colour.
  Font.Name = FromQ(chosen.family());
  Font.Size = chosen.pointSize();
  Font.Bold = chosen.bold();
  Font.Italic = chosen.italic();
  Font.Underline = chosen.underline();
  Font.StrikeOut = chosen.strikeOut();
  return true;
}

bool TQtUiServices::PrintDialog(TPrintParams& Params) {
  // The printer object only carries settings into the dialog and back; nothing is printed here.
  QPrinter printer;
  if (!Params.PrinterName.empty()) printer.setPrinterName(ToQ(Params.PrinterName));
  if (!Params.OutputFileName.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    // This is a host path, so it skips the conversion that the file dialogs apply to the program's
    // own names.
    printer.setOutputFileName(QString::fromStdString(Params.OutputFileName));
  }
  printer.setCopyCount(Params.Copies);
  // Both sizes must be positive; otherwise the printer keeps its own paper.
  if (Params.PaperWidth > 0 && Params.PaperHeight > 0)
    printer.setPageSize(QPageSize(QSizeF(Params.PaperWidth, Params.PaperHeight), QPageSize::Millimeter));
  printer.setPageOrientation(Params.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPrintDialog dlg(&printer, ActiveWindow());
  dlg.setMinMax(Params.MinPage, Params.MaxPage);
  // With FromPage 0 no range is set, which stands for every page.
  if (Params.FromPage > 0) printer.setFromTo(Params.FromPage, Params.ToPage);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Everything the dialog set up goes back: a PDF file chosen there is
  // where the print goes.
  Params.PrinterName = FromQ(printer.printerName());
  Params.OutputFileName = printer.outputFileName().toStdString();
  Params.Copies = printer.copyCount();
  Params.FromPage = printer.fromPage();
  Params.ToPage = printer.toPage();
  Params.Landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  // The page size does not depend on the orientation: A4 in landscape comes back as 210 by 297
  // with Landscape true.
  const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
  Params.PaperWidth = paper.width();
  Params.PaperHeight = paper.height();
  return true;
}

}  // namespace kl
