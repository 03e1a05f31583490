// Formulas typed into the editor's fields on the shipped installation, as a
// user types them (a click into the field, the keys, Tab): the item forms
// keep a formula as the parameter's expression, so that the items follow the
// panel on the screen, into the machine program and through a save.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/Aktuell.h"
#include "editor/FormelField.h"
#include "editor/ItemCommands.h"
#include "editor/Main.h"
#include "editor/NcPart.h"
#include "editor/PickBase.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "geometry/LengUnits.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypePock.h"
#include "items/TypeText.h"
#include "items/Typeitem.h"
#include "joblist/JobLists.h"
#include "platform/Paths.h"
#include "tests/programs/Installation.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

template <class T>
T* As(TItemBase* Item) {
  auto* R = dynamic_cast<T*>(Item);
  EXPECT_NE(R, nullptr);
  return R;
}

class FormulaFields : public Installation {
public:
  void SetUp() override {
    Installation::SetUp();
    Ui = Answering<OpeningUi>();
    Editor = KelmoraForm();
    ASSERT_NE(Editor, nullptr);
    Editor->resize(1200, 900);
    Editor->show();
    QApplication::setActiveWindow(Editor);
    QApplication::processEvents();
  }
  void TearDown() override {
    if (Editor && Editor->GetDocument()) {
      if (Editor->GetDocument()->EdItem()) Editor->GetDocument()->CancelEdItem();
      Editor->GetDocument()->SetModified(false);
    }
    Installation::TearDown();
  }

  TKelmDoc& Doc() { return *Editor->GetDocument(); }

  TFormelField* Field(const char* Name) {
    auto* F = Editor->findChild<TFormelField*>(Name);
    EXPECT_NE(F, nullptr) << Name;
    return F;
  }

  // Types Text into the field as a user does: into the field, everything in
  // it selected, the keys, Tab.
  static void TypeInto(TFormelField* F, const std::string& Text) {
    ASSERT_NE(F, nullptr);
    const std::string Name = F->objectName().toStdString();
    // The offscreen platform leaves the active window to the test.
    QApplication::setActiveWindow(F->window());
    F->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(F->hasFocus()) << Name;
    F->selectAll();
    QTest::keyClicks(F, ToQ(Text));
    QTest::keyClick(F, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_FALSE(F->hasFocus()) << Name << " kept the focus: " << F->LastError();
  }
  void Type(const char* Name, const std::string& Text) { TypeInto(Field(Name), Text); }

  void Click(const char* Name) {
    QToolButton* B = Editor->Button(Name);
    ASSERT_NE(B, nullptr) << Name;
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, B->rect().center());
    QApplication::processEvents();
  }
  void Trigger(const char* Name) {
    auto* A = Editor->findChild<QAction*>(Name);
    ASSERT_NE(A, nullptr) << Name;
    A->trigger();
    QApplication::processEvents();
  }

  // Opens Name of the installation; a changed panel is not saved.
  void Open(const fs::path& Name) {
    Ui->Answers = {mrNo};
    Ui->Files = {Name.string()};
    Click("BtnOpen");
    Ui->Answers.clear();
    std::erase(Shown, TextLookup("save_changes"));
    ASSERT_EQ(fs::path(Doc().AktFile()).filename(), Name.filename());
  }

  // The item edited in its form, as "Bearbeiten" of the item menu does it.
  void Edit(TItemBase* Item) {
    ASSERT_NE(Item, nullptr);
    Doc().SelectItem(nullptr);
    Doc().SelectItem(Item);
    Trigger("PMObjEdit");
    ASSERT_EQ(Doc().EdItem(), Item);
    ASSERT_FALSE(Editor->PanelRight()->isHidden());
  }
  void Post() {
    Click("BtnOK");
    ASSERT_EQ(Doc().EdItem(), nullptr);
  }

  // The panel's width typed into the panel bar.
  void SetWidth(int Width) { Type("FldDX", std::to_string(Width)); }

