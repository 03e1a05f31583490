// Formulas typed into the editor's fields on the shipped installation, as a
// user types them (a click into the field, the keys, Tab): the item forms
// keep a formula as the parameter's expression, so that the items follow the
// panel on the screen, into the machine program and through a save.
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/Aktuell.h"
#include "editor/FormelField.h"
#include "editor/ItemCommands.h"
#include "editor/Main.h"
#include "editor/NcPart.h"
#include "editor/PanelParams.h"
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
#include "platform/SysUtils.h"
#include "tests/programs/Installation.h"
#include "tests/support/HangGuard.h"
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
    return FirstIn<T>(Doc());
  }
  template <class T>
  static T* FirstIn(TKelmDoc& Doc) {
    std::function<T*(TItemGruppe&)> Walk = [&](TItemGruppe& G) -> T* {
      for (Integer I = 0; I < G.Elements().Count(); ++I) {
        TItemBase* E = G.Elements().Items(I);
        if (auto* R = dynamic_cast<T*>(E)) return R;
        if (auto* Sub = dynamic_cast<TItemGruppe*>(E))
          if (T* R = Walk(*Sub)) return R;
      }
      return nullptr;
    };
    return Walk(*Doc.ItemPlatte());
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

  // The job list, new, with File in its first row; the rows' programs are
  // not generated on their own.
  TJobListForm* JobListWith(const fs::path& File) {
    auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
    EXPECT_NE(Jobs, nullptr);
    if (!Jobs) return nullptr;
    Jobs->SetAutoGenerate(false);
    Jobs->NewJobList();
    Jobs->ApplyCellEdit(1, 1, File.string());
    return Jobs;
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
  const fs::path Door = Dir / "Tuer.LDF";
  TJobListForm* Jobs = JobListWith(Door);
  ASSERT_NE(Jobs, nullptr);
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
    TItemRT* Pocket = FirstIn<TItemRT>(Saved);
    ASSERT_NE(Pocket, nullptr);
    EXPECT_EQ(Pocket->P0()->PosX()->Expression(), "DX/2");
  }

  auto PocketX = [&]() -> TPosRef* {
    TKelmDoc* D = Jobs->GetRowDocument(1);
    EXPECT_NE(D, nullptr);
    TItemRT* P = D ? FirstIn<TItemRT>(*D) : nullptr;
    EXPECT_NE(P, nullptr) << "no pocket";
    return P ? P->P0()->PosX() : nullptr;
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


// Formulas whose values are not whole typed into a hole row's count, cycle
// and feed: each follows every width rounded, on the screen, in the machine
// program and through a save.
TEST_F(FormulaFields, AnIntegerFormulaTakesItsValueRoundedAtEveryWidth) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Seitenwand.LDF"));
  ASSERT_NO_FATAL_FAILURE(SetWidth(716));
  TItemLochreihe* Row = First<TItemLochreihe>();
  ASSERT_NO_FATAL_FAILURE(Edit(Row));
  auto* ByCount = Editor->PanelRight()->findChild<QRadioButton*>("RbCount");
  ASSERT_NE(ByCount, nullptr);
  QTest::mouseClick(ByCount, Qt::LeftButton, Qt::NoModifier, QPoint(4, ByCount->height() / 2));
  ASSERT_TRUE(ByCount->isChecked());
  ASSERT_NO_FATAL_FAILURE(Type("FldCount", "DX/100"));
  EXPECT_EQ(Field("FldCount")->Hint(), "DX/100 = 7.16");
  ASSERT_NO_FATAL_FAILURE(Type("FldCycle", "DX/200"));
  ASSERT_NO_FATAL_FAILURE(Type("FldFeed", "DX/10"));
  ASSERT_NO_FATAL_FAILURE(Post());
  Row = First<TItemLochreihe>();
  ASSERT_TRUE(Row->C_Count());
  // The row's holes in the program: the drillings on its line with its
  // feed (2500 mm/min at 100%) and cycle.
  const std::string OnRow = "," + FloatToStr(Row->Pos()->PosY()->Value()) + ",";
  auto HolesInProgram = [&](const std::string& Text, Integer Feed, Integer Cycle) {
    std::size_t N = 0;
    std::istringstream In(Text);
    const std::string Tail = "," + std::to_string(25 * Feed) + "," + std::to_string(Cycle) + ")";
    for (std::string L; std::getline(In, L);) {
      if (L.ends_with('\r')) L.pop_back();
      if (L.find(" BORINGVER(") != std::string::npos && L.find(OnRow) != std::string::npos &&
          L.ends_with(Tail))
        ++N;
    }
    return N;
  };
  const struct {
    int Width;
    Integer Count, Cycle, Feed;
  } Cases[] = {{1000, 10, 5, 100}, {730, 7, 4, 73}, {880, 9, 4, 88}, {750, 8, 4, 75}, {716, 7, 4, 72}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Width);
    ASSERT_NO_FATAL_FAILURE(SetWidth(C.Width));
    Row = First<TItemLochreihe>();
    EXPECT_EQ(Row->Count()->Value(), C.Count);
    EXPECT_EQ(Row->Cycle()->Value(), C.Cycle);
    EXPECT_EQ(Row->Feed()->Value(), C.Feed);
    EXPECT_EQ(HolesInProgram(Program(), C.Feed, C.Cycle), std::size_t(C.Count));
  }
  const fs::path Saved = Root / "Seitenwand-rounded.LDF";
  Ui->SaveFiles = {Saved.string()};
  Trigger("MFileSaveAs");
  {
    TKelmDoc File;
    File.LoadFromFile(Saved.string());
    TItemLochreihe* Back = FirstIn<TItemLochreihe>(File);
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->Count()->Expression(), "DX/100");
    EXPECT_EQ(Back->Count()->Value(), 7);
  }
  // A job-list row of the file counts its holes from the row's width.
  TJobListForm* Jobs = JobListWith(Saved);
  ASSERT_NE(Jobs, nullptr);
  for (const auto& [Width, Count] : std::vector<std::pair<const char*, Integer>>{{"1000", 10}, {"730", 7}}) {
    Jobs->ApplyCellEdit(2, 1, Width);
    TKelmDoc* Doc = Jobs->GetRowDocument(1);
    ASSERT_NE(Doc, nullptr);
    TItemLochreihe* InRow = FirstIn<TItemLochreihe>(*Doc);
    ASSERT_NE(InRow, nullptr);
    EXPECT_EQ(InRow->Count()->Value(), Count) << Width;
  }
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// "Parameter" with the lines typed into its variables table (name, Enter,
// formula, Enter), then OK. True when OK closed the dialog; when it kept it
// open with a message (recorded in Shown), Escape closes it.
bool ParameterLines(TKelmoraForm* Editor, const std::vector<std::string>& Shown,
                    const std::vector<std::pair<std::string, std::string>>& Lines) {
  bool Closed = true;
  QTimer::singleShot(0, Editor, [&] {
    TPanelParams* Dlg = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* P = dynamic_cast<TPanelParams*>(W); P && P->isVisible()) Dlg = P;
    if (!Dlg) return;
    QApplication::setActiveWindow(Dlg);
    Settle();
    auto* Grid = Dlg->findChild<QTableWidget*>("GridVars");
    // Below the lines there already are: Tab in the last cell appends one.
    if (Grid->rowCount() > 1 || !Grid->item(0, 0)->text().isEmpty()) {
      Grid->setCurrentCell(Grid->rowCount() - 1, 1);
      Keys({Qt::Key_Tab});
    }
    for (const auto& [Name, Formula] : Lines) {
      std::vector<int> Typed(Name.begin(), Name.end());
      Typed.push_back(Qt::Key_Return);
      Keys(Typed);
      Settle();
      Typed.assign(Formula.begin(), Formula.end());
      Typed.push_back(Qt::Key_Return);
      Keys(Typed);
      Settle();
    }
    const std::size_t Messages = Shown.size();
    QTest::mouseClick(Dlg->findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    Settle();
    if (Shown.size() > Messages) {
      Closed = false;
      EXPECT_TRUE(Dlg->isVisible());
      QTest::keyClick(Dlg, Qt::Key_Escape);
    }
  });
  Editor->findChild<QAction*>("PMParameter")->trigger();
  Settle();
  return Closed;
}

