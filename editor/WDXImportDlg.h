// The panel choice of the WDX import: the file's header (version, drawing,
// count and comments), the list of its panels, the preview of the selected
// one with its size, OK and Cancel. It answers the importer's picker.
#pragma once
#include <QDialog>
#include <memory>
#include <vector>
#include "document/Wdximp.h"
#include "platform/Types.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kl {

class TMultLang;

class TWDXImportDlg : public QDialog {
public:
  TWDXImportDlg(TWDXImport& Import, const std::vector<TWdxPanel>& Panels, QWidget* Parent = nullptr);
  ~TWDXImportDlg() override;

  QListWidget* ListPanels() const { return FList; }
  QWidget* PaintBox() const { return FPaintBox; }
  QLabel* LbSize() const { return FSize; }
  QLineEdit* EdVersion() const { return FEdVersion; }
  QLineEdit* EdDrawing() const { return FEdDrawing; }
  QLineEdit* EdCount() const { return FEdCount; }
  QPlainTextEdit* EdCom() const { return FEdCom; }
  QPushButton* BtnOK() const { return FOK; }
  QPushButton* BtnCancel() const { return FCancel; }
  QToolButton* BtnTranslate() const { return FBtnTranslate; }
  TMultLang& MultLang1() const { return *FMultLang; }
  // The chosen line, -1 when cancelled.
  Integer Chosen() const;
  // Shows panel Index in the preview.
  void SelectPanel(Integer Index);

private:
  TWDXImport& FImport;
  const std::vector<TWdxPanel>& FPanels;
  QLineEdit* FEdVersion;
  QLineEdit* FEdDrawing;
  QLineEdit* FEdCount;
  QPlainTextEdit* FEdCom;
  QListWidget* FList;
  QWidget* FPaintBox;
  QLabel* FSize;
  QPushButton* FOK;
  QPushButton* FCancel;
  QToolButton* FBtnTranslate;
  std::unique_ptr<TMultLang> FMultLang;
};

// The picker the editor installs on the program's WDX importer: the dialog,
// modally; -1 when it is cancelled.
Integer PickWdxPanel(TWDXImport& Import, const std::vector<TWdxPanel>& Panels);

// Installs PickWdxPanel on the program's importer (when there is one).
void InstallWdxPicker();

}  // namespace kl