  // NcStart, and the program that the worker wrote.
  std::string Program() {
    Doc().SetLastNcTextName("");
    Click("BtnNcStart");
    EXPECT_TRUE(WaitUntil([&] { return !Doc().Generating() && !Doc().LastNcTextName().empty(); }))
        << "no program";
    Click("BtnNcStart");  // automatic generation off again
    std::ifstream In(ResolvePath(Doc().LastNcTextName()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }

  // The first item of class T in the panel, contour elements included.
  template <class T>
  T* First() {
    std::function<T*(TItemGruppe&)> Walk = [&](TItemGruppe& G) -> T* {
      for (Integer I = 0; I < G.Elements().Count(); ++I) {
        TItemBase* E = G.Elements().Items(I);
        if (auto* R = dynamic_cast<T*>(E)) return R;
        if (auto* Sub = dynamic_cast<TItemGruppe*>(E))
          if (T* R = Walk(*Sub)) return R;
      }
      return nullptr;
    };
    return Walk(*Doc().ItemPlatte());
  }

  // A parameter's number.
  static double ValueOf(TExpBase* P) {
    if (auto* D = dynamic_cast<TExpDouble*>(P)) return D->Value();
    if (auto* I = dynamic_cast<TExpInteger*>(P)) return I->Value();
    if (auto* E = dynamic_cast<TExpExtended*>(P)) return double(E->Value());
    ADD_FAILURE() << "no number parameter";
    return 0;
  }

  // The number fields of the form shown, on every page of its page control.
  std::vector<TFormelField*> NumberFields() {
    // The condition and the text are no numbers; a drilling's turn and tilt
    // are plain numbers without binding.
    static const std::set<std::string> Others = {"FldCondition", "FldText", "FldRotation",
                                                  "FldNutation"};
    QWidget* Host = Editor->PanelRight();
    std::vector<TFormelField*> R;
    auto Collect = [&] {
      // The field class has no meta-object of its own: findChildren would
      // take every line edit.
      for (QLineEdit* L : Host->findChildren<QLineEdit*>())
        if (auto* F = dynamic_cast<TFormelField*>(L); F && F->isVisibleTo(Host) && F->isEnabled() && !Others.count(F->objectName().toStdString()) &&
            std::find(R.begin(), R.end(), F) == R.end())
          R.push_back(F);
    };
    Collect();
    for (QTabWidget* Pages : Host->findChildren<QTabWidget*>())
      for (int I = 0; I < Pages->count(); ++I) {
        Pages->setCurrentIndex(I);
        QApplication::processEvents();
        Collect();
      }
    return R;
  }

  OpeningUi* Ui = nullptr;
  TKelmoraForm* Editor = nullptr;
};

// Every number field of every item form, typed as a formula with Tab after
// it, keeps the formula: the field shows it with its value in the hint, and
// the item, posted, edited again, saved and opened again, still holds it.
TEST_F(FormulaFields, EveryNumberFieldOfEveryItemFormKeepsAFormula) {
  Click("BtnNew");
  const std::string Formula = "DZ-17";
  const Extended Value = Doc().ItemPanel()->DZ() - 17;
  ASSERT_GT(Value, 0);
  struct Kind {
    std::string Name;
    std::function<void()> Create;
  };
  std::vector<Kind> Kinds;
  for (const TNewItemEntry& E : NewItemEntries)
    Kinds.push_back({E.Name, [this, &E] { Trigger(E.Name); }});
  // A group of the two items made first, and a console carrier, which only
  // the consoles and scripts make.
  Kinds.push_back({"group", [this] {
                     Doc().SelectItem(nullptr);
                     Doc().SelectItem(Doc().ItemPlatte()->Elements().Items(0));
                     Doc().SelectItem(Doc().ItemPlatte()->Elements().Items(1));
                     Trigger("PMGroup");
                     Edit(Doc().AktItem());
                   }});
  Kinds.push_back({"console carrier", [this] { Doc().CreateItem(28); }});

  // What each form shows for its item, field by field.
  auto Shows = [&](const std::string& Kind, const std::string& Step) {
    SCOPED_TRACE(Kind + ", " + Step);
    const std::vector<TFormelField*> Fields = NumberFields();
    EXPECT_FALSE(Fields.empty());
    for (TFormelField* F : Fields) {
      EXPECT_EQ(F->Text(), Formula) << F->objectName().toStdString();
      EXPECT_NE(F->Hint().find(Formula + " = "), std::string::npos)
          << F->objectName().toStdString() << ": " << F->Hint();
    }
  };
  std::vector<std::string> Made;
  for (const Kind& K : Kinds) {
    SCOPED_TRACE(K.Name);
    K.Create();
    QApplication::processEvents();
    TItemBase* Item = Doc().EdItem();
    ASSERT_NE(Item, nullptr);
    for (TFormelField* F : NumberFields()) ASSERT_NO_FATAL_FAILURE(TypeInto(F, Formula));
    Shows(K.Name, "typed");
    Post();
    Edit(Item);
    Shows(K.Name, "posted and edited again");
    Post();
    Made.push_back(Item->ClassName());
  }
  EXPECT_TRUE(Shown.empty()) << Shown.front();

  const fs::path Saved = Root / "formulas.ldf";
  Ui->SaveFiles = {Saved.string()};
  Trigger("MFileSaveAs");
  ASSERT_TRUE(fs::exists(Saved));
  Open(Saved);
  ASSERT_EQ(Doc().ItemPlatte()->Elements().Count(), static_cast<Integer>(Made.size()) - 2);
  for (Integer I = 0; I < Doc().ItemPlatte()->Elements().Count(); ++I) {
    TItemBase* Item = Doc().ItemPlatte()->Elements().Items(I);
    ASSERT_NO_FATAL_FAILURE(Edit(Item));
    Shows(Item->ClassName(), "saved and opened again");
    Click("BtnEsc");
  }
}

// Each sample given formulas in its items' forms follows its panel: a new
// width moves the items, the machine program and, saved and opened again, the
// file still holds the formulas and follows the next width.
TEST_F(FormulaFields, TheSamplesItemsFollowTheirPanelWithTheFormulasTyped) {
  struct Row {
    const char* Sample;
    std::function<TItemBase*(FormulaFields&)> Item;  // found in the document shown
    std::function<TExpBase*(TItemBase*)> Param;
    const char* Field;
    const char* Typed;
    std::function<Extended(Extended Width)> Value;
    const char* InProgram;  // at the width 650, where the program shows it plainly
  };
  auto Pocket = [](FormulaFields& T) -> TItemBase* { return T.First<TItemRT>(); };
  auto Groove = [](FormulaFields& T) -> TItemBase* { return T.First<TItemNut>(); };
  auto Text = [](FormulaFields& T) -> TItemBase* { return T.First<TItemText>(); };
  auto Round = [](FormulaFields& T) -> TItemBase* { return T.First<TItemKT>(); };
  auto HoleRow = [](FormulaFields& T) -> TItemBase* { return T.First<TItemLochreihe>(); };
  auto Drill = [](FormulaFields& T) -> TItemBase* { return T.First<TItemBohrung>(); };
  // Seitenwand's dowel hole at the right end, 37 mm from the front.
  auto RightDrill = [](FormulaFields& T) -> TItemBase* { return T.Doc().ItemPlatte()->Elements().Items(3); };
  const Row Rows[] = {
      {"Tuer.LDF", Pocket, [](TItemBase* I) -> TExpBase* { return As<TItemRT>(I)->P0()->PosX(); },
       "FldP0X", "DX/2", [](Extended W) { return W / 2; }, "G0 X325 Y366"},
      {"Tuer.LDF", Drill, [](TItemBase* I) -> TExpBase* { return As<TItemBohrung>(I)->Depth(); }, "FldDepth",
       "DZ-6", [](Extended) { return 13; }, nullptr},
      {"Boden.LDF", Groove, [](TItemBase* I) -> TExpBase* { return As<TItemNut>(I)->P1()->PosX(); },
       "FldP1X", "DX", [](Extended W) { return W; }, "G1 X692.094"},  // the saw runs out
      {"Boden.LDF", Groove, [](TItemBase* I) -> TExpBase* { return As<TItemNut>(I)->Width(); },
       "FieldWidth", "DZ-15", [](Extended) { return 4; }, nullptr},
      {"Seitenwand.LDF", RightDrill,
       [](TItemBase* I) -> TExpBase* { return As<TItemBohrung>(I)->Pos()->PosX(); }, "FldP0X", "DX-9.5",
       [](Extended W) { return W - 9.5; }, nullptr},
      {"Seitenwand.LDF", HoleRow, [](TItemBase* I) -> TExpBase* { return As<TItemLochreihe>(I)->Margin(); },
       "FldMargin", "DX/7.5", [](Extended W) { return W / 7.5; }, nullptr},
      {"Schild.LDF", Text, [](TItemBase* I) -> TExpBase* { return As<TItemText>(I)->GetRef()->PosX(); },
       "FldP0X", "DX/2-160", [](Extended W) { return W / 2 - 160; }, nullptr},
      {"Schild.LDF", Text, [](TItemBase* I) -> TExpBase* { return As<TItemText>(I)->Height(); },
       "FldHeight", "DY/3", [](Extended) { return 50; }, nullptr},
      {"Fachboden.DXF", Round, [](TItemBase* I) -> TExpBase* { return As<TItemKT>(I)->P0()->PosX(); },
       "FldP0X", "DX/2", [](Extended W) { return W / 2; }, "X355 Y460"},  // its right edge
      {"Fachboden.DXF", Round, [](TItemBase* I) -> TExpBase* { return As<TItemKT>(I)->DeltaCount(); },
       "FldDeltaCount", "1+1", [](Extended) { return 2; }, nullptr},
  };
  auto Holds = [&](const Row& R, Extended Width, const std::string& Step) {
    SCOPED_TRACE(std::string(R.Sample) + " " + R.Field + " " + Step);
    TExpBase* P = R.Param(R.Item(*this));
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(P->HasExpression());
    EXPECT_EQ(P->Expression(), R.Typed);
    EXPECT_NEAR(ValueOf(P), double(R.Value(Width)), 1e-9);
  };
  for (const char* Sample : {"Tuer.LDF", "Boden.LDF", "Seitenwand.LDF", "Schild.LDF", "Fachboden.DXF"}) {
    SCOPED_TRACE(Sample);
    ASSERT_NO_FATAL_FAILURE(Open(Dir / Sample));
    const Extended Width = Doc().ItemPanel()->DX();
    for (const Row& R : Rows) {
      if (std::string(R.Sample) != Sample) continue;
      ASSERT_NO_FATAL_FAILURE(Edit(R.Item(*this)));
      ASSERT_NO_FATAL_FAILURE(Type(R.Field, R.Typed));
      EXPECT_EQ(Field(R.Field)->Text(), R.Typed);
      ASSERT_NO_FATAL_FAILURE(Post());
      Holds(R, Width, "typed");
    }
    ASSERT_NO_FATAL_FAILURE(SetWidth(650));
    QApplication::processEvents();
    const QImage Shot = PictureOf(*Editor->PaintBox1());
    Keep(Shot, std::string("formulas_") + Sample);
    if (std::string(Sample) == "Tuer.LDF") {
      // The handle pocket, 120 wide at DX/2, is drawn about the new middle.
      EXPECT_TRUE(DarkNear(Shot, Doc().RealWorld(), TVektor{383, 366, 0})) << "no pocket at its new place";
      EXPECT_FALSE(DarkNear(Shot, Doc().RealWorld(), TVektor{416, 366, 0})) << "the pocket at its old place";
    }
    const std::string Text = Program();
    for (const Row& R : Rows) {
      if (std::string(R.Sample) != Sample) continue;
      Holds(R, 650, "narrowed");
      if (R.InProgram) {
        EXPECT_NE(Text.find(R.InProgram), std::string::npos) << R.InProgram << "\n" << Text;
      }
    }
    const fs::path Saved = Root / (fs::path(Sample).stem().string() + "-formulas.LDF");
    Ui->SaveFiles = {Saved.string()};
    Trigger("MFileSaveAs");
    ASSERT_NO_FATAL_FAILURE(Open(Saved));
    ASSERT_NO_FATAL_FAILURE(SetWidth(700));
    for (const Row& R : Rows)
      if (std::string(R.Sample) == Sample) Holds(R, 700, "saved, opened again and widened");
  }
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// A form's fields take what is typed as their parameters do: a plain number
// is stored and shown formatted, an integer is rounded, a feed loses its
// "%", a length in inch mode is scaled unless it is a formula; the spinners
// step the value the field shows and leaving the field stores it; an undo
// brings back parameter and field.
TEST_F(FormulaFields, AFormsFieldsTakeWhatIsTypedAsTheirParametersDo) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  TItemRT* Pocket = First<TItemRT>();
  ASSERT_NE(Pocket, nullptr);
  ASSERT_NO_FATAL_FAILURE(Edit(Pocket));
  struct Case {
    bool Inch;
    const char* Field;
    const char* Typed;
    const char* Shown;
    double Value;            // in mm
    const char* Expression;  // empty: a plain number
    const char* Hint;
  };
  const Case Cases[] = {
      {false, "FldWidth", "100", "100.000", 100, "", ""},
      {false, "FldWidth", "DX/8", "DX/8", 89.5, "DX/8", "DX/8 = 89.5mm"},
      {false, "FldDeltaCount", "2.6", "3", 3, "", ""},
      {false, "FldDeltaCount", "1+1", "1+1", 2, "1+1", "1+1 = 2"},
      {false, "FldFeed", "80%", "80%", 80, "", "80% = 80"},
      {false, "FldFeed", "70", "70%", 70, "", "70% = 70"},
      {false, "FldFeed", "DZ*4", "DZ*4", 76, "DZ*4", "DZ*4 = 76"},
      {false, "FldAngle", "7.5", "7.500", 7.5, "", ""},
      {true, "FldWidth", "10", "10.0000", 254, "", "254mm"},
      {true, "FldWidth", "DX/8", "DX/8", 89.5, "DX/8", "DX/8 = 3.5236in = 89.5mm"},
      {true, "FldDepth", "0.5", "0.5000", 12.7, "", "12.7mm"},
  };
  auto ParamOf = [&](const std::string& Name) -> TExpBase* {
    if (Name == "FldWidth") return Pocket->Width();
    if (Name == "FldDeltaCount") return Pocket->DeltaCount();
    if (Name == "FldFeed") return Pocket->Feed();
    if (Name == "FldAngle") return Pocket->Angle();
    if (Name == "FldDepth") return Pocket->Depth();
    return nullptr;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Field) + " " + C.Typed + (C.Inch ? " in inch" : ""));
    if ((MainLengUnit().UnitId() == 1) != C.Inch) {
      // The unit switched as a user does it, on a length field's unit label.
      auto* Unit = Editor->findChild<TAttachedLabel*>("UnitWidth");
      ASSERT_NE(Unit, nullptr);
      QTest::mouseDClick(Unit, Qt::LeftButton);
      ASSERT_EQ(MainLengUnit().UnitId(), C.Inch ? 1 : 0);
      // Every length field follows, the panel bar's as well.
      EXPECT_EQ(Field("FldDX")->Text(), C.Inch ? "28.1890" : "716.000");
    }
    ASSERT_NO_FATAL_FAILURE(Type(C.Field, C.Typed));
    EXPECT_EQ(Field(C.Field)->Text(), C.Shown);
    EXPECT_EQ(Field(C.Field)->Hint(), C.Hint);
    TExpBase* P = ParamOf(C.Field);
    EXPECT_EQ(P->HasExpression(), *C.Expression != 0);
    EXPECT_EQ(P->Expression(), C.Expression);
    EXPECT_NEAR(ValueOf(P), C.Value, 1e-9);
  }
  QTest::mouseDClick(Editor->findChild<TAttachedLabel*>("UnitWidth"), Qt::LeftButton);
  ASSERT_EQ(MainLengUnit().UnitId(), 0);