// "Parameter" once more: the rows it lists, as name=value. Then Escape,
// OK, or every row deleted (Ctrl+Delete) and OK.
enum class TRowsThen { Escape, Ok, DeleteAll };
// Picture names the dialog's picture kept for a look (KL_TEST_PICTURES).
std::vector<std::string> ParameterRows(TKelmoraForm* Editor, TRowsThen Then, const std::string& Picture = {}) {
  std::vector<std::string> Listed;
  QTimer::singleShot(0, Editor, [&] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* P = dynamic_cast<TPanelParams*>(W); P && P->isVisible()) {
        QApplication::setActiveWindow(P);
        Settle();
        auto* Grid = P->findChild<QTableWidget*>("GridVars");
        auto Cell = [&](int R, int C) { return Grid->item(R, C) ? FromQ(Grid->item(R, C)->text()) : std::string(); };
        for (int R = 0; R < Grid->rowCount(); ++R)
          if (!Cell(R, 0).empty()) Listed.push_back(Cell(R, 0) + "=" + Cell(R, 1));
        if (!Picture.empty()) Keep(PictureOf(*P), Picture);
        if (Then == TRowsThen::Escape) {
          QTest::keyClick(P, Qt::Key_Escape);
          return;
        }
        if (Then == TRowsThen::DeleteAll) {
          Grid->setFocus();
          for (std::size_t I = 0; I < Listed.size(); ++I) {
            Grid->setCurrentCell(0, 0);
            QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
          }
        }
        QTest::mouseClick(P->findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
      }
  });
  Editor->findChild<QAction*>("PMParameter")->trigger();
  Settle();
  return Listed;
}

