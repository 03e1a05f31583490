/*
 * Works the item forms as a user would and checks both directions: what is typed or clicked must
 * reach the item's parameters, and a change made to the item, by undo or by code, must show in the
 * form. The fixture registers item classes and forms, makes one item under a fake document's root
 * and shows its form inside a box. Controls are then found by object name or through the form's
 * members. Only one form and one item are held at a time, and the form has to go before the item
 * it edits.
 */
#include "editor/ItemForms.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include "../support/TestFiles.h"
#include "EditorTest.h"
#include "editor/MultLang.h"
#include "editor/BaseForm.h"
#include "editor/ContourForms.h"
#include "editor/CupForms.h"
#include "editor/HoleForms.h"
#include "editor/ItemFormRules.h"
#include "editor/PocketForms.h"
#include "editor/QtStrings.h"
#include "editor/RadioGroup.h"
#include "editor/TextForm.h"
#include "geometry/Global.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypeCnt2.h"
#include "items/TypeDIN.h"
#include "items/TypePock.h"
#include "items/TypeSaug.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"

using namespace kl;
using namespace kl::test;

namespace {

// A drilling that records the turns asked of it.
class TRecordingHole : public TItemBohrung {
public:
  using TItemBohrung::TItemBohrung;
  void TurnAround(Integer Code) override {
    // Recorded on top of the real turn, so the drilling still changes sides and the form has
    // something to follow.
    Codes.push_back(Code);
    TItemBohrung::TurnAround(Code);
  }
  std::vector<Integer> Codes;
};

using TMake = std::function<std::unique_ptr<TItemBase>(TBaseObject*)>;

// Returns a recipe and not an item, so one recipe can serve many table rows, each with a fresh
// item. Prepare runs before the form exists; that matters where the item's state decides which
// form opens or how it first looks.
template <class T>
TMake Make(std::function<void(T&)> Prepare = nullptr) {
  return [Prepare](TBaseObject* Owner) -> std::unique_ptr<TItemBase> {
    auto item = NewItem<T>(Owner);
    if (Prepare) Prepare(*item);
    return item;
  };
}

template <class T>
T& As(TItemBase* Item) {
  // The cast result is not tested, so the caller must know that the item is a T.
  return *dynamic_cast<T*>(Item);
}

struct ItemFormsFixture : QtFixture {
  FakeDoc Doc;
  QWidget Box;
  std::unique_ptr<TItemBase> Item;
  // Turns null by itself if the form is deleted from elsewhere, which keeps Close from deleting it
  // twice.
  QPointer<TBaseForm> Form;

