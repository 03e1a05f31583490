/*
 * Edits the program's settings in a dialog that works on copies. The constructor fills the pages
 * from SystemRec, ColorRec, the machine list and the settings file; PickColor then changes FColors
 * and FCustomColors, and typing marks the work list as changed. Apply carries colours, machine and
 * work list back to the program, and Save calls it before writing the settings file, leaving the
 * dialog open. The language is the exception: choosing one takes effect at once through
 * ChangeLanguageTo, and "Abbrechen" does not take it back.
 */
#include "editor/Fncini.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include "editor/MsgDlg.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

TColorBox::TColorBox(QWidget* Parent) : QLineEdit(Parent) {
  // The edit serves as a colour swatch: no typing, no focus, just mouse clicks.
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
}

void TColorBox::SetColor(Integer Color) {
  FColor = Color;
  // Red is in the lowest byte: 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
  const QColor c(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
  QPalette p = palette();
  p.setColor(QPalette::Base, c);
  setPalette(p);
}

void TColorBox::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && OnPick) OnPick();
}

// Qt delivers the second press of a double click as this event and not as a press, so without the
// handler it would be lost.
void TColorBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && OnPick) OnPick();
}

// The names are single-byte text, as ChangeLanguageTo gets them from FromQ, and are compared
// exactly. Their order is that of the language box.
const std::vector<std::string>& ConfigurationLanguages() {
  static const std::vector<std::string> names = {"Deutsch", "English",  "Espanol",
                                                 "Fran\xE7" "ais", "Ceska", "Italiano"};
  return names;
}

namespace {

struct TBoxPlace {
  // Number of the entry in the colour record and of the slot in FBoxes.
  Integer Index;
  const char* Caption;
  bool Hidden;
};
// The group boxes are named for the language file; a box's label is
// "LbColor" and the colour index, as the box is "Color" and the index.
struct TBoxGroup {
  const char* Name;
  const char* Caption;
  std::vector<TBoxPlace> Boxes;
};

// An index must be below ColorCount, since the constructor stores the box unchecked, and may occur
// once, or the later box would replace the earlier in FBoxes. Entries without a row, such as 7, 14
// and 15, keep a null slot, which is why users of FBoxes test the pointer.
const std::vector<TBoxGroup>& ColorGroups() {
  static const std::vector<TBoxGroup> groups = {
      {"GrpGrundplatte", " Grundplatte ", {{1, "Umrandung :", false}, {2, "Oberfl\xE4" "che :", false}, {3, "Seitenfl\xE4" "che :", false}}},
      {"GrpFraesungen", " Fr\xE4sungen ", {{6, "Linien :", false}, {8, "Startpunkt :", false}, {9, "Nuten :", false}, {13, "Taschen :", false}}},
      {"GrpBemassung", " Bema\xDFung ", {{4, "Ma\xDFlinie :", true}, {5, "Ma\xDFzahl :", true}}},
      {"GrpBohrungen", " Bohrungen ", {{10, "Vertikal : ", false}, {11, "Horizontal :", true}}},
      {"GrpAllgemein", " Allgemein ", {{12, "Selektiert :", false}, {16, "Fehler :", false}, {0, "Hintergrund :", false}, {17, "Disabled :", false}}},
      {"GrpRaster", " Raster ", {{18, "Farbe 1", false}, {19, "Farbe 2", false}}},
  };
  return groups;
}

}  // namespace

// The colour dialog's custom colours are "ColorA=BBGGRR" .. "ColorP=..." in
// hexadecimal.
std::string CustomColorText(Integer Index, Integer Color) {
  // Index 2 with 0x00FF80 gives "ColorC=00FF80". The remainder keeps the letter within A to P, so
  // index 17 would give "B" again.
  return "Color" + std::string(1, static_cast<char>('A' + Index % 16)) + "=" + IntToHex(Color, 6);
}