// Parameter lines that read each other give their values at once, whatever
// their order: the pocket placed at A follows the width in the program.
TEST_F(FormulaFields, ParameterLinesReadEachOtherInAnyOrder) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"A", "B+1"}, {"B", "DX/2"}}));
  EXPECT_EQ(Doc().Params()->Values("A"), "B+1");
  EXPECT_EQ(Doc().Variable("A"), 359);
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0X", "A"));
  EXPECT_EQ(Field("FldP0X")->Hint(), "A = 359mm");
  ASSERT_NO_FATAL_FAILURE(Post());
  EXPECT_NE(Program().find("G0 X359 Y366"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(SetWidth(650));
  EXPECT_EQ(Doc().Variable("A"), 326);
  EXPECT_NE(Program().find("G0 X326 Y366"), std::string::npos);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// Definitions that read themselves have no value. Typed into the panel bar
// or the parameters dialog they are refused with the circle named; stored
// in a file (written so by a script) they open with the circle told once,
// and the width, the variables, the drawing and the program stay as they
// are through later edits.
TEST_F(FormulaFields, ACircleIsRefusedWhereItIsTypedAndHeldWhereItStands) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  const std::string Circle = TextLookup("circular_definition") + ": ";
  ASSERT_EQ(Circle, "Zirkelbezug: ");
  TFormelField* Width = Field("FldDX");
  auto Refused = [&](const std::string& Typed, const std::string& Error) {
    SCOPED_TRACE(Typed);
    QApplication::setActiveWindow(Editor);
    Width->setFocus(Qt::MouseFocusReason);
    Width->selectAll();
    QTest::keyClicks(Width, ToQ(Typed));
    QTest::keyClick(Width, Qt::Key_Tab);
    Settle();
    EXPECT_TRUE(Width->hasFocus());
    EXPECT_EQ(Width->LastError(), Error);
    EXPECT_FALSE(Doc().ItemPanel()->Dim()->X()->HasExpression());
    EXPECT_EQ(Doc().ItemPanel()->DX(), 716);
    Width->selectAll();
    QTest::keyClicks(Width, "716");
    QTest::keyClick(Width, Qt::Key_Tab);
    Settle();
    EXPECT_FALSE(Width->hasFocus());
  };
  Refused("DX+10", Circle + "DX -> DX");
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"B", "DX/2"}}));
  Refused("B*2", Circle + "DX -> B -> DX");

  ASSERT_FALSE(ParameterLines(Editor, Shown, {{"ZZ", "YY+1"}, {"YY", "ZZ*2"}}));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], Circle + "ZZ -> YY -> ZZ\nZZ=YY+1\nYY=ZZ*2");
  Shown.clear();
  EXPECT_EQ(Doc().Params()->IndexOfName("ZZ"), -1);

  // A file holding circles, as a script leaves it: a width reading itself
  // and two lines reading each other, with a hinge cup's size on them.
  Doc().Params()->Add("ZZ=YY+1");
  Doc().Params()->Add("YY=ZZ*2");
  auto* Cup = First<TItemBohrung>();
  ASSERT_NE(Cup, nullptr);
  Cup->Diameter()->SetExpression("ZZ+35");
  Doc().ItemPanel()->Dim()->X()->SetExpression("DX+10");
  const fs::path Saved = Root / "Tuer-circle.LDF";
  Ui->SaveFiles = {Saved.string()};
  Trigger("MFileSaveAs");
  Settle();
  Shown.clear();
  for (int Opened = 0; Opened < 2; ++Opened) {
    SCOPED_TRACE(Opened ? "opened again" : "opened");
    ASSERT_NO_FATAL_FAILURE(Open(Saved));
    Settle();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], Circle + "DX -> DX\n" + Circle + "ZZ -> YY -> ZZ\n" +
                            TextLookup("circular_values_held"));
    Shown.clear();
    const QImage Before = PictureOf(*Editor->PaintBox1());
    const std::string Program0 = Program();
    const Extended Diameter = First<TItemBohrung>()->Diameter()->Value();
    for (const char* Thickness : {"20", "19"}) {
      ASSERT_NO_FATAL_FAILURE(Type("FldDZ", Thickness));
      EXPECT_EQ(Doc().ItemPanel()->DX(), 716);
      EXPECT_EQ(Doc().Variable("DX"), 716);
      EXPECT_EQ(Doc().Variable("ZZ"), 0);
      EXPECT_EQ(First<TItemBohrung>()->Diameter()->Value(), Diameter);
    }
    EXPECT_EQ(Program(), Program0);
    const QImage After = PictureOf(*Editor->PaintBox1());
    Keep(After, "circle_held");
    EXPECT_TRUE(After == Before) << "the drawing moved";
    EXPECT_TRUE(Shown.empty()) << Shown.front();
  }
  // Mended in the panel bar, the width follows its formula again, and the
  // circle left is not told again.
  ASSERT_NO_FATAL_FAILURE(Type("FldDX", "DY+16"));
  EXPECT_EQ(Doc().ItemPanel()->DX(), Doc().ItemPanel()->DY() + 16);
  EXPECT_EQ(Doc().Variable("DX"), Doc().ItemPanel()->DY() + 16);
  Settle();
  EXPECT_TRUE(Shown.empty()) << Shown.front();

  // A job-list row of the file: it names its stop, the file and its circles once,
  // the values are held there too, and a width typed into the row replaces
  // the circle's formula.
  TJobListForm* Jobs = JobListWith(Saved);
  ASSERT_NE(Jobs, nullptr);
  Settle();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "A links: " + Saved.string() + "\n" + Circle + "DX -> DX\n" + Circle +
                          "ZZ -> YY -> ZZ\n" + TextLookup("circular_values_held"));
  Shown.clear();
  TKelmDoc* Row = Jobs->GetRowDocument(1);
  ASSERT_NE(Row, nullptr);
  for (int I = 0; I < 2; ++I) {
    Row->PanelChanged();
    EXPECT_EQ(Row->ItemPanel()->DX(), 716);
  }
  Jobs->ApplyCellEdit(2, 1, "800");
  Row = Jobs->GetRowDocument(1);
  EXPECT_FALSE(Row->ItemPanel()->Dim()->X()->HasExpression());
  EXPECT_EQ(Row->ItemPanel()->DX(), 800);
  EXPECT_EQ(Row->Variable("DX"), 800);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// A line that divides by names given below it has its value at once: in
