/*
 * Builds the numeric fields, their error messages and the button row for config dialogs, and on
 * top of these the tool dialog. A tool travels as TToolFields: ToolToFields and SetFields bring it
 * into the widgets, Fields and FieldsToTool bring it back. TToolEdit::Execute only remembers and
 * loads the tool; done writes it back when the dialog is accepted. A saw shows its length doubled,
 * as a diameter, and the saw layout flag records which form the length field holds. Flag and
 * length must change together, or the value is scaled twice or not at all.
 */
#include "config_editor/Ftooled.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include "editor/FormelField.h"
#include "editor/MsgDlg.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "machine/Cfgtypes.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

// ---------------------------------------------------------------------------
// Numeric fields

TFormelField* MakeNumField(QWidget* Parent, const std::string& Name, const std::string& Format,
                           bool IsInteger) {
  // The object name is how the dialogs find the field again; the parent decides which page or
  // dialog it belongs to.
  auto* f = new TFormelField(Parent);
  f->setObjectName(ToQ(Name));
  f->FormatString = Format;
  f->DataType = IsInteger ? TFormelField::TDataType::Integer : TFormelField::TDataType::Float;
  // A text that gives no number would be stored as 0 without a word.
  f->OnCheck = [f](const std::string&) { return NumFieldError(f); };
  return f;
}

// The data type set by MakeNumField decides how the text is read; an integer result is widened to
// Extended, so callers cast it back where they store an integer.
Extended NumFieldValue(TFormelField* Field) {
  return Field->DataType == TFormelField::TDataType::Integer ? Field->GetAsInteger()
                                                              : Field->GetAsFloat();
}

// Integer fields go through the float setter too; their pattern "0" shows the value without
// decimals.
void SetNumFieldValue(TFormelField* Field, Extended Value) { Field->SetAsFloat(Value); }

namespace {

// Names of the dynamic properties in which NameNumField leaves the label and the axis for
// NumFieldCaption.
const char* const CaptionLabel = "klCaptionLabel";
const char* const CaptionPart = "klCaptionPart";

// An empty field is 0: the patterns show 0 as nothing ("####.###"), and
// stored tools and places hold such values. An integer field takes an
// integer (also a hexadecimal one) and a real that leaving the field turns
// into one: it shows the real in its pattern.
bool NumFieldGivesNumber(TFormelField* Field) {
  // The text may be a formula, so the result of its evaluation is tested and not the typed text.
  std::string v;
  Field->DoEvaluate(Field->Text(), v);
  if (Trim(v).empty()) return true;
  Extended x = 0;
  const bool real = Field->TextToFloat(v, x);
  if (Field->DataType != TFormelField::TDataType::Integer) return real;
  Integer i = 0;
  // With the pattern "0", a typed 2.6 fails as an integer but is a real that formats to "3", so it
  // is accepted. A text that is neither an integer nor a real fails both tests.
  return TryStrToInt(Trim(v), i) ||
         (real && TryStrToInt(Trim(FormatFloat(Field->FormatString, x)), i));
}

// Makes the page or the scrolled part that holds the widget visible.
void BringIntoView(QWidget* W, QWidget* Dialog) {
  // Climbs from the field to the dialog, so a scroll area inside a tab page is handled as well as
  // the page itself.
  for (QWidget* p = W; p && p != Dialog; p = p->parentWidget()) {
    QWidget* up = p->parentWidget();
    QWidget* upper = up ? up->parentWidget() : nullptr;
    // Qt puts a stacked widget between a tab widget and its pages, and a viewport between a scroll
    // area and its content. That is why the grandparent is tested and not the parent.
    if (auto* tabs = qobject_cast<QTabWidget*>(upper); tabs && tabs->indexOf(p) >= 0)
      tabs->setCurrentWidget(p);
    if (auto* scroll = qobject_cast<QScrollArea*>(upper); scroll && scroll->widget() == p)
      scroll->ensureWidgetVisible(W);
  }
}

}  // namespace

// Keeps a pointer to the label, not its text, so a message quotes the caption as it reads when the
// error occurs, after a translation or a layout change. Part tells fields under one label apart.
void NameNumField(TFormelField* Field, QWidget* Label, const std::string& Part) {
  Field->setProperty(CaptionLabel, QVariant::fromValue(static_cast<QObject*>(Label)));
  Field->setProperty(CaptionPart, ToQ(Part));
}

// Builds the name an error message uses. The label "position:" with part "X" gives "position: X";
// "spindle-nr:" without a part gives "spindle-nr".
std::string NumFieldCaption(TFormelField* Field) {
  QObject* label = Field->property(CaptionLabel).value<QObject*>();
  QString text;
  // The caption may be a label or a group box; with neither, the text stays empty and the object
  // name steps in at the end.
  if (auto* l = qobject_cast<QLabel*>(label))
    text = l->text();
  else if (auto* g = qobject_cast<QGroupBox*>(label))
    text = g->title();
  text = text.trimmed();
  const QString part = Field->property(CaptionPart).toString();
  if (!part.isEmpty()) {
    text = text.isEmpty() ? part : text + ' ' + part;
  } else if (text.endsWith(':')) {
    // Captions such as "correction :" have a blank before the colon, hence the second trim after
    // the cut.
    text.chop(1);
    text = text.trimmed();
  }
  return text.isEmpty() ? FromQ(Field->objectName()) : FromQ(text);
}

