/*
 * Lets the user edit one palette button in a modal dialog and keeps the result in that button's
 * section of UserIni. Load turns the section into control contents, the dialog runs, and Apply
 * writes the controls back after OK. The selected row of the kind combo steers the rest: it
 * decides which controls show, which keys are written, and, when no row is selected, that the
 * section is erased. Paths are absolute in the fields and relative to their palette or group
 * folder in the file.
 */
#include "editor/EditUserBtn.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "platform/SysUtils.h"

namespace kl {

// The combo is filled in this order, so a combo index is also a row here. UpdateVisibility relies
// on the macro being row 0 and the group row 1; new kinds belong behind them, with
// UserBtnKindCount raised to match. A hex escape swallows every hex digit after it, so a caption
// with a digit or a letter from a to f right behind one needs a split literal.
const TUserBtnKind UserBtnKinds[UserBtnKindCount] = {
    {"Makro ausf\xFChren", -2},    {"Gruppe einf\xFCgen", -1},       {"Vertikalbohrung", 2},
    {"Horizontalbohrung", 6},   {"Vertikale Lochreihe", 3},    {"Horizontale Lochreihe", 7},
    {"Fr\xE4slinie", 8},           {"Fr\xE4sbogen", 12},             {"Fr\xE4skontur", 14},
    {"Nut", 13},                {"Kreistasche", 10},           {"Rechtecktasche", 11},
    {"Karnisbogen", 18},        {"Ellipse", 26},               {"Text", 21},
    {"DIN-Code", 23},           {"Sauger rund", 24},           {"Sauger eckig", 25},
    {"Traverse", 29},           {"Traversen-Sauger", 30}};

// Itemtype and row are different numbers: 13 is found in row 9, while 0 is in no row and gives -1.
Integer UserBtnKindIndex(Integer ItemType) {
  for (Integer i = 0; i < UserBtnKindCount; ++i)
    if (UserBtnKinds[i].ItemType == ItemType) return i;
  return -1;
}

namespace {

// A stored relative path against its folder; the empty path stays empty.
std::string AbsoluteIn(const std::string& Path, const std::string& Dir) {
  return Path.empty() ? Path : MakeAbsolutePath(Path, Dir);
}

// Counterpart of AbsoluteIn: Apply uses it to undo what Load did to the path.
std::string RelativeTo(const std::string& Path, const std::string& Dir) {
  return Path.empty() ? Path : MakeRelativePath(Path, Dir);
}

// The folder a browse dialog starts in.
std::string StartDir(const std::string& Current, const std::string& Fallback) {
  // Without a folder in the current entry, as with an empty field or a bare file name, the
  // fallback folder is taken.
  const std::string Dir = ExtractFilePath(Current);
  return Dir.empty() ? Fallback : Dir;
}

QLabel* Label(const char* Name, const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  return L;
}

}  // namespace

TEditUserBtn::TEditUserBtn(QWidget* Parent)
    : QDialog(Parent),
      FTypeSelect(new QComboBox(this)),
      FEdCaption(new QLineEdit(this)),
      FEdHint(new QLineEdit(this)),
      FEdGlyph(new QLineEdit(this)),
      FBtnGlyph(new QToolButton(this)),
      FPanelFile(new QWidget(this)),
      FEdFileName(new QLineEdit(FPanelFile)),
      FBtnFileName(new QToolButton(FPanelFile)),
      FEdGroup(new QCheckBox("Gruppieren", FPanelFile)),
      FEdAutoOK(new QCheckBox("OK automatisch", this)),
      FBtnOK(new QPushButton("OK", this)),
      FBtnCancel(new QPushButton("Abbrechen", this)),
      FBtnDelete(new QPushButton("Löschen", this)),
      FBtnTranslate(new QToolButton(this)) {
  setObjectName("EditUserBtn");
  setWindowTitle("Knopf belegen");
  FTypeSelect->setObjectName("TypeSelect");
  // Filled before the signal is connected below, because the combo selects row 0 by itself when
  // its first item arrives, and UpdateVisibility should not run on a half-built form.
  for (const TUserBtnKind& K : UserBtnKinds) FTypeSelect->addItem(ToQ(K.Caption));
  FEdCaption->setObjectName("EdCaption");
  FEdHint->setObjectName("EdHint");
  FEdGlyph->setObjectName("EdGlyph");
  FBtnGlyph->setObjectName("BtnGlyph");
  FBtnGlyph->setText("...");
  FPanelFile->setObjectName("PanelFile");
  FEdFileName->setObjectName("EdFileName");
  FBtnFileName->setObjectName("BtnFileName");
  FBtnFileName->setText("...");
  FEdGroup->setObjectName("EdGroup");
  FEdAutoOK->setObjectName("EdAutoOK");
  FBtnOK->setObjectName("BtnOK");
  FBtnOK->setDefault(true);
  FBtnCancel->setObjectName("BtnCancel");
  FBtnDelete->setObjectName("BtnDelete");
  FBtnTranslate->setObjectName("BtnTranslate");
  FBtnTranslate->setText("T");
  FBtnTranslate->setToolTip("Texte übersetzen");
  FBtnTranslate->setVisible(SystemRec.LangEdit);

  auto* Grid = new QGridLayout;
  Grid->addWidget(Label("LblType", "Typ", this), 0, 0);
  Grid->addWidget(FTypeSelect, 0, 1, 1, 2);
  Grid->addWidget(Label("LblCaption", "Text", this), 1, 0);
  Grid->addWidget(FEdCaption, 1, 1, 1, 2);
  Grid->addWidget(Label("LblHint", "Hinweis", this), 2, 0);
  Grid->addWidget(FEdHint, 2, 1, 1, 2);
  Grid->addWidget(Label("LblGlyph", "Bild", this), 3, 0);
  Grid->addWidget(FEdGlyph, 3, 1);
  Grid->addWidget(FBtnGlyph, 3, 2);
  auto* FileLay = new QGridLayout(FPanelFile);
  FileLay->setContentsMargins(0, 0, 0, 0);
  FileLay->addWidget(Label("LblFileName", "Name", FPanelFile), 0, 0);
  FileLay->addWidget(FEdFileName, 0, 1);
  FileLay->addWidget(FBtnFileName, 0, 2);
  FileLay->addWidget(FEdGroup, 1, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FBtnTranslate);
  Buttons->addWidget(FBtnDelete);
  Buttons->addStretch(1);
  Buttons->addWidget(FBtnOK);
  Buttons->addWidget(FBtnCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Grid);
  Main->addWidget(FPanelFile);
  Main->addWidget(FEdAutoOK);
  Main->addLayout(Buttons);

  connect(FTypeSelect, &QComboBox::currentIndexChanged, this, [this] { UpdateVisibility(); });
  connect(FBtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
  connect(FBtnGlyph, &QToolButton::clicked, this, [this] { BtnGlyphClick(); });
  connect(FBtnFileName, &QToolButton::clicked, this, [this] { BtnFileNameClick(); });
  connect(FBtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The fields hold the section's values, never texts of the form.
  for (QObject* O : {static_cast<QObject*>(FEdCaption), static_cast<QObject*>(FEdHint),
                     static_cast<QObject*>(FEdGlyph), static_cast<QObject*>(FEdFileName)})
    SetNoTranslate(O);
  FMultLang = std::make_unique<TMultLang>(this);
  connect(FBtnTranslate, &QToolButton::clicked, this, [this] {
    if (FMultLang->EditTexts(this)) FMultLang->SetLanguage(SystemRec.Language);
  });
  FMultLang->SetLanguage(SystemRec.Language);
  // Takes back the row 0 that the combo selected while it was filled, so a new dialog starts
  // without a kind.
  FTypeSelect->setCurrentIndex(-1);
  UpdateVisibility();
}

// Defined here, where TMultLang is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
TEditUserBtn::~TEditUserBtn() = default;

// Sets FSection, the section Apply will write to. On a false return the controls keep their former
// contents, so Apply must not follow.
bool TEditUserBtn::Load(const std::string& Section) {
  FSection = Section;
  if (!UserIni) return false;
  TMyIniFile& Pal = *UserIni;
  // A section without an Itemtype reads as 0, which means a button with no kind yet: that loads
  // with no row selected, while any other number outside the table is refused.
  const Integer Type = Pal.ReadInteger(Section, "Itemtype", 0);
  Integer Index = -1;
  if (Type != 0) {
    Index = UserBtnKindIndex(Type);
    if (Index < 0) return false;
  }
  FTypeSelect->setCurrentIndex(Index);
  FEdCaption->setText(ToQ(Pal.ReadString(Section, "Caption", "")));
  FEdHint->setText(ToQ(Pal.ReadString(Section, "Hint", "")));
  FEdGlyph->setText(NameToQ(AbsoluteIn(Pal.ReadString(Section, "Glyph", ""), PalBmpDir)));
  FEdAutoOK->setChecked(Pal.ReadBool(Section, "AutoOK", false));
  // One field serves two keys: a macro is stored by its plain name, a group as a path that is made
  // absolute against GrpDir. Other kinds clear it, so that nothing stays from a section loaded
  // before.
  if (Type == -2) {
    FEdFileName->setText(ToQ(Pal.ReadString(Section, "MakroName", "")));
    FEdGroup->setChecked(false);
  } else if (Type == -1) {
    FEdFileName->setText(NameToQ(AbsoluteIn(Pal.ReadString(Section, "FileName", ""), GrpDir)));
    FEdGroup->setChecked(Pal.ReadBool(Section, "Group", false));
  } else {
    FEdFileName->clear();
    FEdGroup->setChecked(false);
  }
  UpdateVisibility();
  return true;
}

void TEditUserBtn::Apply() {
  if (!UserIni) return;
  TMyIniFile& Pal = *UserIni;
  const Integer Index = FTypeSelect->currentIndex();
  // No kind selected, as after the delete button: the whole section goes and the file is updated
  // at once.
  if (Index < 0 || Index >= UserBtnKindCount) {
    Pal.EraseSection(FSection);
    Pal.UpdateFile();
    return;
  }
  const Integer Type = UserBtnKinds[Index].ItemType;
  // The writes are bracketed as one update. EndUpdate has to run on the normal path and in the
  // catch, or a throwing write would leave the update open.
  Pal.BeginUpdate();
  try {
    Pal.WriteInteger(FSection, "Itemtype", Type);
    Pal.WriteString(FSection, "Caption", FromQ(FEdCaption->text()));
    Pal.WriteString(FSection, "Hint", FromQ(FEdHint->text()));
    Pal.WriteString(FSection, "Glyph", RelativeTo(FromQPath(FEdGlyph->text()), PalBmpDir));
    Pal.WriteBool(FSection, "AutoOK", FEdAutoOK->isChecked());
    if (Type == -2) {
      Pal.WriteString(FSection, "MakroName", FromQ(FEdFileName->text()));
    } else if (Type == -1) {
      Pal.WriteString(FSection, "FileName", RelativeTo(FromQPath(FEdFileName->text()), GrpDir));
      Pal.WriteBool(FSection, "Group", FEdGroup->isChecked());
    }
  } catch (...) {
    Pal.EndUpdate();
    throw;
  }
  Pal.EndUpdate();
}

// False covers both a refused section and a cancelled dialog; in either case nothing has been
// written.
bool TEditUserBtn::Execute(const std::string& Section) {
  if (!Load(Section)) return false;
  if (exec() != QDialog::Accepted) return false;
  Apply();
  return true;
}

// Only deselects the kind. The section is erased by Apply, so Cancel still keeps the button.
void TEditUserBtn::BtnDeleteClick() { FTypeSelect->setCurrentIndex(-1); }

// Row 0 (macro) shows the name without browse button or group box, row 1 (group file) shows all
// three, later rows show only the automatic OK, and -1 hides them all.
void TEditUserBtn::UpdateVisibility() {
  const Integer Index = FTypeSelect->currentIndex();
  FPanelFile->setVisible(Index == 0 || Index == 1);
  FBtnFileName->setVisible(Index == 1);
  FEdGroup->setVisible(Index == 1);
  FEdAutoOK->setVisible(Index > 1);
}

namespace {

// A file dialog for the field's entry; the chosen file lands in the field.
void BrowseInto(QLineEdit* Field, const char* Title, const char* Filter, const std::string& Dir) {
  TFileDialogParams P;
  P.Title = Title;
  P.Filter = Filter;
  // FileName goes in as the current entry and comes back as the chosen one; when the dialog is
  // cancelled the field stays untouched.
  P.FileName = FromQPath(Field->text());
  P.InitialDir = StartDir(P.FileName, Dir);
  if (UiServices().OpenFileDialog(P)) Field->setText(NameToQ(P.FileName));
}

}  // namespace

void TEditUserBtn::BtnGlyphClick() {
  BrowseInto(FEdGlyph, "Bitmap ausw\xE4hlen", "Bitmaps (*.bmp)|*.bmp", PalBmpDir);
}

void TEditUserBtn::BtnFileNameClick() {
  BrowseInto(FEdFileName, "Datei ausw\xE4hlen", "Gruppen|*.ldf", GrpDir);
}

}  // namespace kl