// the program made straight after opening, in a job-list row of the file,
// and where a line gives a number only with the values of the lines above.
// No circle is told where the lines do not read one another: a name given
// twice whose last line gives no number, a name in an operand the
// condition skips.
TEST_F(FormulaFields, ALineDividingByNamesGivenBelowHasItsValueAtOnce) {
  const struct {
    std::vector<std::pair<std::string, std::string>> Lines;
    const char* Name;    // the name a drilling is placed by
    const char* Value;   // its value on the door, as the program writes it
    Extended Wider;      // its value once the row's panel is 1000 wide
  } Cases[] = {
      {{{"N", "DX / T + R"}, {"T", "32"}, {"R", "5"}}, "N", "27.375", 36.25},
      {{{"N", "DX/T"}, {"T", "32"}, {"T", "1/0"}, {"N", "N+1"}}, "N", "23.375", 32.25},
      {{{"A", "Ord((1 > 0) or (B > 0))"}, {"B", "A+1"}}, "B", "2", 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Lines[0].second);
    ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
    ASSERT_TRUE(ParameterLines(Editor, Shown, C.Lines)) << Shown.back();
    EXPECT_EQ(FloatToStr(Doc().Variable(C.Name)), C.Value);
    ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
    ASSERT_NO_FATAL_FAILURE(Type("FldP0X", C.Name));
    ASSERT_NO_FATAL_FAILURE(Post());
    const fs::path Saved = Root / (std::string("Tuer-") + C.Name + ".LDF");
    Ui->SaveFiles = {Saved.string()};
    Trigger("MFileSaveAs");
    ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
    ASSERT_NO_FATAL_FAILURE(Open(Saved));
    Settle();
    EXPECT_EQ(FloatToStr(Doc().Variable(C.Name)), C.Value);
    EXPECT_NE(Program().find(std::string("G0 X") + C.Value + " Y366"), std::string::npos);
    TJobListForm* Jobs = JobListWith(Saved);
    ASSERT_NE(Jobs, nullptr);
    TKelmDoc* Row = Jobs->GetRowDocument(1);
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(FloatToStr(Row->Variable(C.Name)), C.Value);
    Jobs->ApplyCellEdit(2, 1, "1000");
    EXPECT_EQ(Jobs->GetRowDocument(1)->Variable(C.Name), C.Wider);
    Settle();
    EXPECT_TRUE(Shown.empty()) << Shown.front();
  }

  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"T", "4"}, {"N", "DX/T"}, {"N", "N+1"}}));
  EXPECT_EQ(Doc().Variable("N"), 180);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// A circle beside another line of its name (as a script leaves it) holds
