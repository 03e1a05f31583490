// The settings dialog: the current machine, the display colours, the user
// interface language and the work-list file. OK applies the choices to the
// running program; "Sichern" applies them and writes them to the settings
// file as well.
#pragma once
#include <QDialog>
#include <QLineEdit>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Global.h"
#include "platform/Types.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kl {

class TMultLang;

// An edit painted in its colour; a click or double click asks for another.
class TColorBox : public QLineEdit {
public:
  explicit TColorBox(QWidget* Parent = nullptr);
  void SetColor(Integer Color);  // 0x00BBGGRR
  Integer Color() const { return FColor; }
  std::function<void()> OnPick;

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
  Integer FColor = 0;
};

// A custom colour of the colour dialog as stored in [CustomColors]
// ("ColorA=BBGGRR", hexadecimal) and back; a bare number is read as well.
std::string CustomColorText(Integer Index, Integer Color);
Integer CustomColorValue(const std::string& Text);

// The language names of the language box.
const std::vector<std::string>& ConfigurationLanguages();

class TConfiguration : public QDialog {
public:
  explicit TConfiguration(QWidget* Parent = nullptr);
  ~TConfiguration() override;

  // Opens the colour dialog for entry Index; its colour (unchanged when
  // cancelled) becomes the entry's.
  void PickColor(Integer Index);
  // Copies the colours back, selects the chosen machine and saves a changed
  // work list (reloading the program's copy).
  void Apply();
  // Apply, then writes the settings file.
  void Save();
  // Makes Language the program's language; false for an unknown one.
  bool ChangeLanguageTo(const std::string& Language);
  // Opens the language editor when [System] LanguageEditor is on.
  void LanguageLabelDblClick();

  bool GeneralPageVisible() const;
  Integer MachineColumns() const { return FColumns; }
  // -1 for none.
  Integer MachineIndex() const;
  void SetMachineIndex(Integer Index);
  TColorBox* ColorBox(Integer Index) const { return FBoxes[Index]; }
  const TColorRec& WorkingColors() const { return FColors; }
  const std::vector<Integer>& CustomColors() const { return FCustomColors; }

  QTabWidget* PageControl = nullptr;
  QGroupBox* GrpMachines = nullptr;
  QPlainTextEdit* WorkListEdit = nullptr;
  QComboBox* LanguageBox = nullptr;
  QLabel* LbLanguage = nullptr;
  QPushButton* BtnSave = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnAbort = nullptr;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void LoadWorkList();
  std::unique_ptr<TMultLang> FMultLang;
  std::vector<QRadioButton*> FMachines;
  Integer FColumns = 1;
  TColorRec FColors;
  std::array<TColorBox*, ColorCount> FBoxes{};
  std::vector<Integer> FCustomColors;
  bool FWorkListChanged = false;
};

// Runs the settings dialog modally and frees it.
void ShowConfiguration(QWidget* Parent = nullptr);

}  // namespace kl