  // The spinners: the focus is in another field; a click steps what the
  // field shows, a formula becomes its value, and Tab stores it.
  struct Spin {
    const char* Field;
    const char* Before;
    const char* After;
    double Value;
  };
  for (const Spin& S : {Spin{"FldFeed", "70", "80%", 80}, Spin{"FldDeltaCount", "1+1", "3", 3}}) {
    SCOPED_TRACE(S.Field);
    ASSERT_NO_FATAL_FAILURE(Type(S.Field, S.Before));
    Field("FldWidth")->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    auto* Box = Editor->findChild<QWidget*>(QString(S.Field) + "Spin");
    ASSERT_NE(Box, nullptr);
    QToolButton* Up = nullptr;
    for (QToolButton* B : Box->findChildren<QToolButton*>())
      if (B->arrowType() == Qt::UpArrow) Up = B;
    ASSERT_NE(Up, nullptr);
    QTest::mouseClick(Up, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Field(S.Field)->Text(), S.After);
    EXPECT_TRUE(Field(S.Field)->hasFocus());
    QTest::keyClick(Field(S.Field), Qt::Key_Tab);
    QApplication::processEvents();
    TExpBase* P = ParamOf(S.Field);
    EXPECT_FALSE(P->HasExpression());
    EXPECT_NEAR(ValueOf(P), S.Value, 1e-9);
  }
  ASSERT_NO_FATAL_FAILURE(Type("FldWidth", "100"));
  ASSERT_NO_FATAL_FAILURE(Post());

