/*
 * Checks how edge records and global machine values are turned into dialog fields and back, first
 * through the plain conversion functions and then through the dialog itself. The dialog cases load
 * a demo definition, edit fields and call Store, or run the modal call and edit inside a callback.
 * That callback has to be registered before the modal call, which returns only once the dialog is
 * closed.
 */
#include "config_editor/Fglbpara.h"
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include "ConfigTest.h"
#include "config_editor/EdgeFrame.h"
#include "config_editor/Ftooled.h"
#include "editor/FormelField.h"

using namespace kl;
using namespace kl::test;

namespace {

using GlbParamsTest = ConfigFixture;

// Only the Z offset varies between callers. EdgeY is not set here and keeps the default of
// TEdgeRec.
TEdgeRec Edge(Extended ZOffset) {
  TEdgeRec e;
  e.Id = 3;
  e.Name = "Anschlag10";  // ten characters
  e.Fields = "A";
  e.Pos = TVektor{10, 20, 0};
  e.EdgeX = 2;
  e.StandardZOffset = ZOffset;
  return e;
}

}  // namespace

// The value -1000 marks an offset as unset. EdgeToFields shows the standard in its place, and
// FieldsToEdge turns a value equal to the standard back into -1000. With standard 5, both a stored
// -1000 and a stored 5 come back as -1000, while 7 survives.
TEST(EdgeFields, AnUnsetZOffsetStaysUnsetAlsoAfterTheStandardChanged) {
  TEdgeFields f = EdgeToFields(Edge(-1000), 5);
  EXPECT_EQ(double(f.StdOfsZ), 5);
  EXPECT_EQ(f.Nr, "3:");
  EXPECT_EQ(double(FieldsToEdge(f, 5, Edge(-1000)).StandardZOffset), -1000);
  // An own value equal to the standard is "not set".
  TEdgeFields g = EdgeToFields(Edge(5), 5);
  EXPECT_EQ(double(FieldsToEdge(g, 5, Edge(5)).StandardZOffset), -1000);
  EXPECT_EQ(double(FieldsToEdge(EdgeToFields(Edge(7), 5), 5, Edge(7)).StandardZOffset), 7);
}