  // The item registry has to exist before the classes can be entered, and the form registry has to
  // be initialised before RegisterItemForms fills it. Each test starts with both filled.
  ItemFormsFixture() {
    ItemRegistry = std::make_unique<TItemRegistry>();
    RegisterTypeBohrClasses(*ItemRegistry);
    RegisterTypeCnt0Classes(*ItemRegistry);
    RegisterTypeCnt1Classes(*ItemRegistry);
    RegisterTypeCnt2Classes(*ItemRegistry);
    RegisterTypeDINClasses(*ItemRegistry);
    RegisterTypePockClasses(*ItemRegistry);
    RegisterTypeSaugClasses(*ItemRegistry);
    RegisterTypeTextClasses(*ItemRegistry);
    RegisterTypeitemClasses(*ItemRegistry);
    InitItemFormRegistry();
    RegisterItemForms();
    Box.resize(420, 600);
  }
  ~ItemFormsFixture() override {
    // The form refers to the item and so goes first, then the item, and the registries last.
    Close();
    Item.reset();
    DoneItemFormRegistry();
    ItemRegistry.reset();
  }
  void Close() {
    // Deleting a null pointer does nothing, so Close may be called without a form or twice in a
    // row.
    delete Form.data();
    Form = nullptr;
  }
  // Shows the form of the item made by M.
  TBaseForm* Show(const TMake& M) {
    // The assignment to Item below frees the previous item, so the form bound to it must be gone
    // by then.
    Close();
    Item = M(&Doc.Root);
    Integer w = 0, h = 0;
    TBaseForm* f = nullptr;
    // When the call throws, Form stays null from Close while Item already holds the new item; the
    // destructor copes with that state. The sizes handed back in w and h are not used.
    EXPECT_TRUE(ShowItemForm(Item.get(), &Box, w, h, &f));
    Form = f;
    return f;
  }
  template <class T = TFormelField>
  T* Find(const char* Name) {
    // Controls are looked up below Box, where the form's container is embedded. A missing name is
    // recorded as a failure and null is returned, so a caller that cannot go on with null has to
    // check for it.
    T* w = Box.findChild<T*>(Name);
    EXPECT_NE(w, nullptr) << Name;
    return w;
  }
  template <class F>
  F* FormAs() {
    auto* f = dynamic_cast<F*>(Form.data());
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Types Text into the field and leaves it.
  static void Type(TFormelField* Field, const std::string& Text) {
    Field->setText(ToQ(Text));
    // Marks the text as a user's edit; LeaveField then carries it to the parameter. A refused text
    // ends this helper only, not the test that called it, because the assertion returns from the
    // function it stands in.
    Field->SetModified(true);
    ASSERT_TRUE(Field->LeaveField()) << Field->LastError();
  }
};

using TParam = std::function<TExpBase*(TItemBase*)>;

// The value of a parameter as text.
std::string ValueText(TExpBase* E) {
  if (auto* s = dynamic_cast<TExpString*>(E)) return s->Value();
  if (auto* d = dynamic_cast<TExpDouble*>(E)) return FloatToStr(d->Value());
  if (auto* i = dynamic_cast<TExpInteger*>(E)) return std::to_string(i->Value());
  if (auto* x = dynamic_cast<TExpExtended*>(E)) return FloatToStr(x->Value());
  // Reached for a parameter class not listed above and also for null, since a dynamic cast of null
  // gives null. No row expects "?", so the table test reports it.
  return "?";
}

struct FieldCase {
  const char* Form;
  TMake Make;
  const char* Field;
  // A function and not a pointer, because the item does not exist when the table is built and its
  // parameter has to be fetched anew for each check.
  TParam Param;
  const char* Typed;
  const char* Expected;  // the parameter's value afterwards
};

TItemLochreihe& Row(TItemBase* I) { return As<TItemLochreihe>(I); }

// One row per field, each shown with a new item, so rows do not influence each other. When adding
// a row, type a value that differs from the one a fresh item has: the test demands that undo
// leaves something other than the expected value. A form that is new to the table also raises the
// count of 19 checked by the test.
std::vector<FieldCase> FieldCases() {
  auto hole = Make<TItemBohrung>();
  // One class has two forms, and the side picks between them: side 1 opens the horizontal one,
  // while an untouched row opens the vertical one.
  auto rowH = Make<TItemLochreihe>([](TItemLochreihe& r) { r.SetSide(1); });
  auto rowV = Make<TItemLochreihe>();
  auto line = Make<TItemLine>();
  auto path = Make<TItemKontur>();
  // The chord from (100, 100) to (200, 100) is 100 long, so a radius of 60 is above the half chord
  // of 50 and an arc through both points exists.
  auto arc = Make<TItemArc>([](TItemArc& a) {
    a.SetData0({100, 100, 0}, {200, 100, 0}, 60, false, true);
  });
  auto text = Make<TItemText>();
  auto rt = Make<TItemRT>();
  auto kt = Make<TItemKT>();
  auto nut = Make<TItemNut>([](TItemNut& n) { n.Slope()->SetValue(5); });
  auto cornice = Make<TItemCornice>();
  auto group = Make<TItemGruppe>();
  auto din = Make<TItemDIN>();
  auto cupR = Make<TItemSaugerRechteck>();
  auto cupK = Make<TItemSaugerKreis>();
  auto ellipse = Make<TItemEllipse>();
  auto carrier = Make<TItemSaugerTraeger>();
  auto cupT = Make<TItemSaugerKontur>();
  auto traverse = Make<TItemTraverse>();
  // Relies on the arc holding definition type 0, as the recipe above sets it; for another type the
  // cast gives null.
  auto arc0 = [](TItemBase* I) { return dynamic_cast<TArcDef0*>(As<TItemArc>(I).ArcDef()); };
  return {
      {"HoleVertical", hole, "FldP0X", [](TItemBase* I) { return As<TItemBohrung>(I).Pos()->PosX(); }, "12.5", "12.5"},
      {"HoleVertical", hole, "FldP0Z", [](TItemBase* I) { return As<TItemBohrung>(I).Pos()->PosZ(); }, "3", "3"},
      {"HoleVertical", hole, "FldDepth", [](TItemBase* I) { return As<TItemBohrung>(I).Depth(); }, "14", "14"},
      {"HoleVertical", hole, "FldDiameter", [](TItemBase* I) { return As<TItemBohrung>(I).Diameter(); }, "8", "8"},
      {"HoleVertical", hole, "FldTooltype", [](TItemBase* I) { return As<TItemBohrung>(I).Tooltype(); }, "4", "4"},
      {"HoleVertical", hole, "FldFeed", [](TItemBase* I) { return As<TItemBohrung>(I).Feed(); }, "80", "80"},
      {"HoleVertical", hole, "FldCycle", [](TItemBase* I) { return As<TItemBohrung>(I).Cycle(); }, "2", "2"},
      {"RowHorizontal", rowH, "FldCount", [](TItemBase* I) { return Row(I).Count(); }, "7", "7"},
      {"RowHorizontal", rowH, "FldMargin", [](TItemBase* I) { return Row(I).Margin(); }, "40", "40"},
      {"RowHorizontal", rowH, "FldGrid", [](TItemBase* I) { return Row(I).Grid(); }, "32", "32"},
      {"RowHorizontal", rowH, "FldZ", [](TItemBase* I) { return Row(I).Pos()->PosZ(); }, "9.5", "9.5"},
      {"RowHorizontal", rowH, "FldStart", [](TItemBase* I) { return Row(I).Start(); }, "64", "64"},
      {"RowHorizontal", rowH, "FldDepth", [](TItemBase* I) { return Row(I).Depth(); }, "11", "11"},
      {"RowVertical", rowV, "FldA1", [](TItemBase* I) { return Row(I).PosA(1); }, "37", "37"},
      {"RowVertical", rowV, "FldA3", [](TItemBase* I) { return Row(I).PosA(3); }, "21", "21"},
      {"RowVertical", rowV, "FldStart", [](TItemBase* I) { return Row(I).Start(); }, "50", "50"},
      {"RowVertical", rowV, "FldCycle", [](TItemBase* I) { return Row(I).Cycle(); }, "3", "3"},
      {"ContourLine", line, "FldP0X", [](TItemBase* I) { return As<TItemLine>(I).P0()->PosX(); }, "10", "10"},
      {"ContourLine", line, "FldP1Y", [](TItemBase* I) { return As<TItemLine>(I).P1()->PosY(); }, "20", "20"},
      {"ContourLine", line, "FldFeed", [](TItemBase* I) { return As<TItemLine>(I).Feed(); }, "60", "60"},
      {"ContourStart", path, "FldP0Z", [](TItemBase* I) { return As<TItemKontur>(I).StartRef()->PosZ(); }, "5", "5"},
      {"ContourStart", path, "FldDiameter", [](TItemBase* I) { return As<TItemKontur>(I).Diameter(); }, "16", "16"},
      {"ContourStart", path, "FldTooltype", [](TItemBase* I) { return As<TItemKontur>(I).Tooltype(); }, "12", "12"},
      {"ContourStart", path, "FldFeed", [](TItemBase* I) { return As<TItemKontur>(I).Feed(); }, "70", "70"},
      {"ContourStart", path, "FldAttachDistance", [](TItemBase* I) { return As<TItemKontur>(I).Anfahr()->Distance(); }, "15", "15"},
      {"ContourStart", path, "FldLeaveDistance", [](TItemBase* I) { return As<TItemKontur>(I).Abfahr()->Distance(); }, "25", "25"},
      {"ContourStart", path, "FldDeltaDepth", [](TItemBase* I) { return As<TItemKontur>(I).DeltaDepth(); }, "2.5", "2.5"},
      {"ContourStart", path, "FldDeltaCount", [](TItemBase* I) { return As<TItemKontur>(I).DeltaCount(); }, "3", "3"},
      {"ContourStart", path, "FldR0X", [](TItemBase* I) { return As<TItemKontur>(I).Ref0()->PosX(); }, "1", "1"},
      {"ContourStart", path, "FldR1Y", [](TItemBase* I) { return As<TItemKontur>(I).Ref1()->PosY(); }, "2", "2"},
      {"ContourStart", path, "FldRotX", [](TItemBase* I) { return As<TItemKontur>(I).RotPunkt()->PosX(); }, "33", "33"},
      {"ContourStart", path, "FldRotAngle", [](TItemBase* I) { return As<TItemKontur>(I).RotGrad(); }, "45", "45"},
      {"ContourArc", arc, "FieldDepth", [](TItemBase* I) { return As<TItemArc>(I).ArcDef()->Tiefe1(); }, "6", "6"},
      {"ContourArc", arc, "FieldTurns", [](TItemBase* I) { return As<TItemArc>(I).ArcDef()->Turns(); }, "2", "2"},
      {"ContourArc", arc, "FldFeed", [](TItemBase* I) { return As<TItemArc>(I).Feed(); }, "90", "90"},
      {"ContourArc", arc, "FieldStartPosX", [=](TItemBase* I) { return arc0(I)->PStart()->PosX(); }, "110", "110"},
      {"ContourArc", arc, "FieldEndPosY", [=](TItemBase* I) { return arc0(I)->PEnd()->PosY(); }, "120", "120"},
      {"ContourArc", arc, "FieldRadius", [=](TItemBase* I) { return arc0(I)->Radius(); }, "75", "75"},
      {"TextString", text, "FldP0Y", [](TItemBase* I) { return As<TItemText>(I).GetRef()->PosY(); }, "40", "40"},
      {"TextString", text, "FldTooldiam", [](TItemBase* I) { return As<TItemText>(I).Diameter(); }, "3", "3"},
      {"TextString", text, "FldTooltype", [](TItemBase* I) { return As<TItemText>(I).Tooltype(); }, "5", "5"},
      {"TextString", text, "FldHeight", [](TItemBase* I) { return As<TItemText>(I).Height(); }, "30", "30"},
      {"TextString", text, "FldAngle", [](TItemBase* I) { return As<TItemText>(I).Angle(); }, "90", "90"},
      {"TextString", text, "FldText", [](TItemBase* I) { return As<TItemText>(I).Text(); }, "Hobel", "Hobel"},
      {"PocketRect", rt, "FldP0X", [](TItemBase* I) { return As<TItemRT>(I).P0()->PosX(); }, "150", "150"},
      {"PocketRect", rt, "FldTooltype", [](TItemBase* I) { return As<TItemRT>(I).Tooltype(); }, "2", "2"},
      {"PocketRect", rt, "FldTooldiam", [](TItemBase* I) { return As<TItemRT>(I).ToolDiam(); }, "12", "12"},
      {"PocketRect", rt, "FldDepth", [](TItemBase* I) { return As<TItemRT>(I).Depth(); }, "7", "7"},
      {"PocketRect", rt, "FldDeltaDepth", [](TItemBase* I) { return As<TItemRT>(I).DeltaDepth(); }, "1.5", "1.5"},
      {"PocketRect", rt, "FldDeltaCount", [](TItemBase* I) { return As<TItemRT>(I).DeltaCount(); }, "4", "4"},
      {"PocketRect", rt, "FldWidth", [](TItemBase* I) { return As<TItemRT>(I).Width(); }, "80", "80"},
      {"PocketRect", rt, "FldHeight", [](TItemBase* I) { return As<TItemRT>(I).Height(); }, "60", "60"},
      {"PocketRect", rt, "FldRadius", [](TItemBase* I) { return As<TItemRT>(I).Radius(); }, "10", "10"},
      {"PocketRect", rt, "FldAngle", [](TItemBase* I) { return As<TItemRT>(I).Angle(); }, "15", "15"},
      {"PocketCir", kt, "FldDiameter", [](TItemBase* I) { return As<TItemKT>(I).Diameter(); }, "55", "55"},
      {"PocketCir", kt, "FldFeed", [](TItemBase* I) { return As<TItemKT>(I).Feed(); }, "50", "50"},
      {"Groove", nut, "FldP1X", [](TItemBase* I) { return As<TItemNut>(I).P1()->PosX(); }, "300", "300"},
      {"Groove", nut, "FieldWidth", [](TItemBase* I) { return As<TItemNut>(I).Width(); }, "4", "4"},
      {"Groove", nut, "FldTooltype", [](TItemBase* I) { return As<TItemNut>(I).Tooltype(); }, "7", "7"},
      {"Groove", nut, "FldFeed", [](TItemBase* I) { return As<TItemNut>(I).Feed(); }, "40", "40"},
      {"Groove", nut, "FldSlope", [](TItemBase* I) { return As<TItemNut>(I).Slope(); }, "20", "20"},
      {"CorniceArc", cornice, "FldHeight", [](TItemBase* I) { return As<TItemCornice>(I).Height(); }, "35", "35"},
      {"CorniceArc", cornice, "FldRatio1", [](TItemBase* I) { return As<TItemCornice>(I).Ratio1(); }, "0.25", "0.25"},
      {"CorniceArc", cornice, "FldRatio2", [](TItemBase* I) { return As<TItemCornice>(I).Ratio2(); }, "0.75", "0.75"},
      {"Group", group, "FldP0X", [](TItemBase* I) { return As<TItemGruppe>(I).Ref0()->PosX(); }, "11", "11"},
      {"Group", group, "FldP1Z", [](TItemBase* I) { return As<TItemGruppe>(I).Ref1()->PosZ(); }, "19", "19"},
      {"Group", group, "FldRotY", [](TItemBase* I) { return As<TItemGruppe>(I).RotPunkt()->PosY(); }, "44", "44"},
      {"Group", group, "FldRotAngle", [](TItemBase* I) { return As<TItemGruppe>(I).RotGrad(); }, "30", "30"},
      {"DINcode", din, "FldP0X", [](TItemBase* I) { return I->GetPStart()->PosX(); }, "17", "17"},
      {"SaugerRechteck", cupR, "FldP0X", [](TItemBase* I) { return I->GetPosition()->PosX(); }, "250", "250"},
      {"SaugerRechteck", cupR, "FldBreite", [](TItemBase* I) { return As<TItemSaugerRechteck>(I).Breite(); }, "120", "120"},
      {"SaugerRechteck", cupR, "FldHoehe", [](TItemBase* I) { return As<TItemSaugerRechteck>(I).Hoehe(); }, "50", "50"},
      {"SaugerRechteck", cupR, "FldDrehung", [](TItemBase* I) { return As<TItemSaugerRechteck>(I).Drehung(); }, "90", "90"},
      {"SaugerRechteck", cupR, "FldCollisionDistance", [](TItemBase* I) { return As<TItemSaugerRechteck>(I).CollisionDistance(); }, "8", "8"},
      {"SaugerKreis", cupK, "FldDiameter", [](TItemBase* I) { return As<TItemSaugerKreis>(I).Diameter(); }, "95", "95"},
      {"SaugerKreis", cupK, "FldCollisionDistance", [](TItemBase* I) { return As<TItemSaugerKreis>(I).CollisionDistance(); }, "6", "6"},
      {"ContourEllipse", ellipse, "FldP0X", [](TItemBase* I) { return As<TItemEllipse>(I).PCenter()->PosX(); }, "200", "200"},
      {"ContourEllipse", ellipse, "FldRadius1", [](TItemBase* I) { return As<TItemEllipse>(I).Radius1(); }, "80", "80"},
      {"ContourEllipse", ellipse, "FldRadius2", [](TItemBase* I) { return As<TItemEllipse>(I).Radius2(); }, "40", "40"},
      {"ContourEllipse", ellipse, "FldDrehung", [](TItemBase* I) { return As<TItemEllipse>(I).Drehung(); }, "10", "10"},
      {"ContourEllipse", ellipse, "FldFeed", [](TItemBase* I) { return As<TItemEllipse>(I).Feed(); }, "75", "75"},
      {"SaugerTraeger", carrier, "FldP0X", [](TItemBase* I) { return I->GetPosition()->PosX(); }, "400", "400"},
      {"SaugerTraeger", carrier, "FldWidth", [](TItemBase* I) { return As<TItemSaugerTraeger>(I).Width(); }, "140", "140"},
      {"SaugerTraeger", carrier, "FldLength", [](TItemBase* I) { return As<TItemSaugerTraeger>(I).Leng(); }, "900", "900"},
      {"TraversenSauger", cupT, "FldType", [](TItemBase* I) { return As<TItemSaugerKontur>(I).Typ(); }, "3", "3"},
      {"Traverse", traverse, "FldType", [](TItemBase* I) { return As<TItemTraverse>(I).Typ(); }, "2", "2"},
      {"Traverse", traverse, "FldP0Y", [](TItemBase* I) { return I->GetPosition()->PosY(); }, "35", "35"},
  };
}

}  // namespace

// Every registered form: what is typed into a field reaches its parameter,
// and undoing the change brings the field back.
TEST_F(ItemFormsFixture, TypedTextReachesTheParameterAndUndoBringsTheFieldBack) {
  // Collects the names of the forms that really opened, so the count at the end shows whether the
  // table still covers all of them.
  std::set<std::string> forms;
  for (const FieldCase& c : FieldCases()) {
    SCOPED_TRACE(std::string(c.Form) + "." + c.Field);
    ASSERT_NE(Show(c.Make), nullptr);
    EXPECT_EQ(FromQ(Form->objectName()), c.Form);
    forms.insert(c.Form);
    auto* field = Find(c.Field);
    ASSERT_NE(field, nullptr);
    const std::string before = field->Text();
    // The snapshot has to be taken before typing, as RestoreParams goes back to it.
    Item->SaveParams();
    Type(field, c.Typed);
    EXPECT_EQ(ValueText(c.Param(Item.get())), c.Expected);
    Item->RestoreParams();
    // The param may be a new object after the restore; the field is not.
    EXPECT_EQ(field->Text(), before);
    // Guards the row itself: if the fresh item already had the typed value, the checks above would
    // prove nothing.
    EXPECT_NE(ValueText(c.Param(Item.get())), c.Expected);
  }
  // Losing the last row of a form would bring this down to 18.
  EXPECT_EQ(forms.size(), 19u);
}

TEST_F(ItemFormsFixture, RegistryHoldsEveryFormOnce) {
  // The lookup goes by item type number. Registered names carry a leading T that the object names
  // in the field table lack.
  EXPECT_EQ(FindItemForm(19).Name, "THoleVertical");
  EXPECT_EQ(FindItemForm(7).Name, "TRowHorizontal");
  EXPECT_EQ(FindItemForm(3).Name, "TRowVertical");
  EXPECT_EQ(FindItemForm(14).Name, "TContourStart");
  EXPECT_EQ(FindItemForm(15).Name, "TGroup");
  // The fixture has already registered the forms once, and a second round is refused with an
  // exception instead of replacing entries.
  EXPECT_THROW(RegisterItemForms(), Exception);
}

TEST_F(ItemFormsFixture, DrillingSideButtonsTurnByTheirCodes) {
  struct Case {
    Integer From, To, Code;
  };
  // The codes follow the turn rule for sides: one side on is 3, one back is -3, opposite sides
  // give 12 from an odd and 11 from an even one. From 4 to 1 counts as one side on.
  const Case cases[] = {{1, 2, 3}, {2, 1, -3}, {1, 3, 12}, {2, 4, 11}, {4, 1, 3}};
  Show(Make<TRecordingHole>([](TRecordingHole& h) { h.SetSide(1); }));
  auto& hole = As<TRecordingHole>(Item.get());
  auto* form = FormAs<THoleVertical>();
  for (const Case& c : cases) {
    hole.SetSide(c.From);
    // Cleared after the side is set, so that only the code caused by the click is compared.
    hole.Codes.clear();
    form->SideBar->Button(c.To)->click();
    EXPECT_EQ(hole.Codes, std::vector<Integer>{c.Code}) << c.From << " -> " << c.To;
  }
  // The button of the side the drilling is on stands down.
  hole.SetSide(3);
  EXPECT_TRUE(form->SideBar->Button(3)->isChecked());
  EXPECT_FALSE(form->SideBar->Button(1)->isChecked());
}

TEST_F(ItemFormsFixture, DrillingAnglesAndSideBoxFollowTheSide) {
  Show(Make<TItemBohrung>());
  auto* form = FormAs<THoleVertical>();
  // isVisible would also need each parent to be shown, whereas isHidden tells whether the widget
  // itself was hidden.
  EXPECT_TRUE(form->FldRotation->isHidden());
  EXPECT_TRUE(form->BoxSide->isHidden());
  // The change is made on the item while the form is open, so the form must react to it and not
  // only read the side when it is built.
  As<TItemBohrung>(Item.get()).SetSide(2);
  EXPECT_FALSE(form->FldRotation->isHidden());
  EXPECT_FALSE(form->FldNutation->isHidden());
  EXPECT_FALSE(form->BoxSide->isHidden());

  // A drilling on the bottom face has no form.
  Close();
  try {
    // The exception comes out of ShowItemForm and passes through Show, so the line below is
    // reached only if the form opened after all.
    Show(Make<TItemBohrung>([](TItemBohrung& h) { h.SetSide(5); }));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Side 5 not possible");
  }
}

TEST_F(ItemFormsFixture, ThroughSwitchesThePlainCycle) {
  // Cycle 2 shows that the rule does not lead back: setting through makes it 3, and clearing it
  // makes it 1, not 2.
  Show(Make<TItemBohrung>([](TItemBohrung& h) { h.Cycle()->SetValue(2); }));
  auto& hole = As<TItemBohrung>(Item.get());
  auto* form = FormAs<THoleVertical>();
  EXPECT_TRUE(form->FldDepth->isEnabled());
  form->ChkThrough->click();
  EXPECT_TRUE(hole.Through());
  EXPECT_EQ(hole.Cycle()->Value(), 3);
  // The depth cannot be edited while the hole goes through.
  EXPECT_FALSE(form->FldDepth->isEnabled());
  EXPECT_EQ(form->FldCycle->Text(), "3");
  form->ChkThrough->click();
  EXPECT_FALSE(hole.Through());
  EXPECT_EQ(hole.Cycle()->Value(), 1);
  EXPECT_TRUE(form->FldDepth->isEnabled());

  // A cycle given as an expression is left alone.
  Doc.Eval.Results["zyk"] = "2";
  hole.Cycle()->SetExpression("zyk");
  form->ChkThrough->click();
  EXPECT_TRUE(hole.Through());
  EXPECT_EQ(hole.Cycle()->Expression(), "zyk");
  form->ChkThrough->click();
  EXPECT_EQ(hole.Cycle()->Expression(), "zyk");
}

TEST_F(ItemFormsFixture, FlagsFollowUndoAndMirrorBoxesWrite) {
  Show(Make<TItemBohrung>());
  auto& hole = As<TItemBohrung>(Item.get());
  auto* form = FormAs<THoleVertical>();
  // Both clicks come after this snapshot, so one restore has to take back both flags.
  Item->SaveParams();
  form->ChkMirY->click();
  form->ChkThrough->click();
  EXPECT_TRUE(hole.MirY());
  Item->RestoreParams();
  EXPECT_FALSE(hole.MirY());
  EXPECT_FALSE(form->ChkMirY->isChecked());
  EXPECT_FALSE(form->ChkThrough->isChecked());
  // Restoring the flag must also open the depth field again, not just clear the check mark.
  EXPECT_TRUE(form->FldDepth->isEnabled());
}

TEST_F(ItemFormsFixture, ArrowKeysOnTheReferencePadsLeaveThePointAlone) {
  Show(Make<TItemBohrung>());
  auto& hole = As<TItemBohrung>(Item.get());
  auto* form = FormAs<THoleVertical>();
  // Reads the references anew at each call, so the lists from before and after the key presses can
  // be compared.
  auto refs = [&] {
    return std::vector<Integer>{hole.Pos()->PosX()->RefType(), hole.Pos()->PosY()->RefType(),
                                hole.Pos()->PosZ()->RefType()};
  };
  const std::vector<Integer> before = refs();
  const Extended x = hole.Pos()->PosX()->Value();
  const Integer regionX = form->FldP0RefXY()->RegionX();
  const Integer refZ = form->FldP0RefZ()->RefZ();
  // The two pads are of different classes, so both are cast to their common base for the list.
  for (QWidget* pad : {static_cast<QWidget*>(form->FldP0RefXY()), static_cast<QWidget*>(form->FldP0RefZ())}) {
    pad->setFocus();
    // The keys do not cancel out: right, down, left and up lead back to the start, and the last
    // right would leave the pad one step off if the keys were handled.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right})
      QTest::keyClick(pad, key);
  }
  EXPECT_EQ(refs(), before);
  EXPECT_EQ(hole.Pos()->PosX()->Value(), x);
  EXPECT_EQ(form->FldP0RefXY()->RegionX(), regionX);
  EXPECT_EQ(form->FldP0RefZ()->RefZ(), refZ);
}

TEST_F(ItemFormsFixture, DoubleClickOnAPointBoxTakesTheLastPoint) {
  // The last point is global, so it is moved aside and put back at the end of the test.
  auto saved = std::move(LastEndPoint);
  LastEndPoint = std::make_unique<TPointRef>();
  // Reference 2 goes with the value 15, so the check covers the reference as well as the number.
  LastEndPoint->PosX()->SetPosRef(2, 15, "");
  LastEndPoint->PosY()->SetValue(25);
  Show(Make<TItemLine>());
  auto& line = As<TItemLine>(Item.get());
  QTest::mouseDClick(Find<QGroupBox>("BoxP1"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(line.P1()->PosX()->RefType(), 2);
  EXPECT_EQ(line.P1()->PosX()->Value(), 15);
  EXPECT_EQ(line.P1()->PosY()->Value(), 25);
  // The field was bound before the double click and has to show the point taken over.
  EXPECT_EQ(Find("FldP1Y")->Text(), "25.000");
  // The other point stays where it was: only the box that was clicked takes the last point.
  EXPECT_EQ(line.P0()->PosY()->Value(), 0);
  LastEndPoint = std::move(saved);
}

TEST_F(ItemFormsFixture, HorizontalRowSideKeepsStartAndRebindsIt) {
  // On side 2 the row starts along X, so the start value of 30 is an X position at first.
  Show(Make<TItemLochreihe>([](TItemLochreihe& r) {
    r.SetSide(2);
    r.SetRichtung(0);
    r.Start()->SetValue(30);
  }));
  auto& row = As<TItemLochreihe>(Item.get());
  auto* form = FormAs<TRowHorizontal>();
  EXPECT_TRUE(form->SideBar->Button(2)->isChecked());
  form->SideBar->Button(1)->click();
  EXPECT_EQ(row.Side(), 1);
  // Side 1 brings direction 1, as sides 1 and 3 do. The start moves from X to Y with its value of
  // 30, and X is set to the edge.
  EXPECT_EQ(row.Richtung(), 1);
  EXPECT_EQ(row.Pos()->PosY()->Value(), 30);
  // The left edge: X at 0 from the low end.
  EXPECT_EQ(row.Pos()->PosX()->RefType(), 0);
  EXPECT_EQ(row.Pos()->PosX()->Value(), 0);
  // The start field must now be bound to Y. Were it still tied to X, the 44 would appear there and
  // X would no longer be 0.
  Type(form->FldStart, "44");
  EXPECT_EQ(row.Pos()->PosY()->Value(), 44);
  EXPECT_EQ(row.Pos()->PosX()->Value(), 0);

  // The button's tag is the reference type it sets, so button 2 gives reference 2.
  form->ToolBarRef->Button(2)->click();
  EXPECT_EQ(row.Start()->RefType(), 2);
  form->ToolBarAdjust->Button(1)->click();
  EXPECT_EQ(row.AdjType(), 1);
  form->ToolBarZ->Button(2)->click();
  EXPECT_EQ(row.Pos()->PosZ()->RefType(), 2);
  EXPECT_TRUE(form->ToolBarZ->Button(2)->isChecked());

  // Margin or count: only the chosen field is open.
  form->RbCount->click();
  EXPECT_TRUE(row.C_Count());
  EXPECT_TRUE(form->FldCount->isEnabled());
  EXPECT_FALSE(form->FldMargin->isEnabled());
  form->RbMargin->click();
  EXPECT_FALSE(row.C_Count());
  EXPECT_FALSE(form->FldCount->isEnabled());
}

TEST_F(ItemFormsFixture, RowFormsAlwaysShowWhetherMarginOrCountIsGiven) {
  // Side 0 gives the vertical row's form, side 1 the horizontal one's; a new
  // row has the margin given.
  for (const Integer side : {0, 1})
    for (const bool count : {false, true, false}) {
      Show(Make<TItemLochreihe>([&](TItemLochreihe& r) {
        // Set before the form is built, so the test sees the form's first state and not its answer
        // to a click.
        r.SetSide(side);
        r.SetC_Count(count);
      }));
      // Both row forms derive from this class, so the same checks serve either side.
      auto* form = dynamic_cast<TRowForm*>(Form.data());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->RbCount->isChecked(), count) << side << count;
      EXPECT_EQ(form->RbMargin->isChecked(), !count) << side << count;
      EXPECT_EQ(form->FldCount->isEnabled(), count) << side << count;
      EXPECT_EQ(form->FldMargin->isEnabled(), !count) << side << count;
    }
}

TEST_F(ItemFormsFixture, RowBarsShowTheirArrowsInEveryLanguage) {
  // Language and language file are global settings. They are put back at the end, followed by
  // another reload, so that later tests do not work with the texts read here.
  const TSystemRec saved = SystemRec;
  SystemRec.LangFile = (DemoDataDir() / "KELMORA.LAN").string();
  ReloadFormTexts();
  auto texts = [](TTagBar* Bar, std::vector<Integer> Tags) {
    std::vector<std::string> r;
    for (Integer t : Tags) r.push_back(Bar->Button(t)->text().toStdString());
    return r;
  };
  // The pictures are texts Windows-1252 cannot hold; each change of language
  // must leave them as the form set them.
  for (const char* language : {"Deutsch", "English", "Deutsch"}) {
    // The language is set for the form about to be built, and ChangeFormLanguage then switches the
    // open form as well. German comes up twice so that the way back from English is covered too.
    SystemRec.Language = language;
    Show(Make<TItemLochreihe>([](TItemLochreihe& r) {
      r.SetSide(2);
      r.SetRichtung(0);
    }));
    auto* h = FormAs<TRowHorizontal>();
    ChangeFormLanguage(language);
    EXPECT_EQ(texts(h->ToolBarRef, {0, 1, 2}), (std::vector<std::string>{"←", "↔", "→"})) << language;
    EXPECT_EQ(texts(h->ToolBarAdjust, {0, 1, 2}), (std::vector<std::string>{"⇥", "⇔", "⇤"})) << language;
    EXPECT_EQ(texts(h->SideBar, {1, 2, 3, 4}), (std::vector<std::string>{"◧", "⬓", "◨", "⬒"})) << language;
    Show(Make<TItemLochreihe>());
    auto* v = FormAs<TRowVertical>();
    ChangeFormLanguage(language);
    // The tags of this bar start at 10, because the tens carry the parameter number: 10, 11 and 12
    // are references 0 to 2 of parameter 1.
    EXPECT_EQ(texts(v->ToolBarA1, {10, 11, 12}), (std::vector<std::string>{"←", "↔", "→"})) << language;
  }
  ChangeFormLanguage("Deutsch");
  SystemRec = saved;
  ReloadFormTexts();
}

TEST_F(ItemFormsFixture, VerticalRowBarsDecodeTheirTags) {
  Show(Make<TItemLochreihe>());
  auto& row = As<TItemLochreihe>(Item.get());
  auto* form = FormAs<TRowVertical>();
  // The second distance starts switched off, so its field is closed.
  EXPECT_FALSE(form->FldA2->isEnabled());
  // Tag 22 is parameter 2 with reference 2. The click switches the distance on and sets its
  // reference in one step.
  form->ToolBarA2->Button(22)->click();
  EXPECT_TRUE(row.ChkA(2));
  EXPECT_EQ(row.PosA(2)->RefType(), 2);
  EXPECT_TRUE(form->FldA2->isEnabled());
  form->ToolBarA2->Button(24)->click();
  EXPECT_EQ(row.PosA(2)->RefType(), 4);
  // Only the button of the current reference stays down.
  EXPECT_FALSE(form->ToolBarA2->Button(22)->isChecked());
  // A click on the button that is already down switches the distance off again.
  form->ToolBarA2->Button(24)->click();
  EXPECT_FALSE(row.ChkA(2));
  EXPECT_FALSE(form->FldA2->isEnabled());
  // The other distances must not be touched by this bar.
  EXPECT_FALSE(row.ChkA(1));

  row.Start()->SetValue(12);
  // Tag 4 holds both settings: 4 / 3 = 1 is the direction and 4 % 3 = 1 the adjustment.
  form->ToolBarAdjust->Button(4)->click();
  EXPECT_EQ(row.Richtung(), 1);
  EXPECT_EQ(row.AdjType(), 1);
  // Start now is the Y position.
  Type(form->FldStart, "70");
  EXPECT_EQ(row.Pos()->PosY()->Value(), 70);
  // X keeps the 12 it had as the former start. The horizontal form differs: there a new side moves
  // the start and sets X to the edge.
  EXPECT_EQ(row.Pos()->PosX()->Value(), 12);
}

TEST_F(ItemFormsFixture, ArcHeaderConvertsAndShowsOnlyThatTypesBoxes) {
  Show(Make<TItemArc>([](TItemArc& a) {
    a.SetData0({100, 100, 0}, {200, 100, 0}, 60, false, true);
  }));
  auto& arc = As<TItemArc>(Item.get());
  auto* form = FormAs<TContourArc>();
  // Designed 250 high, and higher where the font needs it: the boxes of no
  // type are squeezed.
  EXPECT_GE(form->Container()->height(), 250);
  EXPECT_GE(form->Container()->height(), form->Container()->sizeHint().height());
  auto shownBoxes = [&] {
    std::vector<std::string> shown;
    // Walks the full list of boxes, so one left over from another type is found as well. isHidden
    // tells a box's own state, whatever its parents do.
    for (const std::string& b : AllArcBoxes()) {
      QWidget* w = Box.findChild<QWidget*>(QString::fromStdString(b));
      if (w && !w->isHidden()) shown.push_back(b);
    }
    return shown;
  };
  // The shown boxes come in the order of the full list, the expected ones in the order of their
  // type, so both are sorted before comparing.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(shownBoxes()), sorted(ArcBoxesForType(0)));
  // Starting from type 0, the arc goes through 2, 1 and 3 and back to 0, so each later step
  // converts a definition that is itself the result of a conversion.
  for (Integer type : {2, 1, 3, 0}) {
    SCOPED_TRACE(type);
    form->HeaderClick(type);
    EXPECT_EQ(arc.DefType(), type);
    EXPECT_EQ(sorted(shownBoxes()), sorted(ArcBoxesForType(type)));
    EXPECT_GE(form->Container()->height(), form->Container()->sizeHint().height());
  }
  // The fields are bound to the converted definition.
  form->HeaderClick(2);
  // Fetched only after the click, since the conversion gives the arc a definition of another
  // class. Typing must reach this object and not the former one.
  auto* d2 = dynamic_cast<TArcDef2*>(arc.ArcDef());
  ASSERT_NE(d2, nullptr);
  Type(form->FieldStartPhi, "30");
  EXPECT_EQ(d2->Grad0()->Value(), 30);
  Type(form->FieldDepth, "4");
  EXPECT_EQ(d2->Tiefe1()->Value(), 4);
  // Direction: index 0 is clockwise.
  form->BoxDirection->Button(1)->click();
  EXPECT_FALSE(d2->Clock());
  form->BoxDirection->Button(0)->click();
  EXPECT_TRUE(d2->Clock());
}

TEST_F(ItemFormsFixture, TextPreviewFollowsTypingAndTheFontDialogSetsTheFontOnOkOrApply) {
  Show(Make<TItemText>());
  auto& text = As<TItemText>(Item.get());
  auto* form = FormAs<TTextString>();
  form->FldText->clear();
  // Real key events without leaving the field: the preview has to follow each keystroke and not
  // wait for the text to be accepted.
  QTest::keyClicks(form->FldText, "Abc");
  EXPECT_EQ(form->LbText->text(), "Abc");
  // Set from elsewhere (undo, script): the label follows the parameter.
  text.Text()->SetValue("Xyz");
  EXPECT_EQ(form->LbText->text(), "Xyz");

  // Browsing the fonts changes nothing; Apply sets the font and leaves the
  // dialog open; Cancel keeps what was applied; OK sets the font shown.
  const TFont before = text.Font();
  const int labelBefore = form->LbText->font().pointSize();
  // The caller owns the dialog. It is released at the end of the test, before the fixture deletes
  // the form that made it.
  std::unique_ptr<TFontApplyDialog> dlg(form->NewFontDialog());
  ASSERT_NE(dlg->BtnApply(), nullptr);
  QFont f = dlg->currentFont();
  // Three different offsets, 10, 6 and 4, tell the applied, the cancelled and the accepted font
  // apart.
  f.setPointSize(before.Size + 10);
  dlg->setCurrentFont(f);
  EXPECT_EQ(text.Font(), before);
  EXPECT_EQ(form->LbText->font().pointSize(), labelBefore);
  dlg->BtnApply()->click();
  EXPECT_EQ(text.Font().Size, before.Size + 10);
  EXPECT_EQ(form->LbText->font().pointSize(), before.Size + 10);
  f.setPointSize(before.Size + 6);
  dlg->setCurrentFont(f);
  // The size on show is before + 6, but only before + 10 was applied, and cancelling must leave
  // that in place.
  dlg->reject();
  EXPECT_EQ(text.Font().Size, before.Size + 10);

  dlg.reset(form->NewFontDialog());
  f.setPointSize(before.Size + 4);
  dlg->setCurrentFont(f);
  EXPECT_EQ(text.Font().Size, before.Size + 10);
  dlg->accept();
  EXPECT_EQ(text.Font().Size, before.Size + 4);
}

TEST_F(ItemFormsFixture, GroovePocketAndPathButtonsWriteTheirValues) {
  Show(Make<TItemNut>());
  auto& nut = As<TItemNut>(Item.get());
  auto* groove = FormAs<TGroove>();
  // In these bars the button's tag is the value written, so button 1 inverts the slope and button
  // 0 takes that back.
  groove->SlopeBar->Button(1)->click();
  EXPECT_TRUE(nut.SlopeInvert());
  groove->SlopeBar->Button(0)->click();
  EXPECT_FALSE(nut.SlopeInvert());
  groove->CorrBar->Button(2)->click();
  EXPECT_EQ(nut.Correct()->Value(), 2);
  groove->RunBar->Button(1)->click();
  EXPECT_EQ(nut.Option()->Value(), 1);
  // Set on the item, so this checks the way from parameter to button.
  nut.SetSlopeInvert(true);
  EXPECT_TRUE(groove->SlopeBar->Button(1)->isChecked());

  Show(Make<TItemRT>());
  auto& rt = As<TItemRT>(Item.get());
  auto* pocket = FormAs<TPocketRect>();
  pocket->RgDirection->Button(1)->click();
  EXPECT_EQ(rt.Option()->Value(), 1);
  // The starting value is read and not assumed; the click only has to flip it.
  const bool was = rt.Pocket()->Value();
  pocket->ChkPocket->click();
  EXPECT_EQ(rt.Pocket()->Value(), !was);

  Show(Make<TItemKontur>());
  auto& path = As<TItemKontur>(Item.get());
  auto* start = FormAs<TContourStart>();
  start->CorrectionChange(2);
  EXPECT_EQ(path.Korrekt()->Value(), 2);
  // The first argument selects the end of the path and the second the type: 1 is the lead-out,
  // which takes type 3.
  start->AttachTypeChange(1, 3);
  EXPECT_EQ(path.Abfahr()->Typ()->Value(), 3);
  start->ChkStop0->click();
  EXPECT_TRUE(path.Stop0()->Value());
  start->ChkAttachFlying->click();
  EXPECT_TRUE(path.Anfahr()->Flying()->Value());
  // The Z override box passes its three states on; any value but 0 shows
  // checked.
  path.ZOverride()->SetValue(1);
  EXPECT_EQ(start->ChkZOverride->checkState(), Qt::Checked);
  // Qt steps a three-state box from unchecked to partially checked to checked, numbered 0, 1 and
  // 2. The box shows checked here, so three clicks write 0, 1 and 2 in turn.
  start->ChkZOverride->click();
  EXPECT_EQ(path.ZOverride()->Value(), 0);
  EXPECT_EQ(start->ChkZOverride->checkState(), Qt::Unchecked);
  start->ChkZOverride->click();
  EXPECT_EQ(path.ZOverride()->Value(), 1);
  start->ChkZOverride->click();
  EXPECT_EQ(path.ZOverride()->Value(), 2);
  path.ZOverride()->SetValue(0);
  EXPECT_EQ(start->ChkZOverride->checkState(), Qt::Unchecked);
  path.Option()->SetValue(2);
  // The list index is the stored value, so the order of the entries must not change.
  EXPECT_EQ(start->FldOption->currentIndex(), 2);
}

TEST_F(ItemFormsFixture, DinFormWritesLinesPriorityAndInfo) {
  // The lines are added before the form opens, so the memo has to load them when it is built.
  Show(Make<TItemDIN>([](TItemDIN& d) {
    d.Lines().Add("G0 X0");
    d.Lines().Add("G1 X10");
  }));
  auto& din = As<TItemDIN>(Item.get());
  auto* form = FormAs<TDINcode>();
  EXPECT_EQ(form->Memo->toPlainText(), "G0 X0\nG1 X10");
  form->Memo->setPlainText("G0 X5\nG1 Y7\nM30\n");
  form->Memo->document()->setModified(true);  // as typing does
  // Leaving the memo is what writes the text back. The line break at its end must not add a
  // fourth, empty line.
  form->MemoExit();
  ASSERT_EQ(din.Lines().Count(), 3);
  EXPECT_EQ(din.Lines().Strings(2), "M30");
  form->FldPriority->setValue(7);
  EXPECT_EQ(din.Priority(), 7);
  form->FldInfo->clear();
  // Typed key by key, and the item has the text without the field being left.
  QTest::keyClicks(form->FldInfo, "Rand");
  EXPECT_EQ(din.Info(), "Rand");
}

TEST_F(ItemFormsFixture, CarrierFixedBoxes) {
  Show(Make<TItemTraverse>());
  auto& t = As<TItemTraverse>(Item.get());
  auto* form = FormAs<TTraverse>();
  // The starting values are read and not assumed, so the checks hold for either default.
  const Byte x = t.FixedX(), y = t.FixedY();
  EXPECT_EQ(form->ChkFixedY->isChecked(), y != 0);
  form->ChkFixedY->click();
  EXPECT_EQ(t.FixedY(), y ? 0 : 1);
  // The two boxes are independent: a click on one must leave the other direction as it was.
  EXPECT_EQ(t.FixedX(), x);
  // The way back, from the item to the check box.
  t.SetFixedX(x ? 0 : 1);
  EXPECT_EQ(form->ChkFixedX->isChecked(), x == 0);
}

// The forms take their English texts from the shipped translation file,
// through their own section and those of the forms they derive from.
TEST_F(ItemFormsFixture, FormsTurnEnglishThroughTheirBaseForms) {
  const TSystemRec saved = SystemRec;
  SystemRec.LangFile = (DemoDataDir() / "KELMORA.LAN").string();
  SystemRec.Language = "English";
  // Has to follow the changes to the file and language, and to come before the first form is built
  // from the texts.
  ReloadFormTexts();
  Show(Make<TItemLine>());
  EXPECT_EQ(Form->windowTitle(), "Milling line");
  EXPECT_EQ(Find<QGroupBox>("BoxP0")->title(), " Point 1 ");  // the two-point form's
  EXPECT_EQ(Find<QLabel>("LblFeed")->text(), "&Feed :");
  EXPECT_EQ(Find<QLabel>("LblCondition")->text(), "Condition:");  // the base form's
  Show(Make<TItemKontur>());
  EXPECT_EQ(Find<QTabWidget>("PageControl1")->tabText(1), "Lead-in/-out");
  EXPECT_EQ(Find<QComboBox>("FldOption")->itemText(1), "climb");
  Show(Make<TItemRT>());
  EXPECT_EQ(Find<QLabel>("LblDeltaCount")->text(), "Steps:");  // the pocket form's
  EXPECT_EQ(Find<QLabel>("LblWidth")->text(), "Width :");
  // The English form is closed before the settings go back, so the reload below finds no form of
  // this test still open.
  Close();
  SystemRec = saved;
  ReloadFormTexts();
}