// still: a pocket placed by that name stays where it is through edits, a
// save and an open.
TEST_F(FormulaFields, ACircleBesideAnotherLineOfItsNameHoldsStill) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  for (const char* L : {"A=B", "B=A", "A=A+1"}) Doc().Params()->Add(L);
  ASSERT_NO_FATAL_FAILURE(Type("FldDZ", "20"));
  Settle();
  ASSERT_EQ(Shown.size(), 1u);
  Shown.clear();
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0X", "A*10"));
  ASSERT_NO_FATAL_FAILURE(Post());
  // The program's lines, without its name, which the save changes.
  auto Moves = [this] {
    const std::string P = Program();
    return P.substr(std::min(P.find("N10 "), P.size()));
  };
  const std::string Program0 = Moves();
  EXPECT_NE(Program0.find("G0 X10 Y366"), std::string::npos);
  const QImage Before = PictureOf(*Editor->PaintBox1());
  const fs::path Saved = Root / "Tuer-A.LDF";
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round ? "opened again" : "typed");
    for (const char* Thickness : {"19", "20"}) {
      ASSERT_NO_FATAL_FAILURE(Type("FldDZ", Thickness));
      EXPECT_EQ(Doc().Variable("A"), 1);
    }
    EXPECT_EQ(Moves(), Program0);
    const QImage After = PictureOf(*Editor->PaintBox1());
    Keep(After, "circle_beside_a_line");
    EXPECT_TRUE(After == Before) << "the drawing moved";
    Ui->SaveFiles = {Saved.string()};
    Trigger("MFileSaveAs");
    ASSERT_NO_FATAL_FAILURE(Open(Saved));
    Settle();
    ASSERT_EQ(Shown.size(), 1u);
    Shown.clear();
    EXPECT_EQ(Moves(), Program0);
  }
}

// The panel has one size, with which it is drawn and machined and which its
// variable, its field and every item read: a thickness given by the globals
// and again by a line, and a width given by a line of its name.
TEST_F(FormulaFields, OnePanelHasOneSize) {
  {
    std::ofstream Globals(ResolvePath(SystemRec.GlobFile), std::ios::binary);
    Globals << "Staerke = 19\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_NO_FATAL_FAILURE(Type("FldDZ", "Staerke"));
  EXPECT_EQ(Doc().ItemPanel()->DZ(), 19);
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"Staerke", "22"}, {"Durch", "DZ+1"}}));
  EXPECT_EQ(Doc().ItemPanel()->DZ(), 22);
  EXPECT_EQ(Doc().Variable("DZ"), 22);
  EXPECT_EQ(Doc().Variable("Durch"), 23);
  EXPECT_EQ(Field("FldDZ")->Hint(), "Staerke = 22mm");

  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"B", "DX/2"}, {"DX", "900"}}));
  EXPECT_EQ(Doc().ItemPanel()->DX(), 900);
  EXPECT_EQ(Doc().Variable("B"), 450);
  EXPECT_EQ(Field("FldDX")->Text(), "DX");
  EXPECT_EQ(Field("FldDX")->Hint(), "DX = 900mm");
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0X", "B"));
  ASSERT_NO_FATAL_FAILURE(Post());
  EXPECT_NE(Program().find("G0 X450 Y366"), std::string::npos);
  Keep(PictureOf(*Editor->PaintBox1()), "panel_follows_its_line");
  // A held size's hint shows the value it keeps.
  Doc().ItemPanel()->Dim()->Y()->SetExpression("DY+10");
  Settle();
  Shown.clear();
  const Double Height = Doc().ItemPanel()->DY();
  EXPECT_EQ(Field("FldDY")->Hint(), "DY+10 = " + FloatToStr(Height) + "mm");
}

// "Parameter" refuses a circle and "Abbrechen" leaves the variables as
// they were: the next "Parameter" lists nothing of the circle.
TEST_F(FormulaFields, ARefusedCircleAndCancelLeaveTheVariables) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_FALSE(ParameterLines(Editor, Shown, {{"ZZ", "YY+1"}, {"YY", "ZZ*2"}}));
  Shown.clear();
  EXPECT_EQ(Doc().Variables().IndexOf("ZZ"), -1);
  EXPECT_EQ(Doc().Variables().IndexOf("YY"), -1);
  std::vector<std::string> Listed;
  for (const std::string& Row : ParameterRows(Editor, TRowsThen::Escape)) Listed.push_back(Row.substr(0, Row.find('=')));
  EXPECT_EQ(std::count(Listed.begin(), Listed.end(), "ZZ") + std::count(Listed.begin(), Listed.end(), "YY"), 0);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// Rows that give no number (a row named and left empty, a text, a typo, a