  // Undo takes a posted edit back: a number typed over a formula, and a
  // formula typed over a number.
  for (const auto& [Typed, Earlier] : {std::pair{"DX/8", "100.000"}, std::pair{"100", "DX/8"}}) {
    SCOPED_TRACE(Typed);
    ASSERT_NO_FATAL_FAILURE(Edit(Pocket));
    ASSERT_EQ(Field("FldWidth")->Text(), Earlier);
    ASSERT_NO_FATAL_FAILURE(Type("FldWidth", Typed));
    ASSERT_NO_FATAL_FAILURE(Post());
    Click("BtnUndo");
    Pocket = First<TItemRT>();
    ASSERT_NE(Pocket, nullptr);
    EXPECT_EQ(Pocket->Width()->Expression(), std::string(Earlier) == "DX/8" ? "DX/8" : "");
    EXPECT_NEAR(ValueOf(Pocket->Width()), std::string(Earlier) == "DX/8" ? 89.5 : 100, 1e-9);
    ASSERT_NO_FATAL_FAILURE(Edit(Pocket));
    EXPECT_EQ(Field("FldWidth")->Text(), Earlier);
    ASSERT_NO_FATAL_FAILURE(Type("FldWidth", Typed));
    ASSERT_NO_FATAL_FAILURE(Post());
  }
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// The tool window and the panel's parameters keep formulas too (the
// coordinate windows' are tested with those windows): the depth typed into
// the vertical drilling's window "Aktuell" is the depth of the drillings the
// tool builds, and a clearance typed into the panel's parameters follows the
// panel.
TEST_F(FormulaFields, TheToolWindowAndThePanelParametersTakeFormulas) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  const Integer Before = Doc().ItemPlatte()->Elements().Count();
  auto* Tool = Editor->findChild<QToolButton*>("ConVB");
  ASSERT_NE(Tool, nullptr);
  Tool->click();
  ASSERT_NE(Editor->Constructor(), nullptr);
  TAktuell* Aktuell = Editor->Constructor()->GetAktuell();
  ASSERT_NE(Aktuell, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(Aktuell->isVisible());
  QApplication::setActiveWindow(Aktuell);
  auto* Depth = Aktuell->findChild<TFormelField*>("FldAktZ");
  ASSERT_NE(Depth, nullptr);
  Depth->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  Depth->selectAll();
  QTest::keyClicks(Depth, "DZ-4");
  QTest::keyClick(Depth, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Depth->Text(), "DZ-4");

  // A click into the drawing builds the drilling there.
  QApplication::setActiveWindow(Editor);
  TPoint S;
  ASSERT_TRUE(Doc().RealWorld().WorldToScreen(TVektor{100, 100, 0}, S));
  const QPoint At = Editor->PaintBox1()->mapTo(Editor, QPoint(S.X, S.Y));
  QTest::mouseMove(Editor->windowHandle(), At);
  QTest::mouseClick(Editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, At);
  QApplication::processEvents();
  ASSERT_EQ(Doc().ItemPlatte()->Elements().Count(), Before + 1) << "no drilling built";
  auto* Built = dynamic_cast<TItemBohrung*>(Doc().ItemPlatte()->Elements().Last());
  ASSERT_NE(Built, nullptr);
  EXPECT_EQ(Built->Depth()->Expression(), "DZ-4");
  EXPECT_NEAR(Built->Depth()->Value(), 15, 1e-9);
  QTest::keyClick(Editor->ScrollBox(), Qt::Key_Escape);
  QTest::keyClick(Editor->ScrollBox(), Qt::Key_Escape);
  ASSERT_EQ(Editor->Constructor(), nullptr);

  // "Parameter": the clearance in X typed as a formula, OK.
  QTimer::singleShot(0, [] {
    QWidget* W = QApplication::activeModalWidget();
    if (!W) return;
    QApplication::setActiveWindow(W);
    auto* X = dynamic_cast<TFormelField*>(W->findChild<QLineEdit*>("FldFinX"));
    auto* Ok = W->findChild<QPushButton*>("BtnOK");
    if (!X || !Ok) {
      W->close();
      return;
    }
    X->setFocus(Qt::OtherFocusReason);
    X->selectAll();
    QTest::keyClicks(X, "DX+50");
    QTest::keyClick(X, Qt::Key_Tab);
    Ok->click();
  });
  Trigger("PMParameter");
  TExpDouble* FinX = Doc().ItemPanel()->Fin()->X();
  EXPECT_EQ(FinX->Expression(), "DX+50");
  ASSERT_NO_FATAL_FAILURE(SetWidth(650));
  EXPECT_NEAR(FinX->Value(), 700, 1e-9);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// A job-list row's panel edited in the editor: the formula typed into an
// item's form stays through the hand-back, a width typed into the row and
// the job list written and read again ("Einrichten"), and "Ja" on leaving
// writes it into the user's file.
TEST_F(FormulaFields, AFormulaTypedIntoARowsPanelFollowsTheRow) {
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  Jobs->SetAutoGenerate(false);
  Jobs->NewJobList();
  const fs::path Door = Dir / "Tuer.LDF";
  Jobs->ApplyCellEdit(1, 1, Door.string());
  TKelmDoc* Row = Jobs->GetRowDocument(1);
  ASSERT_NE(Row, nullptr);
  Jobs->EditRowDocument(Row);
  QApplication::processEvents();
  ASSERT_EQ(Editor->GetDocument(), Row);
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0X", "DX/2"));
  ASSERT_NO_FATAL_FAILURE(Post());
  // Leaving the row's panel, its changes saved.
  Ui->Answers = {mrYes};
  ASSERT_TRUE(NcPartOf(*Editor)->QueryEndJobDocumentEdit());
  Ui->Answers.clear();
  std::erase(Shown, TextLookup("save_changes"));
  ASSERT_NE(Editor->GetDocument(), Row);
  {
    TKelmDoc Saved;
    Saved.LoadFromFile(Door.string());
    TItemRT* Pocket = nullptr;
    for (Integer I = 0; I < Saved.ItemPlatte()->Elements().Count() && !Pocket; ++I)
      Pocket = dynamic_cast<TItemRT*>(Saved.ItemPlatte()->Elements().Items(I));
    ASSERT_NE(Pocket, nullptr);
    EXPECT_EQ(Pocket->P0()->PosX()->Expression(), "DX/2");
  }

  auto PocketX = [&]() -> TPosRef* {
    TKelmDoc* D = Jobs->GetRowDocument(1);
    EXPECT_NE(D, nullptr);
    for (Integer I = 0; D && I < D->ItemPlatte()->Elements().Count(); ++I)
      if (auto* P = dynamic_cast<TItemRT*>(D->ItemPlatte()->Elements().Items(I))) return P->P0()->PosX();
    ADD_FAILURE() << "no pocket";
    return nullptr;
  };
  Jobs->ApplyCellEdit(2, 1, "650");
  ASSERT_NE(PocketX(), nullptr);
  EXPECT_EQ(PocketX()->Expression(), "DX/2");
  EXPECT_NEAR(PocketX()->Value(), 325, 1e-9);
  // "Einrichten": the configuration editor closes unchanged, and the rows
  // come back through the temporary job list.
  QTimer::singleShot(0, [] {
    if (QWidget* W = QApplication::activeModalWidget()) W->close();
  });
  Jobs->SoftKeyButton(0, 8)->click();
  QApplication::processEvents();
  ASSERT_NE(PocketX(), nullptr);
  EXPECT_EQ(PocketX()->Expression(), "DX/2");
  EXPECT_NEAR(PocketX()->Value(), 325, 1e-9);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

}  // namespace
}  // namespace kl::test