// An empty result means the field is in order. Both the field's own check and the check behind OK
// use this, so they accept the same texts.
std::string NumFieldError(TFormelField* Field) {
  if (NumFieldGivesNumber(Field)) return {};
  const bool integer = Field->DataType == TFormelField::TDataType::Integer;
  return NumFieldCaption(Field) + ": '" + Trim(Field->Text()) + "' is not a valid " +
         (integer ? "integer" : "floating point") + " value";
}

// Stops at the first field in error, so the user gets one message at a time and lands in the field
// it speaks of.
bool NumFieldsGiveNumbers(QWidget* Dialog) {
  // The field class has no meta-object of its own: a search by class would
  // find every line edit.
  for (QLineEdit* e : Dialog->findChildren<QLineEdit*>()) {
    auto* f = dynamic_cast<TFormelField*>(e);
    // isHidden is true for a field hidden itself, not for one on a tab page that is merely not in
    // front. Fields on the other pages are therefore checked too.
    if (!f || f->isHidden()) continue;
    const std::string error = NumFieldError(f);
    if (error.empty()) continue;
    ShowMessage(error);
    // The page must come to the front before the focus is set, since a field on a covered page
    // cannot show it.
    BringIntoView(f, Dialog);
    f->setFocus(Qt::OtherFocusReason);
    f->selectAll();
    return false;
  }
  return true;
}