// division by 0) make no variable: deleted, they do not come back at the
// next "Parameter", also after a save and an open; a text line spelled with
// blanks keeps its text through "OK".
TEST_F(FormulaFields, ARowWithoutANumberMakesNoVariable) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"Kante", ""}, {"Kante", "'ABS'"}, {"Breite", "80O"}, {"Tiefe", "DX/0"}}))
      << Shown.back();
  const std::vector<std::string> Typed = {"Kante=", "Kante='ABS'", "Breite=80O", "Tiefe=DX/0"};
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Escape), Typed);
  const fs::path Saved = Root / "Tuer-Kante.LDF";
  Ui->SaveFiles = {Saved.string()};
  Trigger("MFileSaveAs");
  for (int Opened = 0; Opened < 2; ++Opened) {
    SCOPED_TRACE(Opened ? "opened" : "typed");
    for (const char* N : {"Kante", "Breite", "Tiefe"}) EXPECT_EQ(Doc().Variables().IndexOf(N), -1) << N;
    EXPECT_EQ(Doc().VarExpr("Kante"), "ABS");
    EXPECT_EQ(ParameterRows(Editor, TRowsThen::Ok), Typed);
    EXPECT_EQ(ParameterRows(Editor, TRowsThen::DeleteAll), Typed);
    EXPECT_TRUE(ParameterRows(Editor, TRowsThen::Escape).empty());
    for (int I = 0; I < Doc().Params()->Count(); ++I) EXPECT_EQ(Trim((*Doc().Params())[I]), "");
    ASSERT_NO_FATAL_FAILURE(Open(Saved));
  }
  Doc().Params()->Clear();
  Doc().Params()->Add("Kante = 'ABS'");
  Doc().PanelChanged();
  ParameterRows(Editor, TRowsThen::Ok);
  EXPECT_EQ(Doc().Params()->Text(), "Kante = 'ABS'\r\n");
  EXPECT_EQ(Doc().VarExpr("Kante"), "ABS");
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// "OK" of "Parameter" reads the typed lines with the globals that stand
// after it, which it reads from the globals file again. A circle of the
// globals alone refuses nothing (it was told at opening); mended in the
// file while the program runs, the globals no longer take part in a circle
// with a typed line, also after "Neu", and a held global follows the width
// again. A circle through typed lines is still refused.
TEST_F(FormulaFields, OkOfParameterReadsTheGlobalsThatStandAfterIt) {
  const fs::path Globals = ResolvePath(SystemRec.GlobFile);
  auto WriteGlobals = [&](const char* Text) { std::ofstream(Globals, std::ios::binary) << Text; };
  WriteGlobals("X = Y\r\nY = X\r\nG = DX/GT\r\nGT = 0\r\nG = G+1\r\n");
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  Settle();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("X -> Y -> X"), std::string::npos) << Shown[0];
  Shown.clear();
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"Q", "7"}})) << Shown.back();
  EXPECT_EQ(Doc().Variable("Q"), 7);
  EXPECT_TRUE(Shown.empty()) << Shown.front();

  WriteGlobals("X = 5\r\nG = DX/GT\r\nGT = 4\r\n");
  for (const char* Way : {"opened", "Neu"}) {
    SCOPED_TRACE(Way);
    if (std::string(Way) == "Neu") {
      Ui->Answers = {mrNo};
      Click("BtnNew");
      Settle();
      Ui->Answers.clear();
      std::erase(Shown, TextLookup("save_changes"));
    }
    // The globals in memory still hold X = Y: with them Y would read itself.
    ASSERT_TRUE(ParameterLines(Editor, Shown, {{"Y", "X+1"}})) << Shown.back();
    EXPECT_EQ(Doc().Variable("Y"), 6);
    ASSERT_NO_FATAL_FAILURE(SetWidth(800));
    EXPECT_EQ(Doc().Variable("G"), 200);
    ASSERT_NO_FATAL_FAILURE(SetWidth(716));
    EXPECT_EQ(Doc().Variable("G"), 179);
  }
  ASSERT_FALSE(ParameterLines(Editor, Shown, {{"ZZ", "YY+1"}, {"YY", "ZZ*2"}}));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], TextLookup("circular_definition") + ": ZZ -> YY -> ZZ\nZZ=YY+1\nYY=ZZ*2");
}