// The shown code adds 1 for a nonzero X and 2 for a nonzero Y, so a stored 1 (centred) and 2 (far
// side) light the same button. If the chosen code equals the shown one, the stored values stay.
// Otherwise each axis becomes 2 or 0: X=1, Y=0 shows 1, and choosing 3 writes 2 and 2.
TEST(EdgeFields, PositionCodeKeepsACentredEdgeUnlessAnotherIsChosen) {
  // Table: EdgeX, EdgeY as stored, the code shown, the button chosen, the
  // values written back.
  struct TCase {
    Integer X, Y, Shown, Chosen, WrittenX, WrittenY;
  };
  const TCase cases[] = {
      {0, 0, 0, 0, 0, 0}, {2, 0, 1, 1, 2, 0}, {0, 2, 2, 2, 0, 2}, {2, 2, 3, 3, 2, 2},
      {1, 0, 1, 1, 1, 0},  // centred in X, untouched: stays centred
      {0, 1, 2, 2, 0, 1}, {1, 1, 3, 3, 1, 1},
      {1, 0, 1, 3, 2, 2},  // another button: far side in both
      {1, 1, 3, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    TEdgeRec e = Edge(-1000);
    e.EdgeX = c.X;
    e.EdgeY = c.Y;
    TEdgeFields f = EdgeToFields(e, 0);
    EXPECT_EQ(f.PosCode, c.Shown) << c.X << "," << c.Y;
    f.PosCode = c.Chosen;
    // The original record goes in as well, because the code alone cannot tell a centred edge from
    // a far one.
    const TEdgeRec r = FieldsToEdge(f, 0, e);
    EXPECT_EQ(r.EdgeX, c.WrittenX) << c.X << "," << c.Y << " -> " << c.Chosen;
    EXPECT_EQ(r.EdgeY, c.WrittenY) << c.X << "," << c.Y << " -> " << c.Chosen;
  }
}

// Button numbers are built from the signs: a negative X adds 1 and a negative Y adds 2, so X=1,
// Y=-1 is button 2.
TEST(GlbFields, OriginButtonsMapBothWays) {
  struct TCase {
    Integer Button, X, Y;
  };
  for (const TCase c : {TCase{0, 1, 1}, TCase{1, -1, 1}, TCase{2, 1, -1}, TCase{3, -1, -1}}) {
    EXPECT_EQ(OriginButton(c.X, c.Y), c.Button);
    // No row of the table expects 0, so a value that OriginEdge left unwritten would show up.
    Integer x = 0, y = 0;
    OriginEdge(c.Button, x, y);
    EXPECT_EQ(x, c.X);
    EXPECT_EQ(y, c.Y);
  }
}

// The fields are written to a fresh panel record, so 800 and 42 can only have arrived there by way
// of the fields. FieldName counts from 0 and GetField from 1, hence FieldName[0] ends up in
// GetField(1).
TEST_F(GlbParamsTest, FieldNamesAreCutToThreeCharactersAndTheRestRoundTrips) {
  TMaschDef& d = Demo();
  TPanelRec panel;
  panel.DX = 800;
  panel.Safe[3] = 42;
  TGlbFields f = GlbToFields(d, panel);
  EXPECT_EQ(f.FieldName[0], "A");
  EXPECT_EQ(double(f["FldMaxPX"]), 3300);
  f.FieldName[0] = "ABCDE";
  f.Num["FldMinC"] = -90;
  f.Num["FldDistX"] = 32;
  f.AxisY = -1;
  // Button 2 stands for EdgeX 1 and EdgeY -1, checked below.
  f.Origin = 2;
  TPanelRec out;
  FieldsToGlb(f, d, out);
  EXPECT_EQ(d.GetField(1).Name, "ABC");
  EXPECT_EQ(double(d.MinC), -90);
  EXPECT_EQ(double(d.Grid.DistX), 32);
  EXPECT_EQ(d.AxisY, -1);
  EXPECT_EQ(d.EdgeX, 1);
  EXPECT_EQ(d.EdgeY, -1);
  EXPECT_EQ(out.DX, 800);
  EXPECT_EQ(out.Safe[3], 42);
}

// Dialog rows count from 0 but edges from 1: row 0 shows GetEdge(1) and carries the object name
// FrEdge1. Edge 1 has no offset of its own and edge 2 has 12, so one row must follow the standard
// and the other must not.
TEST_F(GlbParamsTest, EdgeRowsFollowTheStandardZOffsetAndKeepLongNames) {
  TMaschDef& d = Demo();
  TEdgeRec e1 = d.GetEdge(1);
  e1.Name = "Anschlag10";
  e1.StandardZOffset = -1000;
  d.SetEdge(1, e1);
  TEdgeRec e2 = d.GetEdge(2);
  e2.StandardZOffset = 12;
  d.SetEdge(2, e2);
  PanelRec.DefOfsZ = 5;
  TGlbParams dlg;
  dlg.Load(d);
  ASSERT_EQ(dlg.EdgeCount(), d.EdgeCount());
  // An unset offset appears as empty text, not as the number of the standard.
  EXPECT_EQ(dlg.Edge(0)->StdOfsZ()->Text(), "");
  EXPECT_EQ(dlg.Edge(0)->EdgeName()->text().toStdString(), "Anschlag10");
  EXPECT_EQ(dlg.Edge(0)->objectName().toStdString(), "FrEdge1");
  // A new standard: the empty row follows it, the own value stays.
  SetNumFieldValue(dlg.Field("FldDefOfsZ"), 8);
  // Leaving the field is triggered by hand, as no user moves the focus here. Afterwards the dialog
  // must report 8 as its standard.
  dlg.Field("FldDefOfsZ")->LeaveField();
  EXPECT_EQ(double(dlg.DefaultZOffset()), 8);
  EXPECT_EQ(dlg.Edge(0)->StdOfsZ()->Text(), "");
  EXPECT_EQ(double(NumFieldValue(dlg.Edge(1)->StdOfsZ())), 12);
  dlg.Store(d);
  // The empty row is stored as -1000 again and not as 8, so the edge keeps following later
  // standards.
  EXPECT_EQ(double(d.GetEdge(1).StandardZOffset), -1000);
  EXPECT_EQ(d.GetEdge(1).Name, "Anschlag10");
  EXPECT_EQ(double(d.GetEdge(2).StandardZOffset), 12);
  // The panel defaults went to the settings file.
  EXPECT_EQ(Ini->ReadFloat("Panel", "DefOfsZ", 0), 8);
}

TEST_F(GlbParamsTest, AxisLabelsAndOriginButtonsShowTheDefinition) {
  TMaschDef& d = Demo();
  d.AxisY = -1;
  // X=-1 with Y=1 belongs to button 1, which Load has to check.
  d.EdgeX = -1;
  d.EdgeY = 1;
  TGlbParams dlg;
  dlg.Load(d);
  EXPECT_EQ(dlg.AxisLabel(0)->text().toStdString(), "+X");
  EXPECT_EQ(dlg.AxisLabel(1)->text().toStdString(), "-Y");
  EXPECT_TRUE(dlg.OriginButtonAt(1)->isChecked());
  dlg.ToggleAxis(0);
  EXPECT_EQ(dlg.AxisLabel(0)->text().toStdString(), "-X");
  // Button 3 means -1 on both axes, so Store must change EdgeY and leave EdgeX at -1.
  dlg.OriginButtonAt(3)->setChecked(true);
  dlg.Store(d);
  EXPECT_EQ(d.AxisX, -1);
  EXPECT_EQ(d.EdgeX, -1);
  EXPECT_EQ(d.EdgeY, -1);
}

TEST_F(GlbParamsTest, NoEdgesShowNoRowAndAbortIsExemptFromValidation) {
  TGlbParams dlg;
  dlg.SetEdgeCount(3);
  EXPECT_EQ(dlg.EdgeCount(), 3);
  dlg.SetEdgeCount(0);
  EXPECT_EQ(dlg.EdgeCount(), 0);
  // The search goes by object name through the whole widget tree, so rows that were merely hidden
  // would still be found. Reducing the count has to take them out of the tree at once.
  EXPECT_TRUE(dlg.findChildren<QWidget*>(QRegularExpression("^FrEdge")).isEmpty());
  EXPECT_TRUE(dlg.BtnCancel()->property("klValidationExempt").toBool());
}

// The same edit of FldMinC is made twice, first rejected and then accepted. The second run proves
// that the edit does reach the definition, so the unchanged 0 after the first one is due to the
// cancel.
TEST_F(GlbParamsTest, CancelChangesNeitherDefinitionNorSettings) {
  TMaschDef& d = Demo();
  const std::string before = ReadBytes(root_ / "KELMORA.INI");
  WhenModal([](QWidget* W) {
    auto* g = static_cast<TGlbParams*>(W);
    SetNumFieldValue(g->Field("FldMinC"), -45);
    SetNumFieldValue(g->Field("FldDX"), 1234);
    g->reject();
  });
  EXPECT_FALSE(EditGlobalParams(d));
  EXPECT_EQ(double(d.MinC), 0);
  // Comparing raw bytes also notices a settings file that was rewritten with equal values in
  // another layout.
  EXPECT_EQ(ReadBytes(root_ / "KELMORA.INI"), before);
  WhenModal([](QWidget* W) {
    auto* g = static_cast<TGlbParams*>(W);
    SetNumFieldValue(g->Field("FldMinC"), -45);
    g->accept();
  });
  EXPECT_TRUE(EditGlobalParams(d));
  EXPECT_EQ(double(d.MinC), -45);
}

// The back image in a folder that Windows-1252 cannot name: the field shows
// the name as the file system spells it, and a name typed there with such
// letters leads to its file.
TEST_F(GlbParamsTest, TheBackImageFieldShowsAndTakesNamesAsTheFileSystemSpellsThem) {
  // The first and last letters of the folder name are missing from Windows-1252 while the second
  // exists there, so the path mixes both kinds.
  const std::filesystem::path Folder = root_ / u8"\u0141\u00F3d\u017A";
  std::filesystem::create_directories(Folder);
  const std::filesystem::path Shown = Folder / "Tisch.DXF";
  const std::filesystem::path Typed = Folder / u8"\u0141awa.DXF";
  // Both files must exist, since the final check looks for the typed one on disk.
  for (const auto& F : {Shown, Typed}) WriteBytes(F, ReadBytes(conf_ / "DEMO840D_TISCH.DXF"));
  TMaschDef& d = Demo();
  // BackImage holds the name in the program's own form, so the host path is converted first.
  // ResolvePath leads back to the host path below.
  d.BackImage = HostPathAsName(Shown.string());
  // Filled inside the callback and compared after the modal call has returned.
  QString Field;
  WhenModal([&](QWidget* W) {
    auto* Back = W->findChild<QLineEdit*>("FldBackImage");
    ASSERT_NE(Back, nullptr);
    Field = Back->text();
    Back->setText(QString::fromStdString(Typed.string()));
    static_cast<TGlbParams*>(W)->accept();
  });
  ASSERT_TRUE(EditGlobalParams(d));
  EXPECT_EQ(Field.toStdString(), Shown.string());
  EXPECT_EQ(ResolvePath(d.BackImage), Typed.string());
  EXPECT_TRUE(FileExists(d.BackImage));
}