// Reverses CustomColorText: in "ColorC=00FF80" the "=" is at 7, the text from 8 on gets the "$"
// that marks hexadecimal, and the result is 0xFF80. Unreadable text gives 0, which is black.
Integer CustomColorValue(const std::string& Text) {
  const int eq = Pos("=", Text);
  if (eq == 0) return StrToIntDef(Text, 0);
  return StrToIntDef("$" + Trim(Copy(Text, eq + 1, static_cast<int>(Text.size()))), 0);
}

TConfiguration::TConfiguration(QWidget* Parent) : QDialog(Parent) {
  setObjectName("Configuration");
  setWindowTitle(ToQ("Konfiguration"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl, 1);

  // Allgemein: one radio button per machine.
  auto* general = new QWidget;
  general->setObjectName("TabAllgemein");
  auto* gl = new QVBoxLayout(general);
  GrpMachines = new QGroupBox(ToQ(" Maschinen "), general);
  GrpMachines->setObjectName("GrpMachines");
  gl->addWidget(GrpMachines);
  gl->addStretch();
  auto* grid = new QGridLayout(GrpMachines);
  const TStringList& machines = MachineList();
  const Integer count = machines.Count();
  // The buttons fill column by column. Thirteen machines give 13 / 6 + 1 = 3 columns and (13 + 2)
  // / 3 = 5 rows, so the button with index 7 goes to row 2, column 1. Without machines rows is 0
  // and the loop does not run.
  FColumns = count / 6 + 1;
  const Integer rows = (count + FColumns - 1) / FColumns;
  for (Integer i = 0; i < count; ++i) {
    auto* b = new QRadioButton(ToQ(machines[i]), GrpMachines);
    // The position here equals the one in MachineList, which Apply relies on to turn the checked
    // button back into a name.
    FMachines.push_back(b);
    grid->addWidget(b, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
  }
  PageControl->addTab(general, ToQ("Allgemein"));
  auto* folders = new QWidget;
  folders->setObjectName("TabVerzeichnisse");
  PageControl->addTab(folders, ToQ("Verzeichnisse"));

  // Farben.
  auto* colors = new QWidget;
  colors->setObjectName("TabFarben");
  auto* cl = new QGridLayout(colors);
  int g = 0;
  for (const TBoxGroup& group : ColorGroups()) {
    auto* box = new QGroupBox(ToQ(group.Caption), colors);
    box->setObjectName(group.Name);
    auto* bl = new QGridLayout(box);
    int row = 0;
    // A group whose rows are all hidden, like "GrpBemassung", is hidden itself but still takes its
    // cell in the grid.
    bool visible = false;
    for (const TBoxPlace& place : group.Boxes) {
      auto* label = new QLabel(ToQ(place.Caption), box);
      label->setObjectName(QString("LbColor%1").arg(place.Index));
      auto* edit = new TColorBox(box);
      edit->setObjectName(QString("Color%1").arg(place.Index));
      edit->OnPick = [this, i = place.Index] { PickColor(i); };
      FBoxes[place.Index] = edit;
      bl->addWidget(label, row, 0);
      bl->addWidget(edit, row, 1);
      label->setVisible(!place.Hidden);
      edit->setVisible(!place.Hidden);
      visible = visible || !place.Hidden;
      ++row;
    }
    box->setVisible(visible);
    // Two groups to a row: g = 3 goes to row 1, column 1.
    cl->addWidget(box, g / 2, g % 2);
    ++g;
  }
  PageControl->addTab(colors, ToQ("Farben"));

  // Arbeitslisten.
  WorkListEdit = new QPlainTextEdit;
  WorkListEdit->setObjectName("WorkListEdit");
  WorkListEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  PageControl->addTab(WorkListEdit, ToQ("Arbeitslisten"));
  // "Verzeichnisse" has no function and "Allgemein" no choice with one
  // machine; the dialog opens on the first page that is shown.
  PageControl->setTabVisible(1, false);
  PageControl->setTabVisible(0, count > 1);
  for (int i = 0; i < PageControl->count(); ++i)
    if (PageControl->isTabVisible(i)) {
      PageControl->setCurrentIndex(i);
      break;
    }

  auto* bottom = new QHBoxLayout;
  LbLanguage = new QLabel(ToQ("Sprache :"), this);
  LbLanguage->setObjectName("LbLanguage");
  // QLabel has no double-click signal, so the event is caught in eventFilter.
  LbLanguage->installEventFilter(this);
  LanguageBox = new QComboBox(this);
  LanguageBox->setObjectName("LanguageBox");
  for (const std::string& l : ConfigurationLanguages()) LanguageBox->addItem(ToQ(l));
  BtnSave = new QPushButton(ToQ("Sichern"), this);
  BtnSave->setObjectName("BtnSave");
  BtnOk = new QPushButton(ToQ("OK"), this);
  BtnOk->setObjectName("BtnOk");
  BtnAbort = new QPushButton(ToQ("Abbrechen"), this);
  BtnAbort->setObjectName("BtnAbort");
  bottom->addWidget(LbLanguage);
  bottom->addWidget(LanguageBox);
  bottom->addStretch();
  bottom->addWidget(BtnSave);
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnAbort);
  layout->addLayout(bottom);

  // Creation: language, custom colours, machine, work list, colours.
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
  if (Ini) {
    // The limit of 16 matches the letters A to P and keeps a wrong count in the file from
    // producing a long list.
    const Integer n = std::clamp(Ini->ReadInteger("CustomColors", "Count", 0), 0, 16);
    for (Integer i = 0; i < n; ++i)
      FCustomColors.push_back(CustomColorValue(Ini->ReadString("CustomColors", IntToStr(i), "")));
  }
  // The current machine is found by name. If there is none, no button is checked, MachineIndex
  // returns -1 and Apply leaves the machine alone.
  for (std::size_t i = 0; i < FMachines.size(); ++i)
    if (SameText(machines[static_cast<Integer>(i)], SystemRec.AktMasch) && CurrentMachine())
      FMachines[i]->setChecked(true);
  LoadWorkList();
  FColors = ColorRec;
  for (Integer i = 0; i < ColorCount; ++i)
    if (FBoxes[i]) FBoxes[i]->SetColor(ColorEntry(FColors, i));
  {
    // Presetting the language is not a choice by the user, so the box's signals are off meanwhile.
    // A name that is not in the list leaves the first entry showing.
    const QSignalBlocker block(LanguageBox);
    LanguageBox->setCurrentText(ToQ(SystemRec.Language));
  }

  // Connected after LoadWorkList, so that filling the editor does not count as a change.
  connect(WorkListEdit, &QPlainTextEdit::textChanged, this, [this] { FWorkListChanged = true; });
  connect(LanguageBox, &QComboBox::currentTextChanged, this,
          [this](const QString& t) { ChangeLanguageTo(FromQ(t)); });
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
  connect(BtnSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(BtnAbort, &QPushButton::clicked, this, [this] { reject(); });
}

TConfiguration::~TConfiguration() = default;

bool TConfiguration::eventFilter(QObject* Watched, QEvent* Event) {
  // The event is passed on in any case; the label still handles it as usual.
  if (Watched == LbLanguage && Event->type() == QEvent::MouseButtonDblClick) LanguageLabelDblClick();
  return QDialog::eventFilter(Watched, Event);
}

// A missing file gives an empty editor, and a read error is reported without stopping the dialog.
// In both cases the file is not written unless the user edits the text.
void TConfiguration::LoadWorkList() {
  TStringList lines;
  try {
    if (FileExists(SystemRec.WorkList)) lines.LoadFromFile(ResolvePath(SystemRec.WorkList));
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
  WorkListEdit->setPlainText(ToQ(lines.Text()).replace("\r\n", "\n"));
  FWorkListChanged = false;
}

bool TConfiguration::GeneralPageVisible() const { return PageControl->isTabVisible(0); }

Integer TConfiguration::MachineIndex() const {
  for (std::size_t i = 0; i < FMachines.size(); ++i)
    if (FMachines[i]->isChecked()) return static_cast<Integer>(i);
  return -1;
}

void TConfiguration::SetMachineIndex(Integer Index) {
  if (Index >= 0 && Index < static_cast<Integer>(FMachines.size())) FMachines[Index]->setChecked(true);
}

// Entries without a box are ignored. The custom colours are handed over by pointer, so the colour
// dialog can change the list that Save writes.
void TConfiguration::PickColor(Integer Index) {
  if (Index < 0 || Index >= ColorCount || !FBoxes[Index]) return;
  Integer color = ColorEntry(FColors, Index);
  if (UiServices().ColorDialog(color, &FCustomColors)) {
    ColorEntry(FColors, Index) = color;
    FBoxes[Index]->SetColor(color);
  }
  BtnOk->setFocus();
}

bool TConfiguration::ChangeLanguageTo(const std::string& Language) {
  bool known = false;
  for (const std::string& l : ConfigurationLanguages()) known = known || l == Language;
  // An unknown name returns before anything is changed.
  if (!known) return false;
  ChangeLanguage(Language);
  ChangeFormLanguage(Language);
  return true;
}

void TConfiguration::LanguageLabelDblClick() {
  if (SystemRec.LangEdit) FMultLang->EditTexts(this);
}

// Can run several times while the dialog is open, as "Sichern" does not close it; the work list is
// written again after a further edit.
void TConfiguration::Apply() {
  ColorRec = FColors;
  const Integer m = MachineIndex();
  if (m >= 0) SelectMachine(MachineList()[m]);
  if (FWorkListChanged) {
    TStringList lines;
    lines.SetText(FromQ(WorkListEdit->toPlainText()));
    lines.SaveToFile(ResolvePath(SystemRec.WorkList));
    // Cleared after the save, so if writing throws, the next Apply tries again. The reload must
    // follow the save to get the new text.
    FWorkListChanged = false;
    ReloadMultiTools();
  }
}

void TConfiguration::Save() {
  Apply();
  // Without a settings file the choices still apply to the running program.
  if (!Ini) return;
  TMyIniFile& ini = *Ini;
  // The catch block exists to pair this with EndUpdate when a write throws; the exception then
  // goes on to the caller.
  ini.BeginUpdate();
  try {
    ini.WriteInteger("System", "Scaling", SystemRec.Scaling);
    ini.WriteInteger("System", "Capture", SystemRec.Fang);
    ini.WriteString("System", "Language", SystemRec.Language);
    ini.WriteInteger("System", "Filter", SystemRec.LastFilter);
    // Entry 7 is not written; it has no box in the dialog either.
    for (Integer i = 0; i < ColorCount; ++i)
      if (i != 7) ini.WriteInteger("Colors", ColorKey(i), ColorEntry(ColorRec, i));
    // Removes the old keys first: going from five colours to three would otherwise leave the keys
    // 3 and 4 behind.
    ini.EraseSection("CustomColors");
    ini.WriteInteger("CustomColors", "Count", static_cast<Integer>(FCustomColors.size()));
    for (std::size_t i = 0; i < FCustomColors.size(); ++i)
      ini.WriteString("CustomColors", IntToStr(static_cast<Int64>(i)),
                      CustomColorText(static_cast<Integer>(i), FCustomColors[i]));
  } catch (...) {
    ini.EndUpdate();
    throw;
  }
  ini.EndUpdate();
}

void ShowConfiguration(QWidget* Parent) {
  TConfiguration dlg(Parent);
  dlg.exec();
}

}  // namespace kl