// A divisor typed before its line is offered as a row at the next
// "Parameter". A name read before any line gives it that the user then adds
// to the globals file gets no row: "OK" reads that file again, and a row
// would hold the name at the 0 it was read with.
TEST_F(FormulaFields, ANameAFormulaReadsIsOfferedUnlessTheGlobalsFileDefinesIt) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"Teilung", "DX/Anzahl"}})) << Shown.back();
  const std::vector<std::string> Rows = {"Teilung=DX/Anzahl", "Anzahl=0.000"};
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Ok), Rows);
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0X", "H*2"));
  ASSERT_NO_FATAL_FAILURE(Post());
  EXPECT_GE(Doc().Variables().IndexOf("H"), 0);
  std::ofstream(ResolvePath(SystemRec.GlobFile), std::ios::binary) << "H = 55\r\n";
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Ok), Rows);
  EXPECT_EQ(Doc().Variable("H"), 55);
  EXPECT_NE(Program().find("G0 X110 Y366"), std::string::npos);
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Escape), Rows);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// The rows "Parameter" offers become the panel's lines only with "OK":
// after "Abbrechen" a name the globals file gets later is let through, and
// a row kept with "OK" holds its name over a globals-file line added later.
TEST_F(FormulaFields, OfferedRowsBecomeThePanelsLinesOnlyWithOk) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0Y", "P5*2"));
  ASSERT_NO_FATAL_FAILURE(Post());
  Doc().SetModified(false);
  const std::string Lines = Doc().Params()->Text();
  const std::vector<std::string> Offered = {"P5=0.000"};
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Escape, "parameter_offers_a_row"), Offered);
  EXPECT_EQ(Doc().Params()->Text(), Lines);
  EXPECT_FALSE(Doc().Modified());
  const std::string Globals = ResolvePath(SystemRec.GlobFile);
  std::ofstream(Globals, std::ios::binary) << "P5 = 75\r\n";
  EXPECT_TRUE(ParameterRows(Editor, TRowsThen::Ok).empty());
  EXPECT_EQ(Doc().Variable("P5"), 75);
  EXPECT_NE(Program().find(" Y150"), std::string::npos);
  // The global taken out of the file again: "OK" keeps the row offered.
  std::ofstream(Globals, std::ios::binary) << "";
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Ok), (std::vector<std::string>{"P5=75.000"}));
  EXPECT_EQ(Doc().Params()->Text(), Lines + "P5=75.000\r\n");
  std::ofstream(Globals, std::ios::binary) << "P5 = 80\r\n";
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Ok), (std::vector<std::string>{"P5=75.000"}));
  EXPECT_EQ(Doc().Variable("P5"), 75);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// "Datei einfügen" of a door whose name is given twice (N=DX/T, N=N+1)
// brings both lines: the inserted drilling placed at N*10 sits where the
// door's lines put it, in the panel it is inserted into, saved, and in a
// job-list row.
TEST_F(FormulaFields, AnInsertedFileBringsEveryLineOfANewName) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"N", "DX/T"}, {"T", "32"}, {"N", "N+1"}})) << Shown.back();
  ASSERT_NO_FATAL_FAILURE(Edit(First<TItemRT>()));
  ASSERT_NO_FATAL_FAILURE(Type("FldP0X", "N*10"));
  ASSERT_NO_FATAL_FAILURE(Post());
  const fs::path Door = Root / "Tuer-N.LDF";
  Ui->SaveFiles = {Door.string()};
  Trigger("MFileSaveAs");
  Click("BtnNew");
  ASSERT_NO_FATAL_FAILURE(SetWidth(1000));
  Ui->Files = {Door.string()};
  Trigger("MFileInsert");
  Settle();
  EXPECT_EQ(Doc().Params()->Text(), "N=DX/T\r\nT=32\r\nN=N+1\r\n");
  EXPECT_EQ(Doc().Variable("N"), 32.25);
  EXPECT_NE(Program().find("G0 X322.5 "), std::string::npos);
  const fs::path Saved = Root / "Panel-N.LDF";
  Ui->SaveFiles = {Saved.string()};
  Trigger("MFileSaveAs");
  TJobListForm* Jobs = JobListWith(Saved);
  ASSERT_NE(Jobs, nullptr);
  ASSERT_NE(Jobs->GetRowDocument(1), nullptr);
  EXPECT_EQ(Jobs->GetRowDocument(1)->Variable("N"), 32.25);
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}

