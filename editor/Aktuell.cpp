/*
 * Builds a small tool window for the current working values, in several variants taken from one
 * table. Every variant creates all the fields and hides those it does not use, so the getters and
 * setters work in each of them. Z and D are formula values tied to their fields by update objects
 * and evaluated through OnEvaluate; the other values live in the controls themselves. An event
 * filter on the child widgets sends key presses to HandleKey, which moves the focus along the
 * visible fields on Enter and reports Escape.
 */
#include "editor/Aktuell.h"
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "editor/RadioGroup.h"
#include "geometry/Global.h"

namespace kl {

namespace {

// The field that gets the focus when the window is shown. None leaves the choice to the
// constructor, which takes Z if it is shown and D otherwise.
enum class TActive { None, Z, D };

// The rows below are filled by position, so a new member needs its value at the same place in
// every row; a flag put in between would shift the ones after it without an error.
struct TVariant {
  TAktuellKind Kind;
  const char* ClassName;
  const char* FormName;
  const char* ZLabel;
  const char* DLabel;
  bool ShowZ, ShowD, ShowF, ShowT, ShowK, ShowRef, ShowRefZ, ShowCycle;
  Integer ZMaxLength;  // 0: the field's default
  TActive Active;
};

// The five variants and the base window: what each shows and how it names it.
const TVariant Variants[] = {
    {TAktuellKind::Aktuell, "TAktuell", "Aktuell", "Z:", "Durchm.:",
     true, true, true, true, true, true, true, false, 0, TActive::None},
    {TAktuellKind::Start, "TAktuellStart", "AktuellStart", "Z:", "Durchm.:",
     true, true, true, true, true, true, true, false, 0, TActive::Z},
    {TAktuellKind::Abstand, "TAktuellAbstand", "AktuellAbstand", "Z:", "Abstand:",
     false, true, false, false, false, false, false, false, 0, TActive::D},
    {TAktuellKind::Radius, "TAktuellRadius", "AktuellRadius", "Z:", "Radius:",
     true, true, true, true, true, true, true, false, 0, TActive::None},
    {TAktuellKind::KonEl, "TAktuellKonEl", "AktuellKonEl", "Z:", "Durchm.:",
     true, false, true, false, false, true, true, false, 0, TActive::Z},
    {TAktuellKind::Bohrung, "TAktuellBohrung", "AktuellBohrung", "Tiefe:", "Durchm.:",
     true, true, true, true, false, true, false, true, 7, TActive::Z},
};

// A kind without a row gets the first one, so the base window has to stay at the top of the table.
const TVariant& VariantOf(TAktuellKind Kind) {
  for (const TVariant& v : Variants)
    if (v.Kind == Kind) return v;
  return Variants[0];
}

// Parent owns the field and deletes it. The spin box clips values outside its range, so a setter
// cannot store a larger number.
QSpinBox* LongIntField(QWidget* Parent, const char* Name) {
  auto* f = new QSpinBox(Parent);
  f->setObjectName(Name);
  f->setRange(-999999999, 999999999);  // ten characters with the sign
  f->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return f;
}

}  // namespace

std::string AktuellClassName(TAktuellKind Kind) { return VariantOf(Kind).ClassName; }
std::string AktuellFormName(TAktuellKind Kind) { return VariantOf(Kind).FormName; }

TAktuell::TAktuell(TAktuellKind Kind, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      FKind(Kind),
      FZ(std::make_unique<TExpDouble>()),
      FD(std::make_unique<TExpDouble>()) {
  const TVariant& v = VariantOf(Kind);
  setObjectName(v.FormName);
  setWindowTitle("Aktuell");

  auto* grid = new QGridLayout(this);
  int row = 0;
  // Adds label, field and optional unit as one grid row. A hidden row still takes its row number,
  // which keeps the order the same in all variants. The hidden state set here is also what
  // TabChain looks at.
  auto addRow = [&](const char* LabelName, const char* Caption, QWidget* Field, QWidget* Unit,
                    bool Visible) {
    auto* label = new QLabel(Caption, this);
    label->setObjectName(LabelName);
    label->setBuddy(Field);
    grid->addWidget(label, row, 0);
    grid->addWidget(Field, row, 1);
    if (Unit) grid->addWidget(Unit, row, 2);
    label->setVisible(Visible);
    Field->setVisible(Visible);
    if (Unit) Unit->setVisible(Visible);
    ++row;
  };

  FFldAktZ = new TFormelLengField(this);
  FFldAktZ->setObjectName("FldAktZ");
  auto* unitZ = new TAttachedLabel("mm", this);
  unitZ->setObjectName("LblUnitZ");
  if (v.ZMaxLength > 0) FFldAktZ->setMaxLength(v.ZMaxLength);
  addRow("LblAktZ", v.ZLabel, FFldAktZ, unitZ, v.ShowZ);
  FFldAktZ->SetAttachedLabel(unitZ);

  FFldAktD = new TFormelLengField(this);
  FFldAktD->setObjectName("FldAktD");
  auto* unitD = new TAttachedLabel("mm", this);
  unitD->setObjectName("LblUnitD");
  addRow("LblAktD", v.DLabel, FFldAktD, unitD, v.ShowD);
  FFldAktD->SetAttachedLabel(unitD);

  FFldAktF = LongIntField(this, "FldAktF");
  addRow("LblAktF", "Vorschub:", FFldAktF, nullptr, v.ShowF);
  FFldAktT = LongIntField(this, "FldAktT");
  addRow("LblAktT", "Typ:", FFldAktT, nullptr, v.ShowT);
  FFldCycle = LongIntField(this, "FldCycle");
  addRow("LblCycle", "Zyklus:", FFldCycle, nullptr, v.ShowCycle);

  FFldAktK = new TRadioGroup(" Korrektur ", this);
  FFldAktK->setObjectName("FldAktK");
  // The index is the value of Korrektur: 0 keine, 1 links, 2 rechts.
  FFldAktK->SetItems({"keine", "links", "rechts"});
  FFldAktK->setVisible(v.ShowK);
  grid->addWidget(FFldAktK, row++, 0, 1, 3);

  // Created without a parent, because addLayout hands it over to the grid.
  auto* pads = new QHBoxLayout;
  FFldAktRef = new TRegionPanel(this);
  FFldAktRef->setObjectName("FldAktRef");
  FFldAktRef->setFixedSize(73, 73);
  FFldAktRef->setVisible(v.ShowRef);
  FFldAktRefZ = new TRefZPanel(this);
  FFldAktRefZ->setObjectName("FldAktRefZ");
  FFldAktRefZ->setFixedSize(24, 73);
  FFldAktRefZ->setVisible(v.ShowRefZ);
  pads->addWidget(FFldAktRef);
  pads->addWidget(FFldAktRefZ);
  pads->addStretch();
  grid->addLayout(pads, row++, 0, 1, 3);

  // The casts give both branches the common type QWidget*, which the conditional needs.
  FActiveControl = v.Active == TActive::Z ? static_cast<QWidget*>(FFldAktZ)
                   : v.Active == TActive::D ? static_cast<QWidget*>(FFldAktD)
                                            : (v.ShowZ ? static_cast<QWidget*>(FFldAktZ) : FFldAktD);

  // Both values evaluate through the window's hook.
  FZ->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  // The lambda calls the window at each evaluation, so OnEvaluate may be set or changed after
  // construction.
  FD->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  FZ->SetValue(0);
  FD->SetValue(10);
  FZUpdate = NewUpdate<TExpLengUpdate>(FZ.get(), static_cast<TFormelField*>(FFldAktZ));
  FDUpdate = NewUpdate<TExpLengUpdate>(FD.get(), static_cast<TFormelField*>(FFldAktD));
  FUpdates.Add(FZUpdate);
  FUpdates.Add(FDUpdate);
  SetFeed(100);
  SetToolType(0);
  SetKorrektur(0);
  SetCycle(1);
  SetRegionX(0);
  SetRegionY(0);
  SetRefZ(0);

  // Key preview: the window sees Enter and Escape before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  FMultLang = std::make_unique<TMultLang>(this);
  // Only the variants name the base form as inherited; the base window has none to inherit from.
  if (Kind != TAktuellKind::Aktuell) FMultLang->SetInheritedForms({"Aktuell"});
  FMultLang->SetLanguage(SystemRec.Language);
}

TAktuell::~TAktuell() {
  // The values go first; their bindings restore the fields that still exist.
  FZ.reset();
  // Qt deletes the child widgets in the QWidget destructor, after this body, so the fields of both
  // values are still alive here. Left to the order of the members, this sequence would depend on
  // their declarations.
  FD.reset();
}

// Without a hook the text comes back unchanged.
std::string TAktuell::Evaluate(const std::string& Text) {
  return OnEvaluate ? OnEvaluate(Text) : Text;
}

// These pairs keep no copy: the control holds the value, also while it is hidden. A cycle set in a
// variant without that field can therefore be read back.
Integer TAktuell::GetFeed() const { return FFldAktF->value(); }
void TAktuell::SetFeed(Integer V) { FFldAktF->setValue(V); }
Integer TAktuell::GetToolType() const { return FFldAktT->value(); }
void TAktuell::SetToolType(Integer V) { FFldAktT->setValue(V); }
Integer TAktuell::GetKorrektur() const { return FFldAktK->ItemIndex(); }
void TAktuell::SetKorrektur(Integer V) { FFldAktK->SetItemIndex(V); }
Integer TAktuell::GetRegionX() const { return FFldAktRef->RegionX(); }
void TAktuell::SetRegionX(Integer V) { FFldAktRef->SetRegionX(V); }
Integer TAktuell::GetRegionY() const { return FFldAktRef->RegionY(); }
void TAktuell::SetRegionY(Integer V) { FFldAktRef->SetRegionY(V); }
Integer TAktuell::GetRefZ() const { return FFldAktRefZ->RefZ(); }
void TAktuell::SetRefZ(Integer V) { FFldAktRefZ->SetRefZ(V); }
Integer TAktuell::GetCycle() const { return FFldCycle->value(); }
void TAktuell::SetCycle(Integer V) { FFldCycle->setValue(V); }

// Lists the usable fields in the order Enter follows. isHidden is asked instead of isVisible,
// because isVisible is false for all children until the window itself is shown. For Abstand the
// chain is the D field alone; for Bohrung it is Z, D, F, T, cycle and the reference pad.
std::vector<QWidget*> TAktuell::TabChain() const {
  std::vector<QWidget*> chain;
  for (QWidget* w : {static_cast<QWidget*>(FFldAktZ), static_cast<QWidget*>(FFldAktD),
                     static_cast<QWidget*>(FFldAktF), static_cast<QWidget*>(FFldAktT),
                     static_cast<QWidget*>(FFldCycle), static_cast<QWidget*>(FFldAktK),
                     static_cast<QWidget*>(FFldAktRef), static_cast<QWidget*>(FFldAktRefZ)})
    if (!w->isHidden() && w->isEnabled()) chain.push_back(w);
  return chain;
}

// Returns true when the key is used up and must not reach the control. Escape is used up even
// without a handler.
bool TAktuell::HandleKey(QWidget* Control, Integer Key) {
  if (Key == Qt::Key_Escape) {
    if (OnEscape) OnEscape(this, Key);
    return true;
  }
  // Qt reports the main key as Return and the one on the number pad as Enter.
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return false;
  // The control of the chain that holds Control (a radio button is inside
  // its group).
  const std::vector<QWidget*> chain = TabChain();
  auto it = std::find_if(chain.begin(), chain.end(),
                         [Control](QWidget* w) { return w == Control || w->isAncestorOf(Control); });
  // Enter on a widget outside the chain is swallowed without moving the focus.
  if (it == chain.end()) return true;
  // Null for spin boxes, the radio group and the pads, which then skip the formula steps below.
  auto* field = dynamic_cast<TFormelField*>(*it);
  // In Abstand the D field is first and last at once, so Enter stores its text here and the focus
  // stays.
  if (std::next(it) == chain.end()) {
    // The last control keeps the focus; a formula there is stored at once.
    if (field == FFldAktZ && FZUpdate) FZUpdate->SetText(FFldAktZ->Text());
    if (field == FFldAktD && FDUpdate) FDUpdate->SetText(FFldAktD->Text());
    return true;
  }
  // A field that refuses to be left keeps the focus, and the key still counts as used.
  if (field && !field->LeaveField()) return true;
  (*std::next(it))->setFocus(Qt::TabFocusReason);
  return true;
}

// Runs before the watched widget gets the event; returning true stops it there. Only children
// present at the end of the constructor are watched, so a widget added later needs its own
// installEventFilter.
bool TAktuell::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (auto* w = qobject_cast<QWidget*>(Watched); w && HandleKey(w, key->key())) return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// Runs at every show, so a window that was hidden and opened again starts at the same field.
void TAktuell::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FActiveControl) FActiveControl->setFocus(Qt::OtherFocusReason);
}

}  // namespace kl