// Appends the button row and returns the cancel button. Extra, if given, goes to the left of the
// stretch, away from OK and cancel.
QPushButton* AddDialogButtons(QDialog* Dialog, QBoxLayout* Layout, const char* CancelText,
                              QWidget* Extra) {
  // An invisible default button receives the Return key and moves the focus to the next widget, so
  // Return steps through the fields instead of closing the dialog.
  auto* next = new QPushButton(Dialog);
  next->setObjectName("BtnNextField");
  next->setDefault(true);
  next->setFixedSize(0, 0);
  QObject::connect(next, &QPushButton::clicked, Dialog, [Dialog] {
    if (QWidget* f = QApplication::focusWidget()) f->nextInFocusChain()->setFocus(Qt::TabFocusReason);
  });
  auto* ok = new QPushButton("OK", Dialog);
  ok->setObjectName("BtnOk");
  // Buttons in a dialog are auto-default in Qt: a focused one would take over Return from the
  // button above. This is switched off for both.
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(ToQ(CancelText), Dialog);
  cancel->setObjectName("BtnCancel");
  cancel->setAutoDefault(false);
  // Cancel must stay reachable from a field with an invalid text, so going to it does not trigger
  // that field's check.
  TFormelField::SetValidationExempt(cancel);
  QObject::connect(ok, &QPushButton::clicked, Dialog, [Dialog] {
    // The last field may never have been left, and its own check then has not run; so all are
    // checked again before accepting.
    if (NumFieldsGiveNumbers(Dialog)) Dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(next);
  if (Extra) row->addWidget(Extra);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  Layout->addLayout(row);
  return cancel;
}

// ---------------------------------------------------------------------------
// Mapping

Extended TToolFields::operator[](const std::string& Name) const {
  // An unknown name reads as 0 and, unlike the map's own operator, adds no entry.
  const auto it = Num.find(Name);
  return it == Num.end() ? 0 : it->second;
}

// The one list of the tool's numeric fields: name, page index, pattern and integer flag. The name
// serves as object name, as key in TToolFields::Num and as key in FFields. The constructor makes a
// field for each entry, while ToolToFields and FieldsToTool name the same keys by hand, so a new
// field needs a line in all three.
const std::vector<TToolNumField>& ToolNumFields() {
  static const std::vector<TToolNumField> fields = {
      {"FldLength", 0, "###.###", false},        {"FldUseLength", 0, "###.###", false},
      {"FldBladeWidth", 0, "###.###", false},    {"FldDiameter", 0, "###.###", false},
      {"FldWearLength", 0, "###.###", false},    {"FldWearDiameter", 0, "###.###", false},
      {"FldTooltype", 0, "0", true},             {"FldToolId", 0, "0", true},
      {"FldCorrectionX", 2, "####.###", false},  {"FldCorrectionY", 2, "####.###", false},
      {"FldCorrectionZ", 2, "####.###", false},  {"FldSafetyX", 2, "####.###", false},
      {"FldSafetyY", 2, "####.###", false},      {"FldSafetyZ", 2, "####.###", false},
      {"FldOverlapZ", 2, "####.###", false},     {"FldEdges", 2, "0", true},
      {"FldEdgeAngle", 2, "####.###", false},    {"FldEdgeOverlap", 2, "####.###", false},
      {"FldSpeed", 3, "#####.###", false},       {"FldMinSpeed", 3, "#####.###", false},
      {"FldMaxSpeed", 3, "#####.###", false},    {"FldFeed", 3, "#####.###", false},
      {"FldMinFeed", 3, "#####.###", false},     {"FldMaxFeed", 3, "#####.###", false},
      {"FldFeedZ", 3, "#####.###", false},       {"FldCuttingSpeed", 3, "#####.###", false},
      {"FldStepZ", 3, "#####.###", false},       {"FldEdgeFeed", 3, "#####.###", false},
      {"FldRoaming", 3, "#####.###", false},     {"FldOemMode0", 3, "0", true},
      {"FldOemMode1", 3, "0", true},             {"FldOemMode2", 3, "0", true},
      {"FldOemMode3", 3, "0", true},
  };
  return fields;
}

// Copies the tool without changing it. The result is already fitted to the tool's class, so a
// saw's FldLength is doubled here.
TToolFields ToolToFields(const TToolDef& T) {
  TToolFields f;
  f.ToolClass = T.Tooltype;
  f.Description = T.Desc;
  f.Caption = T.Caption;
  f.Hint = T.Hint;
  f.Glyph = T.Glyph;
  f.TurnLeft = T.TurnLeft;
  f.TurnRight = T.TurnRight;
  // The same shift as for tool places: -2 becomes item 0, "<undefined>", and position 0 becomes
  // item 2.
  f.PosExhauster = T.PosDustControl + 2;
  auto& n = f.Num;
  n["FldLength"] = T.GetLength();
  n["FldUseLength"] = T.UseLength;
  // Blade width and correction Y are two views of one stored value: a correction of 1.5 shows as a
  // width of 3. The dialog shows one of them at a time.
  n["FldBladeWidth"] = 2 * T.Correction.y;
  n["FldDiameter"] = T.Diameter;
  n["FldWearLength"] = T.WearLength;
  n["FldWearDiameter"] = T.WearDiameter;
  n["FldTooltype"] = T.Type;
  n["FldToolId"] = T.Identifier;
  n["FldCorrectionX"] = T.Correction.x;
  n["FldCorrectionY"] = T.Correction.y;
  n["FldCorrectionZ"] = T.Correction.z;
  n["FldSafetyX"] = T.Security.x;
  n["FldSafetyY"] = T.Security.y;
  n["FldSafetyZ"] = T.Security.z;
  n["FldOverlapZ"] = T.Overlap;
  n["FldEdges"] = T.Schneiden;
  n["FldEdgeAngle"] = T.EdgeAngle;
  n["FldEdgeOverlap"] = T.EdgeOverlap;
  n["FldSpeed"] = T.GetSpeed();
  n["FldMinSpeed"] = T.GetMinSpeed();
  n["FldMaxSpeed"] = T.GetMaxSpeed();
  n["FldFeed"] = T.GetFeed();
  n["FldMinFeed"] = T.GetMinFeed();
  n["FldMaxFeed"] = T.GetMaxFeed();
  n["FldFeedZ"] = T.Feed_Z;
  n["FldCuttingSpeed"] = T.GetSchnittspeed();
  n["FldStepZ"] = T.GetZustellung();
  n["FldEdgeFeed"] = T.GetZahnFeed();
  n["FldRoaming"] = T.GetRaeumbreite();
  for (Integer i = 0; i < 4; ++i) n["FldOemMode" + IntToStr(i)] = T.GetOemMode(i);
  // The fields are filled in the drill layout; the class change then fits
  // the layout to the tool's class.
  f.SawLayout = false;
  ApplyToolClass(f, f.ToolClass);
  return f;
}

// Changes the class and converts the length when the layout changes with it: 90 becomes 180 on the
// way to a saw and 90 again on the way back.
void ApplyToolClass(TToolFields& F, Integer ToolClass) {
  F.ToolClass = ToolClass;
  const bool saw = ToolClass == ToolClassSaw;
  // The flag makes repeated calls harmless. A change between two classes that are not saws leaves
  // the length alone.
  if (saw == F.SawLayout) return;
  F.Num["FldLength"] = saw ? F["FldLength"] * 2 : F["FldLength"] / 2;
  F.SawLayout = saw;
}

// Expects FldLength in the form that belongs to F.ToolClass: the class decides about halving,
// SawLayout is not looked at. Anyone who sets ToolClass by hand must go through ApplyToolClass
// first.
void FieldsToTool(const TToolFields& F, TToolDef& T) {
  const bool saw = F.ToolClass == ToolClassSaw;
  T.Caption = F.Caption;
  T.Hint = F.Hint;
  // The tool keeps its glyph as an absolute name.
  T.Glyph = F.Glyph.empty() ? F.Glyph : MakeAbsolutePath(F.Glyph, GlyphFolder());
  T.Tooltype = F.ToolClass;
  T.TurnLeft = F.TurnLeft;
  T.TurnRight = F.TurnRight;
  T.Identifier = static_cast<Integer>(F["FldToolId"]);
  T.Type = static_cast<Integer>(F["FldTooltype"]);
  T.Desc = F.Description;
  // A saw shown with 180 is stored with 90, which reverses the doubling in ApplyToolClass.
  T.SetLength(saw ? F["FldLength"] * 0.5L : F["FldLength"]);
  T.UseLength = F["FldUseLength"];
  T.Diameter = F["FldDiameter"];
  T.WearLength = F["FldWearLength"];
  T.WearDiameter = F["FldWearDiameter"];
  T.Correction.x = F["FldCorrectionX"];
  // Each layout takes the value from the field it shows: a saw with a blade width of 3 stores 1.5,
  // the others store correction Y directly and ignore the width.
  T.Correction.y = saw ? F["FldBladeWidth"] * 0.5L : F["FldCorrectionY"];
  T.Correction.z = F["FldCorrectionZ"];
  T.Security = TVektor{F["FldSafetyX"], F["FldSafetyY"], F["FldSafetyZ"]};
  T.SetRaeumbreite(F["FldRoaming"]);
  T.SetZustellung(F["FldStepZ"]);
  T.Schneiden = static_cast<Integer>(F["FldEdges"]);
  T.SetEdgeAngle(F["FldEdgeAngle"]);
  T.SetEdgeOverlap(F["FldEdgeOverlap"]);
  T.SetSchnittspeed(F["FldCuttingSpeed"]);
  T.SetSpeed(F["FldSpeed"]);
  T.SetMinSpeed(F["FldMinSpeed"]);
  T.SetMaxSpeed(F["FldMaxSpeed"]);
  T.SetZahnFeed(F["FldEdgeFeed"]);
  T.SetFeed(F["FldFeed"]);
  T.Feed_Z = F["FldFeedZ"];
  T.SetMinFeed(F["FldMinFeed"]);
  T.SetMaxFeed(F["FldMaxFeed"]);
  T.Overlap = F["FldOverlapZ"];
  T.PosDustControl = F.PosExhauster - 2;
  for (Integer i = 0; i < 4; ++i)
    T.SetOemMode(i, static_cast<Integer>(F["FldOemMode" + IntToStr(i)]));
}

// The base for relative glyph and picture names: the configured folder with a closing delimiter
// or, if none is configured, the program's folder.
std::string GlyphFolder() {
  return WkzBmpDir.empty() ? HostPathAsName(ExePath()) : IncludeTrailingPathDelimiter(WkzBmpDir);
}

// Looks up a picture name in the settings section TOOLED. Without settings or with a blank entry
// the result is empty, which LoadPicture takes as nothing to load. An entry "saw" becomes
// "saw.BMP" in the glyph folder.
std::string ToolPictureFile(const std::string& Key) {
  if (!Ini) return {};
  const std::string name = Trim(Ini->ReadString("TOOLED", Key, ""));
  if (name.empty()) return {};
  return MakeAbsolutePath(WithDefaultExt(name, ".BMP"), GlyphFolder());
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// Loads a picture file into a label when the file exists; otherwise the
// label keeps what it shows.
void LoadPicture(QLabel* Label, const std::string& File) {
  if (File.empty() || !FileExists(File)) return;
  QPixmap p(QString::fromStdString(ResolvePath(File)));
  // A file that exists but cannot be read as a picture also leaves the label unchanged.
  if (!p.isNull()) Label->setPixmap(p);
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const std::string& Text) {
  auto* l = new QLabel(ToQ(Text), Parent);
  l->setObjectName(Name);
  return l;
}

// Captions of the saw layout for the length row and the diameter row. The first is also the normal
// caption of the diameter row, so changing its text affects both layouts.
const char* const LbSawDiameter = " Durchmesser (D) :";
const char* const LbCutWidth = " Schneidenbreite (S) :";

}  // namespace

// Pages first, then all numeric fields from the list, then the rows that place them. Signals are
// connected after the combo box is filled, because adding the first items already changes its
// index. The layout is set last, when the labels and fields it touches exist.
TToolEdit::TToolEdit(QWidget* Parent) : QDialog(Parent) {
  setObjectName("ToolEdit");
  setWindowTitle("Werkzeugdefinition");
  auto* top = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl1");
  top->addWidget(FPages);
  const char* pageNames[4] = {"TabKenndaten", "TabAnzeige", "TabGeometrie", "TabSchnittdaten"};
  const char* pageTitles[4] = {"Kenndaten", "Anzeige", "Geometrie", "Schnittdaten"};
  QGridLayout* grids[4];
  for (int i = 0; i < 4; ++i) {
    auto* w = new QWidget(FPages);
    w->setObjectName(pageNames[i]);
    grids[i] = new QGridLayout(w);
    FPages->addTab(w, pageTitles[i]);
  }
  QWidget* pg0 = FPages->widget(0);
  QWidget* pg1 = FPages->widget(1);

  // Page "Kenndaten"
  FFldToolclass = new QComboBox(pg0);
  FFldToolclass->setObjectName("FldToolclass");
  FFldToolclass->addItems({ToQ("Bohrer"), ToQ("Fr\xE4ser"), ToQ("Nuts\xE4ge")});
  FFldDescription = new QLineEdit(pg0);
  FFldDescription->setObjectName("FldDescription");
  FFldDescription->setMaxLength(30);
  FFldTurnLeft = new QCheckBox("links", pg0);
  FFldTurnLeft->setObjectName("FldTurntypes_left");
  FFldTurnRight = new QCheckBox("rechts", pg0);
  FFldTurnRight->setObjectName("FldTurntypes_right");
  FToolDimBmp = new QLabel(pg0);
  FToolDimBmp->setObjectName("ToolDimBmp");
  // Must run before any row is built: the rows read FFields with the index operator, which would
  // insert a null pointer for a missing name. Each field gets its page as parent here, so its row
  // belongs in the grid of that page.
  for (const TToolNumField& d : ToolNumFields())
    FFields[d.Name] = MakeNumField(FPages->widget(d.Page), d.Name, d.Format, d.IsInteger);

  FLbLength = MakeLabel(pg0, "LbLength", " Nennl\xE4nge (L) :");
  FLbDiameter = MakeLabel(pg0, "LbDiameter", LbSawDiameter);
  FLbWearLength = MakeLabel(pg0, "LbWearLength", " Abnutzung (L) :");
  FLbWearDiameter = MakeLabel(pg0, "LbWearDiameter", " Abnutzung (D) :");
  FLbBladeWidth = MakeLabel(pg0, "LbBladeWidth", " Blattkern (B) :");
  FLbBladeUnit = MakeLabel(pg0, "LbBladeUnit", "mm");
  // UpdateLayout rewrites these four captions with each change of layout, so they are kept out of
  // the translation.
  SetNoTranslate(FLbLength);
  SetNoTranslate(FLbDiameter);
  SetNoTranslate(FLbWearLength);
  SetNoTranslate(FLbWearDiameter);
  {
    QGridLayout* g = grids[0];
    int r = 0;
    g->addWidget(MakeLabel(pg0, "LbToolclass", "Werkzeugklasse:"), r, 0);
    g->addWidget(FFldToolclass, r++, 1);
    g->addWidget(MakeLabel(pg0, "LbDescription", "Beschreibung:"), r, 0);
    g->addWidget(FFldDescription, r++, 1, 1, 2);
    auto row = [&](QLabel* L, const char* Field, const char* Unit) {
      g->addWidget(L, r, 0);
      g->addWidget(FFields[Field], r, 1);
      NameNumField(FFields[Field], L);
      if (Unit) g->addWidget(new QLabel(Unit, pg0), r, 2);
      ++r;
    };
    row(FLbLength, "FldLength", "mm");
    row(MakeLabel(pg0, "LbUseLength", " Nutzl\xE4nge :"), "FldUseLength", "mm");
    row(FLbDiameter, "FldDiameter", "mm");
    g->addWidget(FLbBladeWidth, r, 0);
    g->addWidget(FFields["FldBladeWidth"], r, 1);
    NameNumField(FFields["FldBladeWidth"], FLbBladeWidth);
    g->addWidget(FLbBladeUnit, r++, 2);
    row(FLbWearLength, "FldWearLength", "mm");
    row(FLbWearDiameter, "FldWearDiameter", "mm");
    row(MakeLabel(pg0, "LbTooltype", "Werkzeugtyp:"), "FldTooltype", nullptr);
    row(MakeLabel(pg0, "LbToolId", "Werkzeug-Id:"), "FldToolId", nullptr);
    g->addWidget(FFldTurnLeft, r, 0);
    g->addWidget(FFldTurnRight, r++, 1);
    // Placed after the rows because the picture spans all of them and r only now holds their
    // number.
    g->addWidget(FToolDimBmp, 0, 3, r, 1);
  }
  // Page "Anzeige"
  FFldCaption = new QLineEdit(pg1);
  FFldCaption->setObjectName("FldCaption");
  FFldHint = new QLineEdit(pg1);
  FFldHint->setObjectName("FldHint");
  FFldHint->setMaxLength(30);
  // The asterisk marks the initial text as a pattern; UpdateTestGlyph ignores such names.
  FFldGlyph = new QLineEdit("*.bmp", pg1);
  FFldGlyph->setObjectName("FldGlyph");
  FPckGlyph = new QListWidget(pg1);
  FPckGlyph->setObjectName("PckGlyph");
  FTestBtn = new QToolButton(pg1);
  FTestBtn->setObjectName("TestBtn");
  FTestBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The button is a preview that shows the tool's own caption, which must not be translated.
  SetNoTranslate(FTestBtn);
  {
    QGridLayout* g = grids[1];
    g->addWidget(MakeLabel(pg1, "LbCaption", "Beschriftung:"), 0, 0);
    g->addWidget(FFldCaption, 0, 1);
    g->addWidget(MakeLabel(pg1, "LbHint", "Hinweis:"), 1, 0);
    g->addWidget(FFldHint, 1, 1);
    g->addWidget(MakeLabel(pg1, "LbGlyph", "Symbol:"), 2, 0);
    g->addWidget(FFldGlyph, 2, 1);
    g->addWidget(FPckGlyph, 3, 0, 1, 2);
    g->addWidget(FTestBtn, 0, 2, 2, 1);
  }
  // Page "Geometrie"
  QWidget* pg2 = FPages->widget(2);
  FImage2 = new QLabel(pg2);
  FImage2->setObjectName("Image2");
  {
    QGridLayout* g = grids[2];
    auto xyz = [&](int Row, const char* Label, const char* Text, const std::string& Prefix) {
      QLabel* l = MakeLabel(pg2, Label, Text);
      g->addWidget(l, Row, 0);
      for (int a = 0; a < 3; ++a) {
        const std::string axis(1, "XYZ"[a]);
        g->addWidget(FFields[Prefix + axis], Row, a + 1);
        NameNumField(FFields[Prefix + axis], l, axis);
      }
    };
    auto one = [&](int Row, const char* Label, const std::string& Text, const char* Field,
                   int Column) {
      QLabel* l = MakeLabel(pg2, Label, Text);
      g->addWidget(l, Row, 0);
      g->addWidget(FFields[Field], Row, Column);
      NameNumField(FFields[Field], l);
    };
    xyz(0, "LbCorrection", "Korrektur:", "FldCorrection");
    xyz(1, "LbSafety", "Sicherheit:", "FldSafety");
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the "be" of the next letters would count as such.
    one(2, "LbOverlapZ", "Z-\xDC" "berstand (Z+):", "FldOverlapZ", 3);
    one(3, "LbEdges", "Schneiden:", "FldEdges", 1);
    one(4, "LbEdgeAngle", "Schneidenwinkel:", "FldEdgeAngle", 1);
    one(5, "LbEdgeOverlap", "Schneiden\xFC" "berstand:", "FldEdgeOverlap", 1);
    g->addWidget(FImage2, 0, 4, 6, 1);
  }
  // Hidden fields are still filled and read, so correction X and safety Y return to the tool from
  // here. The visibility of correction Y is later set by UpdateLayout.
  FFields["FldCorrectionX"]->hide();
  FFields["FldCorrectionY"]->hide();
  FFields["FldSafetyY"]->hide();
  // Page "Schnittdaten"
  QWidget* pg3 = FPages->widget(3);
  FFldPosExhauster = new QComboBox(pg3);
  FFldPosExhauster->setObjectName("FldPosExhauster");
  FFldPosExhauster->addItems({"<undefined>", "<dynamic>"});
  for (int i = 0; i <= 9; ++i) FFldPosExhauster->addItem(QString("position %1").arg(i));
  {
    QGridLayout* g = grids[3];
    struct TRow {
      const char* Label;
      const char* Text;
      const char* Field;
      const char* Unit;
    };
    // The rows of the page in display order. A null unit leaves the third column empty.
    const TRow rows[] = {
        {"LbSpeed", "Drehzahl:", "FldSpeed", "U/Min"},
        {"LbMinSpeed", "min. Drehzahl:", "FldMinSpeed", "U/Min"},
        {"LbMaxSpeed", "max. Drehzahl:", "FldMaxSpeed", "U/Min"},
        {"LbFeed", "Vorschub:", "FldFeed", "m/Min"},
        {"LbMinFeed", "min. Vorschub:", "FldMinFeed", "m/Min"},
        {"LbMaxFeed", "max. Vorschub:", "FldMaxFeed", "m/Min"},
        {"LbFeedZ", "Vorschub Z:", "FldFeedZ", "m/Min"},
        {"LbCuttingSpeed", "Schnittgeschwindigkeit:", "FldCuttingSpeed", "m/s"},
        {"LbStepZ", "Zustellung:", "FldStepZ", "mm"},
        {"LbEdgeFeed", "Zahnvorschub:", "FldEdgeFeed", "mm/Z"},
        {"LbRoaming", "R\xE4umbreite:", "FldRoaming", "mm"},
        {"LbOemMode0", "Oem mode 0:", "FldOemMode0", nullptr},
        {"LbOemMode1", "Oem mode 1:", "FldOemMode1", nullptr},
        {"LbOemMode2", "Oem mode 2:", "FldOemMode2", nullptr},
        {"LbOemMode3", "Oem mode 3:", "FldOemMode3", nullptr},
    };
    int r = 0;
    for (const TRow& row : rows) {
      QLabel* l = MakeLabel(pg3, row.Label, row.Text);
      g->addWidget(l, r, 0);
      g->addWidget(FFields[row.Field], r, 1);
      NameNumField(FFields[row.Field], l);
      if (row.Unit) g->addWidget(new QLabel(row.Unit, pg3), r, 2);
      ++r;
    }
    g->addWidget(MakeLabel(pg3, "LbPosExhauster", "Absaugung:"), r, 0);
    g->addWidget(FFldPosExhauster, r, 1);
  }

  FBtnTranslate = new QToolButton(this);
  FBtnTranslate->setObjectName("BtnTranslate");
  FBtnTranslate->setText("T");
  FBtnTranslate->setVisible(SystemRec.LangEdit);
  connect(FBtnTranslate, &QToolButton::clicked, this, [this] {
    // FMultLang is created further down, but this runs only on a click, when it exists.
    if (FMultLang->EditTexts(this)) FMultLang->Refresh();
  });
  AddDialogButtons(this, top, "Abbruch", FBtnTranslate);

  // Coupled fields
  connect(FFldToolclass, &QComboBox::currentIndexChanged, this, [this] { FldToolclassChange(); });
  // These two connections keep width and correction Y in step, so the hidden one is up to date
  // when Fields reads it: typing 3 as the width sets the correction to 1.5. textEdited reports
  // typing only, not values set by code, so the two do not trigger each other.
  connect(FFields["FldBladeWidth"], &QLineEdit::textEdited, this, [this] {
    SetNumFieldValue(FFields["FldCorrectionY"], NumFieldValue(FFields["FldBladeWidth"]) / 2);
  });
  connect(FFields["FldCorrectionY"], &QLineEdit::textEdited, this, [this] {
    SetNumFieldValue(FFields["FldBladeWidth"], NumFieldValue(FFields["FldCorrectionY"]) * 2);
  });
  connect(FFldCaption, &QLineEdit::textChanged, this,
          [this](const QString& T) { FTestBtn->setText(T); });
  connect(FFldHint, &QLineEdit::textChanged, this,
          [this](const QString& T) { FTestBtn->setToolTip(T); });
  connect(FFldGlyph, &QLineEdit::textChanged, this, [this] { UpdateTestGlyph(); });
  connect(FPckGlyph, &QListWidget::currentTextChanged, this, [this](const QString& T) {
    // Clearing the list or its selection reports an empty text, which must not wipe the glyph
    // name.
    if (!T.isEmpty()) FFldGlyph->setText(T);
  });

  LoadPicture(FImage2, ToolPictureFile("BmpGeometry"));
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
  UpdateLayout();
}

TToolEdit::~TToolEdit() = default;

// Null for an unknown name; SetFields relies on this to skip values that have no field.
TFormelField* TToolEdit::Field(const std::string& Name) const {
  const auto it = FFields.find(Name);
  return it == FFields.end() ? nullptr : it->second;
}

// Decides between the captions for nominal and clamping length. Without a tool, or for a tool
// without a place, the nominal length is assumed.
bool TToolEdit::NormLengthPlace() const {
  return !FTool || !FTool->Place() || FTool->Place()->UseNormLength;
}

// Loads the tool but does not show the dialog. The pointer is kept and written through in done, so
// the tool must live until the dialog is closed. With null the old field contents stay, and
// accepting stores nothing.
void TToolEdit::Execute(TToolDef* Tool) {
  FTool = Tool;
  if (!Tool) return;
  // The glyph folder, or the program folder when it cannot be listed.
  FPckGlyph->clear();
  QDir dir(QString::fromStdString(ResolvePath(GlyphFolder())));
  if (!dir.exists()) dir = QDir(QString::fromStdString(ResolvePath(ExePath())));
  const QStringList files = dir.entryList({"*.bmp", "*.BMP"}, QDir::Files, QDir::Name);
  FPckGlyph->addItems(files);
  TToolFields f = ToolToFields(*Tool);
  // The stored glyph name is absolute; the field holds it as stored.
  const QString glyphName = NameToQ(ExtractFileName(f.Glyph));
  // Only the file name is compared, without regard to case; the folder of the stored name does not
  // matter for the selection.
  const auto found = FPckGlyph->findItems(glyphName, Qt::MatchFixedString);
  // With its signals on, the selection would copy the bare file name into the glyph field, which
  // should hold the name as stored.
  FPckGlyph->blockSignals(true);
  FPckGlyph->setCurrentItem(found.isEmpty() ? nullptr : found.first());
  FPckGlyph->blockSignals(false);
  // Filled in the drill layout; the class change then fits the layout.
  f.Num["FldLength"] = Tool->GetLength();
  FSawLayout = false;
  UpdateLayout();
  SetFields(f);
  // This caption stays for tools that are not saws, since the call below then returns early; for a
  // saw UpdateLayout replaces it.
  FLbLength->setText(ToQ(" " + TextLookup(NormLengthPlace() ? "norm_length" : "actual_length") +
                         " (L):"));
  // Called directly because SetFields blocks the combo box's signal. It also loads the picture of
  // the class.
  FldToolclassChange();
}

// Does not touch FSawLayout: the caller must see to it that the length in F suits the layout in
// force.
void TToolEdit::SetFields(const TToolFields& F) {
  // A class change reported here would scale the old length and switch the layout before the new
  // length arrives.
  FFldToolclass->blockSignals(true);
  FFldToolclass->setCurrentIndex(F.ToolClass);
  FFldToolclass->blockSignals(false);
  FFldCaption->setText(ToQ(F.Caption));
  FFldHint->setText(ToQ(F.Hint));
  FFldGlyph->setText(NameToQ(F.Glyph));
  FFldDescription->setText(ToQ(F.Description));
  FFldTurnLeft->setChecked(F.TurnLeft);
  FFldTurnRight->setChecked(F.TurnRight);
  FFldPosExhauster->setCurrentIndex(F.PosExhauster);
  for (const auto& [name, value] : F.Num)
    if (TFormelField* fld = Field(name)) SetNumFieldValue(fld, value);
}

// Takes class and layout flag from the current state, so the length and the flag that describes it
// go out together. All numeric fields are read, hidden ones too.
TToolFields TToolEdit::Fields() const {
  TToolFields f;
  f.ToolClass = FFldToolclass->currentIndex();
  f.SawLayout = FSawLayout;
  f.Description = FromQ(FFldDescription->text());
  f.Caption = FromQ(FFldCaption->text());
  f.Hint = FromQ(FFldHint->text());
  f.Glyph = FromQPath(FFldGlyph->text());
  f.TurnLeft = FFldTurnLeft->isChecked();
  f.TurnRight = FFldTurnRight->isChecked();
  f.PosExhauster = FFldPosExhauster->currentIndex();
  for (const auto& [name, fld] : FFields) f.Num[name] = NumFieldValue(fld);
  return f;
}

// Does for the widgets what ApplyToolClass does for the values: it converts the length in the
// field, typed changes included, when the class moves to or from saw.
void TToolEdit::FldToolclassChange() {
  const Integer cls = FFldToolclass->currentIndex();
  // The settings keys count from 1, so class 0 uses "BMP1". Index -1, no selection, loads no
  // picture.
  if (cls >= 0 && cls <= 3) LoadPicture(FToolDimBmp, ToolPictureFile("BMP" + IntToStr(cls + 1)));
  const bool saw = cls == ToolClassSaw;
  // Also stops the second conversion if the method runs twice for the same class.
  if (saw == FSawLayout) return;
  TFormelField* len = FFields["FldLength"];
  SetNumFieldValue(len, saw ? NumFieldValue(len) * 2 : NumFieldValue(len) / 2);
  FSawLayout = saw;
  UpdateLayout();
}

// Sets captions and visibility from FSawLayout and leaves the values alone, so it can be repeated
// at will. For a saw the diameter field holds the cutting width, and the length field the
// diameter.
void TToolEdit::UpdateLayout() {
  if (FSawLayout) {
    FLbLength->setText(ToQ(LbSawDiameter));
    FLbDiameter->setText(ToQ(LbCutWidth));
    FLbWearLength->setText(ToQ(" Abnutzung (D) :"));
    FLbWearDiameter->setText(ToQ(" Abnutzung (S) :"));
  } else {
    FLbLength->setText(ToQ(NormLengthPlace() ? " Nennl\xE4nge (L) :" : " Einspannl\xE4nge (L) :"));
    FLbDiameter->setText(ToQ(LbSawDiameter));
    FLbWearLength->setText(ToQ(" Abnutzung (L) :"));
    FLbWearDiameter->setText(ToQ(" Abnutzung (D) :"));
  }
  // Blade width and correction Y replace each other. The hidden one is passed over by the check
  // behind OK.
  FLbBladeWidth->setVisible(FSawLayout);
  FFields["FldBladeWidth"]->setVisible(FSawLayout);
  FLbBladeUnit->setVisible(FSawLayout);
  FFields["FldCorrectionY"]->setVisible(!FSawLayout);
}

// Runs on each change of the name, so half-typed names are normal: a pattern, a missing file or an
// unreadable picture leaves the last icon in place.
void TToolEdit::UpdateTestGlyph() {
  const std::string name = FromQPath(FFldGlyph->text());
  if (name.find('*') != std::string::npos) return;
  const std::string file = MakeAbsolutePath(name, GlyphFolder());
  if (!FileExists(file)) return;
  QPixmap p(QString::fromStdString(ResolvePath(file)));
  if (!p.isNull()) FTestBtn->setIcon(QIcon(p));
}

void TToolEdit::WriteBack() {
  if (FTool) FieldsToTool(Fields(), *FTool);
}

// Accepting and rejecting both pass through here. The tool is written before the base class
// announces the end, so whoever reacts to that finds the new values. The fields are not checked
// here; the OK button does that before it accepts.
void TToolEdit::done(int Result) {
  if (Result == QDialog::Accepted) WriteBack();
  QDialog::done(Result);
}

}  // namespace kl