// "Datei einfügen" never changes the value of a name the panel gives one,
// whichever of its lines gives it.
TEST_F(FormulaFields, AnInsertedFileLeavesANameThePanelGivesAValue) {
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"A", "1"}, {"A", "2"}})) << Shown.back();
  const fs::path Door = Root / "Tuer-A.LDF";
  Ui->SaveFiles = {Door.string()};
  Trigger("MFileSaveAs");
  Click("BtnNew");
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"A", ""}, {"A", "5"}})) << Shown.back();
  Ui->Files = {Door.string()};
  Trigger("MFileInsert");
  Settle();
  EXPECT_EQ(Doc().Variable("A"), 5);
  EXPECT_EQ(ParameterRows(Editor, TRowsThen::Escape), (std::vector<std::string>{"A=", "A=5"}));
  EXPECT_TRUE(Shown.empty()) << Shown.front();
}


// Keys as the window system delivers them, to the focused widget of Window.
void KeysTo(QWidget* Window, const std::string& Typed, std::initializer_list<Qt::Key> Then = {}) {
  for (char C : Typed) QTest::keyClick(Window->windowHandle(), C);
  for (Qt::Key K : Then) QTest::keyClick(Window->windowHandle(), K);
}
// A click at the middle of W, through its window.
void ClickAt(QWidget* W, QPoint At = {}) {
  if (At.isNull()) At = W->rect().center();
  QTest::mouseClick(W->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, W->mapTo(W->window(), At));
}

// "Parameter › Funktionen" as a user writes a routine there: the page's tab,
// the editor, the script typed below what it holds, OK.
void ParameterFunction(TKelmoraForm* Editor, const std::string& Routine) {
  QTimer::singleShot(0, Editor, [&] {
    TPanelParams* Dlg = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* P = dynamic_cast<TPanelParams*>(W); P && P->isVisible()) Dlg = P;
    ASSERT_NE(Dlg, nullptr);
    QApplication::setActiveWindow(Dlg);
    Settle();
    QTabBar* Tabs = Dlg->findChild<QTabWidget*>("PageControl")->tabBar();
    ClickAt(Tabs, Tabs->tabRect(1).center());
    Settle();
    auto* Script = Dlg->findChild<QPlainTextEdit*>("EdFunctions");
    ASSERT_TRUE(Script->isVisible());
    ClickAt(Script);
    QTest::keyClick(Dlg->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    KeysTo(Dlg, Routine, {Qt::Key_Return});
    Settle();
    ClickAt(Dlg->findChild<QPushButton*>("BtnOK"));
  });
  Editor->findChild<QAction*>("PMParameter")->trigger();
  Settle();
}

// A routine that does not end, its name typed into the width with Enter:
// after a few seconds the editor stops it and tells so once; the width is
// refused as a formula without a number is, and the editor goes on with the
// edits made before, the width typed next and "Speichern".
TEST_F(FormulaFields, AnEndlessRoutineTypedIntoTheWidthIsStoppedAndToldOnce) {
  THangGuard Guard("the editor with an endless routine typed into the width");
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  ASSERT_TRUE(ParameterLines(Editor, Shown, {{"Rand", "12"}}));
  ParameterFunction(Editor, "function Endlos: Double; begin while True do ; Result := 800; end;");
  ASSERT_NE(Doc().Functions().Text().find("Endlos"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(SetWidth(650));
  TFormelField* Width = Field("FldDX");
  auto TypeWidth = [&](const std::string& Text) {
    QApplication::setActiveWindow(Editor);
    ClickAt(Width);
    QTest::keyClick(Editor->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    KeysTo(Editor, Text, {Qt::Key_Return});
    Settle();
  };
  TypeWidth("Endlos");
  ASSERT_TRUE(WaitUntil([&] { return !Shown.empty(); }));
  Settle();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], Format(TextLookup("routine_stopped"), {std::string("Endlos"), Int64(kFormulaRoutineSeconds)}));
  EXPECT_TRUE(Width->hasFocus());
  EXPECT_EQ(Width->LastError(), "syntax error: 'Endlos'");
  EXPECT_EQ(Doc().ItemPanel()->DX(), 650);
  // Asked again at once, untold.
  TypeWidth("Endlos+1");
  EXPECT_EQ(Shown.size(), 1u);
  TypeWidth("900");
  EXPECT_FALSE(Width->hasFocus());
  EXPECT_EQ(Doc().ItemPanel()->DX(), 900);
  EXPECT_EQ(Doc().Variable("Rand"), 12);
  Click("BtnSave");
  Settle();
  EXPECT_FALSE(Doc().Modified());
  ASSERT_NO_FATAL_FAILURE(Open(Dir / "Tuer.LDF"));
  EXPECT_EQ(Doc().ItemPanel()->DX(), 900);
  EXPECT_EQ(Doc().Variable("Rand"), 12);
  EXPECT_EQ(Shown.size(), 1u);
}

}  // namespace
}  // namespace kl::test
