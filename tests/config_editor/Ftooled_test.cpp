/*
 * Checks the conversion of tools to dialog fields and back, and the same rules in the running
 * dialog. A saw uses its own layout, in which length and blade core are shown at twice the stored
 * values. Execute here only loads the tool, and the separate exec call runs the dialog and writes
 * the tool when it is accepted.
 */
#include "config_editor/Ftooled.h"
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include "ConfigTest.h"
#include "editor/FormelField.h"
#include "machine/Cfgtypes.h"

using namespace kl;
using namespace kl::test;

namespace {

// The values are chosen for the conversions: Correction.y of 2 gives a blade core of 4, and a
// PosDustControl of -2 gives list index 0.
TToolDef Tool(Integer Class, Extended Length) {
  TToolDef t;
  t.Tooltype = Class;
  t.SetLength(Length);
  t.Diameter = 8;
  t.Caption = "B8";
  t.Hint = "Bohrer 8";
  t.PosDustControl = -2;
  t.Correction = TVektor{1, 2, 3};
  return t;
}

using ToolEditTest = ConfigFixture;

}  // namespace

// The saw field is labelled as a diameter, so a stored 100 is shown as 200 and halved again on the
// way back.
TEST(ToolFields, ASawShowsTwiceItsLengthAndStoresItAgain) {
  TToolDef saw = Tool(ToolClassSaw, 100);
  TToolFields f = ToolToFields(saw);
  EXPECT_TRUE(f.SawLayout);
  EXPECT_EQ(double(f["FldLength"]), 200);
  FieldsToTool(f, saw);
  EXPECT_EQ(double(saw.GetLength()), 100);
  EXPECT_EQ(double(saw.OwnLength()), 100);
}

TEST(ToolFields, SwitchingTheClassDoublesAndHalvesTheLength) {
  TToolFields f = ToolToFields(Tool(0, 60));
  EXPECT_EQ(double(f["FldLength"]), 60);
  ApplyToolClass(f, 1);  // milling cutter: same layout
  EXPECT_EQ(double(f["FldLength"]), 60);
  ApplyToolClass(f, ToolClassSaw);
  EXPECT_EQ(double(f["FldLength"]), 120);
  // Choosing the saw a second time must not double again. The factor applies only when the layout
  // changes, so 120 stays 120.
  ApplyToolClass(f, ToolClassSaw);
  EXPECT_EQ(double(f["FldLength"]), 120);
  ApplyToolClass(f, 0);
  EXPECT_EQ(double(f["FldLength"]), 60);
}

// For a saw the blade core wins: 3 is stored as Correction.y 1.5. For the drill the blade core of
// 3 is ignored and the 7 from the correction field is stored.
TEST(ToolFields, BladeCoreGivesHalfTheCorrectionYForASawOnly) {
  TToolDef saw = Tool(ToolClassSaw, 100);
  TToolFields f = ToolToFields(saw);
  EXPECT_EQ(double(f["FldBladeWidth"]), 4);
  f.Num["FldBladeWidth"] = 3;
  FieldsToTool(f, saw);
  EXPECT_EQ(double(saw.Correction.y), 1.5);
  // Other classes take the correction field itself.
  TToolDef drill = Tool(0, 50);
  TToolFields g = ToolToFields(drill);
  g.Num["FldBladeWidth"] = 3;
  g.Num["FldCorrectionY"] = 7;
  FieldsToTool(g, drill);
  EXPECT_EQ(double(drill.Correction.y), 7);
}

TEST(ToolFields, DustHoodAndOemValuesRoundTrip) {
  TToolDef t = Tool(0, 50);
  t.SetOemMode(2, 17);
  t.EdgeAngle = 12.5;
  TToolFields f = ToolToFields(t);
  EXPECT_EQ(f.PosExhauster, 0);
  // The list index is the stored value plus 2, so index 5 is stored as 3.
  f.PosExhauster = 5;  // "position 3"
  FieldsToTool(f, t);
  EXPECT_EQ(t.PosDustControl, 3);
  EXPECT_EQ(t.GetOemMode(2), 17);
  EXPECT_EQ(double(t.EdgeAngle), 12.5);
  EXPECT_EQ(t.Hint, "Bohrer 8");
}

TEST_F(ToolEditTest, DialogShowsTheSawLayoutAndWritesOnlyOnOk) {
  TToolDef saw = Tool(ToolClassSaw, 100);
  {
    TToolEdit dlg;
    dlg.Execute(&saw);
    // The escapes are the UTF-8 bytes of the umlaut, matching what toStdString returns.
    EXPECT_EQ(dlg.FldToolclass()->currentText().toStdString(), "Nuts\xC3\xA4ge");
    EXPECT_EQ(double(NumFieldValue(dlg.Field("FldLength"))), 200);
    EXPECT_EQ(dlg.FldPosExhauster()->currentText().toStdString(), "<undefined>");
    EXPECT_EQ(dlg.LbLength()->text().toStdString(), " Durchmesser (D) :");
    // Abort after edits changes nothing.
    SetNumFieldValue(dlg.Field("FldLength"), 500);
    dlg.FldPosExhauster()->setCurrentIndex(5);
    WhenModal([](QWidget* W) { static_cast<QDialog*>(W)->reject(); });
    dlg.exec();
    EXPECT_EQ(double(saw.GetLength()), 100);
    EXPECT_EQ(saw.PosDustControl, -2);
  }
  {
    TToolEdit dlg;
    dlg.Execute(&saw);
    dlg.FldPosExhauster()->setCurrentIndex(5);
    // Typing a blade core couples the correction field.
    dlg.Field("FldBladeWidth")->selectAll();
    QTest::keyClicks(dlg.Field("FldBladeWidth"), "3");
    EXPECT_EQ(double(NumFieldValue(dlg.Field("FldCorrectionY"))), 1.5);
    WhenModal([](QWidget* W) { static_cast<QDialog*>(W)->accept(); });
    dlg.exec();
    // The field showed 200 and was not edited, so accepting must store 100 again and not the
    // doubled number.
    EXPECT_EQ(double(saw.GetLength()), 100);
    EXPECT_EQ(saw.PosDustControl, 3);
    EXPECT_EQ(double(saw.Correction.y), 1.5);
  }
}

TEST_F(ToolEditTest, ClassChangeInTheDialogDoublesAndHalvesTheLengthField) {
  TToolDef drill = Tool(0, 60);
  TToolEdit dlg;
  dlg.Execute(&drill);
  EXPECT_EQ(double(NumFieldValue(dlg.Field("FldLength"))), 60);
  // The list index equals the class number. Setting it from code also emits the change signal, so
  // the dialog reacts as it would to a user.
  dlg.FldToolclass()->setCurrentIndex(ToolClassSaw);
  EXPECT_EQ(double(NumFieldValue(dlg.Field("FldLength"))), 120);
  // The dialog is never shown in this test, so isVisible would be false for every field. Only
  // isHidden tells which fields the layout has switched off.
  EXPECT_FALSE(dlg.Field("FldBladeWidth")->isHidden());
  EXPECT_TRUE(dlg.Field("FldCorrectionY")->isHidden());
  dlg.FldToolclass()->setCurrentIndex(0);
  EXPECT_EQ(double(NumFieldValue(dlg.Field("FldLength"))), 60);
  EXPECT_EQ(dlg.LbLength()->text().toStdString(), " Nennl\xC3\xA4nge (L) :");
}
