/*
 * Carries machine-wide settings between a machine definition, the global panel record and a dialog
 * with three pages. The values travel through a plain field set: GlbToFields fills it, SetFields
 * shows it, Fields reads the controls back and FieldsToGlb writes the result. A number is tied to
 * its control only by a shared name, which is both a key in the field set and a key in FFields.
 * Edges bypass the field set, as each has its own frame that loads and stores it. EditGlobalParams
 * runs the sequence, and nothing is written back unless the dialog is accepted.
 */
#include "config_editor/Fglbpara.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include "config_editor/EdgeFrame.h"
#include "config_editor/Ftooled.h"
#include "editor/FormelField.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "machine/Cfgtypes.h"
#include "platform/SysUtils.h"

namespace kl {

// Uses find so that reading an absent name gives 0 and adds no entry, which also lets it work on a
// const field set.
Extended TGlbFields::operator[](const std::string& Name) const {
  const auto it = Num.find(Name);
  return it == Num.end() ? 0 : it->second;
}

// Codes the two signs as one number: (+,+) is 0, (-,+) is 1, (+,-) is 2 and (-,-) is 3. Zero
// counts as positive, so EdgeX = -1 with EdgeY = 0 gives 1.
Integer OriginButton(Integer EdgeX, Integer EdgeY) {
  if (EdgeX >= 0) return EdgeY >= 0 ? 0 : 2;
  return EdgeY >= 0 ? 1 : 3;
}

// Turns the number back into signs, so button 2 gives EdgeX = 1 and EdgeY = -1. Only the sign
// survives a round trip through OriginButton: an edge of 0 comes back as 1.
void OriginEdge(Integer Button, Integer& EdgeX, Integer& EdgeY) {
  EdgeX = (Button == 0 || Button == 2) ? 1 : -1;
  EdgeY = (Button == 0 || Button == 1) ? 1 : -1;
}

namespace {

const char* const XYZ[3] = {"X", "Y", "Z"};

// Spreads a vector over three names, so the prefix "FldMinP" fills "FldMinPX", "FldMinPY" and
// "FldMinPZ". GetVektor must build the same names, as a mismatch would silently read as 0.
void PutVektor(std::map<std::string, Extended>& N, const std::string& Prefix, const TVektor& V) {
  N[Prefix + "X"] = V.x;
  N[Prefix + "Y"] = V.y;
  N[Prefix + "Z"] = V.z;
}

TVektor GetVektor(const TGlbFields& F, const std::string& Prefix) {
  return TVektor{F[Prefix + "X"], F[Prefix + "Y"], F[Prefix + "Z"]};
}

}  // namespace

// The names used here must match those in FieldsToGlb and those given to the number controls in
// the constructor. A name without a control is skipped by SetFields, then missing from what Fields
// returns, and so would be written back as 0.
TGlbFields GlbToFields(const TMaschDef& D, const TPanelRec& P) {
  TGlbFields f;
  auto& n = f.Num;
  n["FldDX"] = P.DX;
  n["FldDY"] = P.DY;
  n["FldDZ"] = P.DZ;
  n["FldOfsX"] = P.OfsX;
  n["FldOfsY"] = P.OfsY;
  n["FldOfsZ"] = P.OfsZ;
  n["FldFinX"] = P.FinX;
  n["FldFinY"] = P.FinY;
  n["FldFinZ"] = P.FinZ;
  f.UseFinX = P.UseFinX;
  f.UseFinY = P.UseFinY;
  f.UseFinZ = P.UseFinZ;
  n["FldDefOfsZ"] = P.DefOfsZ;
  f.UseStandardZOffset = P.UseStandardZOffset;
  for (int i = 0; i < 5; ++i) n["FldSafe" + IntToStr(i)] = P.Safe[i];
  n["FldDefEdge"] = P.DefEdge;

  f.BackImage = D.BackImage;
  // Goes one way only: the number is shown, but FieldsToGlb does not take it back.
  n["FldMaxPlace"] = D.MaxPlace();
  PutVektor(n, "FldMinP", D.MinP);
  PutVektor(n, "FldMaxP", D.MaxP);
  n["FldMinC"] = D.MinC;
  n["FldMaxC"] = D.MaxC;
  n["FldOffsetC"] = D.OffsetC;
  n["FldOptMinX"] = D.MinX;
  n["FldOptMinY"] = D.MinY;
  f.AxisX = D.AxisX;
  f.AxisY = D.AxisY;
  f.AxisZ = D.AxisZ;
  f.Origin = OriginButton(D.EdgeX, D.EdgeY);

  n["FldRefEdge"] = D.Grid.RefEdge;
  n["FldGridMinX"] = D.Grid.P1.x;
  n["FldGridMinY"] = D.Grid.P1.y;
  n["FldGridMaxX"] = D.Grid.P2.x;
  n["FldGridMaxY"] = D.Grid.P2.y;
  n["FldDistX"] = D.Grid.DistX;
  n["FldDistY"] = D.Grid.DistY;

  // Fields are numbered from 1 in the definition and in the names, but from 0 in FieldName: k = 1
  // uses "Fld1MinX" and slot 0.
  for (Integer k = 1; k <= 4; ++k) {
    const TFieldDef fd = D.GetField(k);
    const std::string p = "Fld" + IntToStr(k);
    f.FieldName[static_cast<std::size_t>(k - 1)] = fd.Name;
    PutVektor(n, p + "Min", fd.Min);
    PutVektor(n, p + "Max", fd.Max);
  }
  return f;
}

// Expects a complete field set. A name missing from F reads as 0 and overwrites the old value, so
// a partly filled set must not be passed to change just a few values.
void FieldsToGlb(const TGlbFields& F, TMaschDef& D, TPanelRec& P) {
  P.DX = static_cast<Double>(F["FldDX"]);
  P.DY = static_cast<Double>(F["FldDY"]);
  P.DZ = static_cast<Double>(F["FldDZ"]);
  P.OfsX = static_cast<Double>(F["FldOfsX"]);
  P.OfsY = static_cast<Double>(F["FldOfsY"]);
  P.OfsZ = static_cast<Double>(F["FldOfsZ"]);
  P.FinX = static_cast<Double>(F["FldFinX"]);
  P.FinY = static_cast<Double>(F["FldFinY"]);
  P.FinZ = static_cast<Double>(F["FldFinZ"]);
  P.UseFinX = F.UseFinX;
  P.UseFinY = F.UseFinY;
  P.UseFinZ = F.UseFinZ;
  P.DefOfsZ = F["FldDefOfsZ"];
  P.UseStandardZOffset = F.UseStandardZOffset;
  for (int i = 0; i < 5; ++i) P.Safe[i] = static_cast<Double>(F["FldSafe" + IntToStr(i)]);
  P.DefEdge = static_cast<Integer>(F["FldDefEdge"]);

  D.BackImage = F.BackImage;
  D.MinP = GetVektor(F, "FldMinP");
  D.MaxP = GetVektor(F, "FldMaxP");
  D.MinC = F["FldMinC"];
  D.MaxC = F["FldMaxC"];
  D.OffsetC = F["FldOffsetC"];
  D.MinX = F["FldOptMinX"];
  D.MinY = F["FldOptMinY"];
  D.AxisX = F.AxisX;
  D.AxisY = F.AxisY;
  D.AxisZ = F.AxisZ;
  OriginEdge(F.Origin, D.EdgeX, D.EdgeY);

  // Works on a copy of the present grid, so whatever the dialog has no control for keeps its
  // value, and hands the result over in one call to SetGrid.
  TGridDef g = D.Grid;
  g.RefEdge = static_cast<Integer>(F["FldRefEdge"]);
  g.P1.x = F["FldGridMinX"];
  g.P1.y = F["FldGridMinY"];
  g.P2.x = F["FldGridMaxX"];
  g.P2.y = F["FldGridMaxY"];
  g.DistX = F["FldDistX"];
  g.DistY = F["FldDistY"];
  D.SetGrid(g);

  for (Integer k = 1; k <= 4; ++k) {
    // Starts from the stored field for the same reason as the grid, and puts it back with
    // SetField.
    TFieldDef fd = D.GetField(k);
    const std::string p = "Fld" + IntToStr(k);
    // Keeps at most three characters: "ABCD" becomes "ABC", while a shorter or empty name passes
    // unchanged.
    fd.Name = F.FieldName[static_cast<std::size_t>(k - 1)].substr(0, 3);
    fd.Min = GetVektor(F, p + "Min");
    fd.Max = GetVektor(F, p + "Max");
    D.SetField(k, fd);
  }
}

// ---------------------------------------------------------------------------

TGlbParams::TGlbParams(QWidget* Parent) : QDialog(Parent) {
  setObjectName("GlbParams");
  setWindowTitle("global machine parameters");
  auto* top = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  top->addWidget(pages);

  // A numeric field named in messages by Label and Part.
  auto num = [this](QWidget* Parent, const std::string& Name, QWidget* Label,
                    const std::string& Part = {}, bool IsInteger = false) {
    // Name becomes the key in FFields, and Fields and SetFields find the control by it. It must
    // therefore be unique, as a second control with the same name would displace the first from
    // the map.
    TFormelField* f = MakeNumField(Parent, Name, IsInteger ? "0" : "####.###", IsInteger);
    NameNumField(f, Label, Part);
    FFields[Name] = f;
    return f;
  };
  auto label = [](QWidget* Parent, const char* Name, const std::string& Text) {
    auto* l = new QLabel(ToQ(Text), Parent);
    l->setObjectName(Name);
    return l;
  };

  // Page "preferences"
  auto* pref = new QWidget(pages);
  pref->setObjectName("TabPreferences");
  pages->addTab(pref, "preferences");
  auto* prefLayout = new QVBoxLayout(pref);
  {
    auto* box = new QGroupBox(" new panel ", pref);
    box->setObjectName("GrpNewPanel");
    auto* g = new QGridLayout(box);
    // The second string is a prefix completed by the axis letter: "FldOfs" and "Y" make "FldOfsY".
    const char* rows[3][2] = {{"dimension", "FldD"}, {"offset", "FldOfs"}, {"parking", "FldFin"}};
    for (int r = 0; r < 3; ++r) {
      QLabel* l = label(box, (std::string("Lb") + rows[r][1]).c_str(), rows[r][0]);
      g->addWidget(l, r, 0);
      for (int a = 0; a < 3; ++a)
        g->addWidget(num(box, std::string(rows[r][1]) + XYZ[a], l, XYZ[a]), r, a + 1);
    }
    g->addWidget(label(box, "LbUseFin", "use parking"), 3, 0);
    for (int a = 0; a < 3; ++a) {
      FUseFin[a] = new QCheckBox(XYZ[a], box);
      FUseFin[a]->setObjectName(QString("FldUseFin") + XYZ[a]);
      g->addWidget(FUseFin[a], 3, a + 1);
    }
    QLabel* lbDefOfsZ = label(box, "LbDefOfsZ", "standard Z offset");
    g->addWidget(lbDefOfsZ, 4, 0);
    // Column 3 puts the field under the Z column of the rows above.
    g->addWidget(num(box, "FldDefOfsZ", lbDefOfsZ), 4, 3);
    FUseStandardZOffset = new QCheckBox("use standard Z offset", box);
    FUseStandardZOffset->setObjectName("FldUseStandardZOffset");
    g->addWidget(FUseStandardZOffset, 5, 0, 1, 4);
    prefLayout->addWidget(box);
  }
  {
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "be" after \xDC would become part of the character code.
    auto* box = new QGroupBox(ToQ(" \xDC" "berfahrh\xF6he "), pref);
    box->setObjectName("GrpSafe");
    auto* g = new QGridLayout(box);
    const char* texts[5] = {"oben: ", "links:", "vorn:", "rechts:", "hinten:"};
    for (int i = 0; i < 5; ++i) {
      const std::string n = IntToStr(i);
      QLabel* l = label(box, ("LbSafe" + n).c_str(), texts[i]);
      g->addWidget(l, i, 0);
      g->addWidget(num(box, "FldSafe" + n, l), i, 1);
    }
    prefLayout->addWidget(box);
  }
  {
    auto* box = new QGroupBox(" Default ", pref);
    box->setObjectName("GrpDefault");
    auto* g = new QHBoxLayout(box);
    QLabel* l = label(box, "LbDefEdge", "Anschlag");
    g->addWidget(l);
    g->addWidget(num(box, "FldDefEdge", l, {}, true));
    prefLayout->addWidget(box);
  }

  // Page "ranges/fields"
  auto* ranges = new QWidget(pages);
  ranges->setObjectName("TabRanges");
  pages->addTab(ranges, "ranges/fields");
  auto* rg = new QGridLayout(ranges);
  int r = 0;
  FBackImage = new QLineEdit(ranges);
  FBackImage->setObjectName("FldBackImage");
  rg->addWidget(label(ranges, "LbBackImage", "back image:"), r, 0);
  rg->addWidget(FBackImage, r++, 1, 1, 3);
  QLabel* lbMaxPlace = label(ranges, "LbMaxPlace", "max place");
  rg->addWidget(lbMaxPlace, r, 0);
  // The definition counts its places itself.
  num(ranges, "FldMaxPlace", lbMaxPlace, {}, true)->setReadOnly(true);
  // setReadOnly returns nothing, so the control is fetched from FFields again to be placed in the
  // grid.
  rg->addWidget(FFields["FldMaxPlace"], r++, 1);
  for (int a = 0; a < 3; ++a) {
    FAxis[static_cast<std::size_t>(a)] = label(ranges, (std::string("LbAxis") + XYZ[a]).c_str(),
                                               std::string("+") + XYZ[a]);
    // A label has no click signal of its own to use here, so the dialog watches its events and
    // eventFilter turns a double click into a change of sign.
    FAxis[static_cast<std::size_t>(a)]->installEventFilter(this);
    SetNoTranslate(FAxis[static_cast<std::size_t>(a)]);
    rg->addWidget(FAxis[static_cast<std::size_t>(a)], r, a + 1);
  }
  ++r;
  QLabel* lbRangeMin = label(ranges, "LbRangeMin", "range min");
  rg->addWidget(lbRangeMin, r, 0);
  for (int a = 0; a < 3; ++a)
    rg->addWidget(num(ranges, std::string("FldMinP") + XYZ[a], lbRangeMin, XYZ[a]), r, a + 1);
  ++r;
  QLabel* lbRangeMax = label(ranges, "LbRangeMax", "range max");
  rg->addWidget(lbRangeMax, r, 0);
  for (int a = 0; a < 3; ++a)
    rg->addWidget(num(ranges, std::string("FldMaxP") + XYZ[a], lbRangeMax, XYZ[a]), r, a + 1);
  ++r;
  {
    auto* box = new QGroupBox(" C axis ", ranges);
    box->setObjectName("GrpCAxis");
    auto* g = new QGridLayout(box);
    g->addWidget(label(box, "LbMinC", "min"), 0, 0);
    // These fields have short labels that say little alone, so the group box is passed as the
    // label to name them in messages, with "min" as the part.
    g->addWidget(num(box, "FldMinC", box, "min"), 0, 1);
    g->addWidget(label(box, "LbMaxC", "max"), 1, 0);
    g->addWidget(num(box, "FldMaxC", box, "max"), 1, 1);
    g->addWidget(label(box, "LbOffsetC", "offset"), 2, 0);
    g->addWidget(num(box, "FldOffsetC", box, "offset"), 2, 1);
    rg->addWidget(box, r, 0, 1, 2);
  }
  {
    auto* box = new QGroupBox(" optimizing parameters ", ranges);
    box->setObjectName("GrpOptimize");
    auto* g = new QGridLayout(box);
    g->addWidget(label(box, "LbOptMinX", "X"), 0, 0);
    g->addWidget(num(box, "FldOptMinX", box, "X"), 0, 1);
    g->addWidget(label(box, "LbOptMinY", "Y"), 1, 0);
    g->addWidget(num(box, "FldOptMinY", box, "Y"), 1, 1);
    rg->addWidget(box, r, 2, 1, 2);
  }
  ++r;
  {
    auto* box = new QGroupBox(" origin ", ranges);
    box->setObjectName("GrpOrigin");
    auto* g = new QGridLayout(box);
    auto* group = new QButtonGroup(this);
    // Laid out as the corners they stand for: +X to the right, +Y up.
    const int pos[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
    // k is the number OriginButton returns, so SetFields can use it directly as an index. Button
    // 0, with both edges positive, sits at the lower left, and button 3, with both negative, at
    // the upper right.
    for (int k = 0; k < 4; ++k) {
      auto* b = new QRadioButton(box);
      b->setObjectName(QString("FldEdge%1").arg(k));
      group->addButton(b, k);
      FOrigin[static_cast<std::size_t>(k)] = b;
      g->addWidget(b, pos[k][0], pos[k][1]);
    }
    rg->addWidget(box, r, 0, 1, 2);
  }
  {
    auto* box = new QGroupBox(" Raster ", ranges);
    box->setObjectName("GrpGrid");
    auto* g = new QGridLayout(box);
    QLabel* lbRefEdge = label(box, "LbRefEdge", "Referenzanschlag");
    g->addWidget(lbRefEdge, 0, 0);
    g->addWidget(num(box, "FldRefEdge", lbRefEdge, {}, true), 0, 1);
    const char* rows[3][3] = {{"LbGridMin", "Bereich min", "FldGridMin"},
                              {"LbGridMax", "Bereich max", "FldGridMax"},
                              {"LbDist", "Abstand", "FldDist"}};
    for (int i = 0; i < 3; ++i) {
      QLabel* l = label(box, rows[i][0], rows[i][1]);
      g->addWidget(l, i + 1, 0);
      for (int a = 0; a < 2; ++a)
        g->addWidget(num(box, std::string(rows[i][2]) + XYZ[a], l, XYZ[a]), i + 1, a + 1);
    }
    rg->addWidget(box, r, 2, 1, 2);
  }
  ++r;
  {
    auto* box = new QGroupBox(" fields ", ranges);
    box->setObjectName("GrpFields");
    auto* g = new QGridLayout(box);
    // Each field takes one row: the name in column 0, the minimum in columns 1 to 3 and the
    // maximum in columns 4 to 6. For k = 2 and a = 1 this gives "Fld2MinY" in row 1, column 2, and
    // "Fld2MaxY" in column 5.
    for (Integer k = 1; k <= 4; ++k) {
      const std::string p = "Fld" + IntToStr(k);
      auto* name = new QLineEdit(box);
      name->setObjectName(ToQ(p + "Name"));
      FFieldName[static_cast<std::size_t>(k - 1)] = name;
      g->addWidget(name, k - 1, 0);
      const std::string n = IntToStr(k);
      for (int a = 0; a < 3; ++a)
        g->addWidget(num(box, p + "Min" + XYZ[a], box, n + " min " + XYZ[a]), k - 1, a + 1);
      for (int a = 0; a < 3; ++a)
        g->addWidget(num(box, p + "Max" + XYZ[a], box, n + " max " + XYZ[a]), k - 1, a + 4);
    }
    rg->addWidget(box, r, 0, 1, 4);
  }

  // Page "edges"
  auto* edges = new QWidget(pages);
  edges->setObjectName("TabEdges");
  pages->addTab(edges, "edges");
  auto* el = new QVBoxLayout(edges);
  FEdgeBox = new QScrollArea(edges);
  FEdgeBox->setObjectName("EdgeBox");
  FEdgeBox->setWidgetResizable(true);
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // it.
  FEdgeHost = new QWidget;
  FEdgeLayout = new QVBoxLayout(FEdgeHost);
  FEdgeLayout->setSpacing(0);
  // The stretch has to stay the last item so that the frames gather at the top. SetEdgeCount keeps
  // it there by inserting at the frame's index instead of appending.
  FEdgeLayout->addStretch();
  FEdgeBox->setWidget(FEdgeHost);
  el->addWidget(FEdgeBox);

  // Moving to Abort does not validate the field being left.
  FBtnCancel = AddDialogButtons(this, top, "escape");

  // When the field is left, its new value goes to the edge frames at once, so they do not keep the
  // previous default while the dialog is open.
  FFields["FldDefOfsZ"]->OnExit = [this](QWidget*) {
    SetDefaultZOffset(NumFieldValue(FFields["FldDefOfsZ"]));
  };

  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
}

TGlbParams::~TGlbParams() = default;

// Gives null for an unknown name. Indexing FFields directly would insert a null entry instead,
// which Fields would then hand to NumFieldValue.
TFormelField* TGlbParams::Field(const std::string& Name) const {
  const auto it = FFields.find(Name);
  return it == FFields.end() ? nullptr : it->second;
}

// The "Tag" property holds the real value and the text merely shows its sign: Tag = -1 on axis 1
// reads "-Y", and 0 is shown with "+". Axis must be 0 to 2.
void TGlbParams::SetAxis(Integer Axis, Integer Tag) {
  QLabel* l = FAxis[static_cast<std::size_t>(Axis)];
  l->setProperty("Tag", Tag);
  l->setText(QString(Tag < 0 ? "-" : "+") + XYZ[Axis]);
}

// Negates the stored Tag, so SetAxis must have set it before: a property that was never set reads
// as 0.
void TGlbParams::ToggleAxis(Integer Axis) {
  SetAxis(Axis, -FAxis[static_cast<std::size_t>(Axis)]->property("Tag").toInt());
}

// Returning true ends the handling of a double click on an axis label. Other events go on to
// QDialog.
bool TGlbParams::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonDblClick) {
    for (int a = 0; a < 3; ++a)
      if (Watched == FAxis[static_cast<std::size_t>(a)]) {
        ToggleAxis(a);
        return true;
      }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TGlbParams::SetFields(const TGlbFields& F) {
  for (const auto& [name, value] : F.Num)
    if (TFormelField* f = Field(name)) SetNumFieldValue(f, value);
  FUseFin[0]->setChecked(F.UseFinX);
  FUseFin[1]->setChecked(F.UseFinY);
  FUseFin[2]->setChecked(F.UseFinZ);
  FUseStandardZOffset->setChecked(F.UseStandardZOffset);
  FBackImage->setText(NameToQ(F.BackImage));
  for (std::size_t k = 0; k < 4; ++k) FFieldName[k]->setText(ToQ(F.FieldName[k]));
  SetAxis(0, F.AxisX);
  SetAxis(1, F.AxisY);
  SetAxis(2, F.AxisZ);
  // The clamp keeps the index inside the four buttons, so 5 selects button 3 and -1 selects button
  // 0. Checking one button clears the others in its group.
  FOrigin[static_cast<std::size_t>(std::clamp<Integer>(F.Origin, 0, 3))]->setChecked(true);
}

// Reads every registered number control, which gives FieldsToGlb the full set it needs.
TGlbFields TGlbParams::Fields() const {
  TGlbFields f;
  for (const auto& [name, fld] : FFields) f.Num[name] = NumFieldValue(fld);
  f.UseFinX = FUseFin[0]->isChecked();
  f.UseFinY = FUseFin[1]->isChecked();
  f.UseFinZ = FUseFin[2]->isChecked();
  f.UseStandardZOffset = FUseStandardZOffset->isChecked();
  f.BackImage = FromQPath(FBackImage->text());
  for (std::size_t k = 0; k < 4; ++k) f.FieldName[k] = FromQ(FFieldName[k]->text());
  // The direction comes from the Tag, not from the label text.
  f.AxisX = FAxis[0]->property("Tag").toInt();
  f.AxisY = FAxis[1]->property("Tag").toInt();
  f.AxisZ = FAxis[2]->property("Tag").toInt();
  // If no button is checked, Origin keeps the value a new TGlbFields starts with.
  for (int k = 0; k < 4; ++k)
    if (FOrigin[static_cast<std::size_t>(k)]->isChecked()) f.Origin = k;
  return f;
}

// With an unchanged count the frames and their contents stay. Otherwise all of them are rebuilt
// without edge data, so the caller has to load the edges afterwards, as Load does. A negative
// count is treated as 0.
void TGlbParams::SetEdgeCount(Integer N) {
  if (N < 0) N = 0;
  if (N == EdgeCount()) return;
  // Deleting a widget also removes it from its parent and layout. The list must be cleared as
  // well, since it would otherwise keep dangling pointers.
  for (TFrEdge* e : FEdges) delete e;
  FEdges.clear();
  QWidget* prev = nullptr;
  for (Integer i = 0; i < N; ++i) {
    auto* e = new TFrEdge(FEdgeHost);
    e->setObjectName(ToQ("FrEdge" + IntToStr(i + 1)));
    // SetDefaultZOffset reaches only frames that already exist, so a new one gets the remembered
    // value here.
    e->SetDefaultZOffset(FDefaultZOffset);
    FEdgeLayout->insertWidget(i, e);
    // Chains each frame to the one before, so the Tab key follows the order on screen.
    if (prev) QWidget::setTabOrder(prev, e);
    prev = e;
    FEdges.push_back(e);
  }
  // One scroll step moves by the height of one frame, and by at least one pixel.
  if (!FEdges.empty())
    FEdgeBox->verticalScrollBar()->setSingleStep(std::max(1, FEdges.front()->sizeHint().height()));
}

// Remembers the value for frames made later and passes it to the present ones.
void TGlbParams::SetDefaultZOffset(Extended Value) {
  FDefaultZOffset = Value;
  for (TFrEdge* e : FEdges) e->SetDefaultZOffset(Value);
}

// The default offset is set before the edges are loaded, so the frames already know it when their
// data arrives. Frames count from 0 and the definition's edges from 1, so frame 0 shows edge 1.
// PanelRec must be up to date before the call.
void TGlbParams::Load(const TMaschDef& Def) {
  SetFields(GlbToFields(Def, PanelRec));
  SetDefaultZOffset(NumFieldValue(FFields["FldDefOfsZ"]));
  SetEdgeCount(Def.EdgeCount());
  for (Integer i = 0; i < EdgeCount(); ++i) Edge(i)->Load(Def.GetEdge(i + 1));
}

// GlobalStorePanel has to follow FieldsToGlb, which fills PanelRec with the new values. Each frame
// is given the edge as it now stands in Def and returns the one to store, so Def must still have
// the edges that Load found.
void TGlbParams::Store(TMaschDef& Def) {
  FieldsToGlb(Fields(), Def, PanelRec);
  GlobalStorePanel();
  for (Integer i = 0; i < EdgeCount(); ++i)
    Def.SetEdge(i + 1, Edge(i)->Store(Def.GetEdge(i + 1)));
}

// GlobalLoadPanel comes first because Load reads PanelRec. On cancel Def stays untouched and the
// result is false; true means that the values have been stored.
bool EditGlobalParams(TMaschDef& Def) {
  GlobalLoadPanel();
  TGlbParams dlg;
  dlg.Load(Def);
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.Store(Def);
  return true;
}

}  // namespace kl
