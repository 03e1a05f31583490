// The panel choice of the WDX import: the list of the file's panels, the
// preview of the selected one with its size, OK and Cancel. It answers the
// importer's picker.
#pragma once
#include <QDialog>
#include <memory>
#include <vector>
#include "document/Wdximp.h"
#include "platform/Types.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kl {

class TMultLang;

class TWDXImportDlg : public QDialog {
public:
  TWDXImportDlg(TWDXImport& Import, const std::vector<TWdxPanel>& Panels, QWidget* Parent = nullptr);
  ~TWDXImportDlg() override;

  QListWidget* ListPanels() const { return FList; }
  QWidget* PaintBox() const { return FPaintBox; }
  QLabel* LbSize() const { return FSize; }
  QPushButton* BtnOK() const { return FOK; }
  QPushButton* BtnCancel() const { return FCancel; }
  // The chosen line, -1 when cancelled.
  Integer Chosen() const;
  // Shows panel Index in the preview.
  void SelectPanel(Integer Index);

private:
  TWDXImport& FImport;
  const std::vector<TWdxPanel>& FPanels;
  QListWidget* FList;
  QWidget* FPaintBox;
  QLabel* FSize;
  QPushButton* FOK;
  QPushButton* FCancel;
  std::unique_ptr<TMultLang> FMultLang;
};

// The picker the editor installs on the program's WDX importer: the dialog,
// modally; -1 when it is cancelled.
Integer PickWdxPanel(TWDXImport& Import, const std::vector<TWdxPanel>& Panels);

// Installs PickWdxPanel on the program's importer (when there is one).
void InstallWdxPicker();

}  // namespace kl
