/*
 * Checks the laser and barcode side of the job list against fake modules that write down the calls
 * they get. Tests drive Laser directly or through PLC input bytes and compare the resulting logs,
 * so the order of calls counts as much as their values. With a laser module installed, the key and
 * the menu switch the mode, which builds the projection from the rows' panels; without one they
 * ask the control through Transfers. Install must run before the mode is set.
 */
#include "joblist/JobLaser.h"
#include <gtest/gtest.h>
#include "geometry/Konturen.h"
#include "items/Typeitem.h"
#include "joblist/FSoftkeyDef.h"
#include "joblist/PLCData.h"
#include "tests/joblist/JobRowsFixture.h"

namespace kl {
namespace {

using test::JobFixture;
using Lines = std::vector<std::string>;

std::string Num(Double V) { return FloatToStr(V); }

class FakeLaser : public TDummyZLaserModul {
public:
  Lines Log;
  Integer Outlines = 0;
  bool IsAvailable() override { return true; }
  void SetActive(bool V) override { Log.push_back(std::string("SetActive(") + (V ? "1" : "0") + ")"); }
  void Prepare() override { Log.push_back("Prepare"); }
  void SetOutlineParam1(Double V) override { Log.push_back("P1(" + Num(V) + ")"); }
  void SetOutlineParam2(Double V) override { Log.push_back("P2(" + Num(V) + ")"); }
  void SetOutlineParam3(Double V) override { Log.push_back("P3(" + Num(V) + ")"); }
  void ClearOutlines() override { Log.push_back("Clear"); }
  void LaserKeyDown() override { Log.push_back("LaserKeyDown"); }
  // Each call is logged, but Outlines counts only contours that exist and have content, so a test
  // can tell a real panel outline from an empty one.
  void AddOutline(const TKontur* K) override {
    Log.push_back("AddOutline");
    if (K && K->Size() > 0) ++Outlines;
  }
};

class FakeBarcode : public TDummyBarcodeModul {
public:
  Lines Log;
  bool Available = true;
  bool Active = false;
  bool IsAvailable() override { return Available; }
  bool GetActive() override { return Active; }
  void SetActive(bool V) override {
    Active = V;
    Log.push_back(std::string("SetActive(") + (V ? "1" : "0") + ")");
  }
  void Prepare() override { Log.push_back("Prepare"); }
  void SetOwner(void* P) override { Log.push_back(P ? "SetOwner(x)" : "SetOwner(none)"); }
  void SetListener(IJobListForm* L) override { Log.push_back(L ? "SetListener(x)" : "SetListener(none)"); }
};

// Module is null until Install puts the same object into the global ZLaserModul, so a test without
// Install must not touch it.
struct LaserProjection : JobFixture {
  std::shared_ptr<FakeLaser> Module;
  void Install() {
    Module = std::make_shared<FakeLaser>();
    ZLaserModul = Module;
  }
  TKelmDoc& Panel19(Integer Row) {
    TKelmDoc& doc = Rows.Load(Row, Path("Prg.SPF"));
    doc.ItemPlatte()->Panel()->SetDZ(19);
    return doc;
  }
};

TEST_F(LaserProjection, WithoutModuleOrFlagTheControlsStayDisabled) {
  Laser->UpdateLaserKey();
  EXPECT_FALSE(Laser->MenuLaserEnabled());
  EXPECT_FALSE(Panel->GetSoftKey(1, 1)->Enabled);
  EXPECT_FALSE(Laser->LaserKeyInOptPanel());
  // No module: the menu and the key's press ask the control instead.
  Transfers->Calls.clear();
  Laser->MenuLaserModeClick();
  Laser->LaserKeyMouseDown(false);
  Laser->LaserKeyMouseDown(true);
  Laser->LaserKeyClick(true);
  EXPECT_FALSE(Laser->LaserMode());
  // Four calls give two commands: one from the menu and one from the key, which answers only one
  // of the two mouse-down arguments. LaserMode stays off meanwhile.
  EXPECT_EQ(Transfers->Calls, (Lines{"SendCommand(100,0,3,1)", "SendCommand(100,0,3,1)"}));

  SoftkeyFormList().AktConfig().SetFlag(LaserConfigFlag, true);
  Laser->UpdateLaserKey();
  EXPECT_TRUE(Laser->MenuLaserEnabled());
  EXPECT_TRUE(Panel->GetSoftKey(1, 1)->Enabled);
  EXPECT_TRUE(Laser->LaserKeyInOptPanel());
  SoftkeyFormList().AktConfig().SetFlag(LaserConfigFlag, false);
}

TEST_F(LaserProjection, AModuleMakesTheKeyAToggleOfTheLaserMode) {
  Install();
  Laser->UpdateLaserKey();
  TSoftKeyState& key = *Panel->GetSoftKey(1, 1);
  EXPECT_TRUE(Laser->MenuLaserEnabled());
  EXPECT_TRUE(key.Enabled);
  EXPECT_TRUE(key.AllowAllUp);
  EXPECT_EQ(key.GroupIndex, LaserKeyTag);
  EXPECT_FALSE(key.Down);

  Laser->MenuLaserModeClick();
  EXPECT_TRUE(Laser->LaserMode());
  EXPECT_TRUE(Laser->MenuLaserChecked());
  // The laser key itself shows the mode, not right key 4.
  EXPECT_TRUE(key.Down);
  EXPECT_FALSE(Panel->GetSoftKey(1, 4)->Down);
  Laser->LaserKeyClick(false);
  EXPECT_FALSE(Laser->LaserMode());
  EXPECT_FALSE(key.Down);

  Module->Log.clear();
  Transfers->Calls.clear();
  Laser->LaserKeyMouseDown(true);
  Laser->LaserKeyMouseDown(false);
  EXPECT_EQ(Module->Log, Lines{"LaserKeyDown"});
  EXPECT_TRUE(Transfers->Calls.empty());

  // The PLC's laser-mode bit checks the menu and puts the key down.
  Input(100, 8);
  // The mode was ended above, so the check mark comes from the input alone: 8 is bit 3 of byte
  // 100.
  EXPECT_TRUE(Laser->MenuLaserChecked());
  EXPECT_TRUE(key.Down);
  Input(100, 0);
  EXPECT_FALSE(key.Down);
}

TEST_F(LaserProjection, ProjectionSendsEveryRowWithItsHeights) {
  Install();
  Rows.AddStop(1, 1);
  Rows.AddStop(2, 9);
  Rows.AddStop(1, 2);
  Panel19(1);
  Panel19(2);
  Input(134, 32);  // table 1: bit 5
  Laser->SetLaserMode(true);
  // The module is inactive while the outlines are rebuilt, and each row's parameters precede its
  // outline. Half of 19 is 9.5. Table 1 has bit 5 set, so row 1 sends 9.5 as P2 and 1000 as P3;
  // row 2, on table 2 without that bit, sends 0 and 9.5. Row 3 holds no panel and adds nothing.
  EXPECT_EQ(Module->Log, (Lines{"SetActive(0)", "Clear", "P2(9.5)", "P3(1000)", "P1(0)", "AddOutline", "P2(0)",
                                "P3(9.5)", "P1(0)", "AddOutline", "SetActive(1)"}));
  EXPECT_EQ(Module->Outlines, 2);

  // Table 2's bit 6 leaves it out; table bits 1 refresh the projection.
  Module->Log.clear();
  // Byte 135 belongs to table 2. This input causes no rebuild by itself: the log below shows a
  // single one, from bit 1 rising in byte 134.
  Input(135, 64);
  Input(134, 32 + 2);
  EXPECT_EQ(Module->Log,
            (Lines{"SetActive(0)", "Clear", "P2(9.5)", "P3(1000)", "P1(0)", "AddOutline", "SetActive(1)"}));

  // Every row skipped: cleared and active with nothing.
  Module->Log.clear();
  Input(134, 64);  // bit 1 falls: refreshed
  // The input replaced the whole byte, so bit 6 now leaves out table 1 as well.
  EXPECT_EQ(Module->Log, (Lines{"SetActive(0)", "Clear", "SetActive(1)"}));

  // Laser mode off: the module only goes inactive.
  Module->Log.clear();
  Laser->SetLaserMode(false);
  EXPECT_EQ(Module->Log, Lines{"SetActive(0)"});
}

TEST_F(LaserProjection, ThePanelsZOriginRaisesTheHeight) {
  Install();
  Rows.AddStop(1, 1);
  TKelmDoc& doc = Panel19(1);
  doc.ItemPlatte()->Panel()->SetOZ(3);
  Laser->SetLaserMode(true);
  // Entries 0 and 1 are SetActive(0) and Clear. Bit 5 is not set here, so P2 is 0 and P3 is the
  // origin plus half the height: 3 + 19 / 2 = 12.5.
  EXPECT_EQ(Module->Log[2], "P2(0)");
  EXPECT_EQ(Module->Log[3], "P3(12.5)");
}

TEST_F(LaserProjection, TheBarcodeModuleFollowsTheWindow) {
  auto barcode = std::make_shared<FakeBarcode>();
  BarcodeModul = barcode;
  Laser->FormShown();
  EXPECT_TRUE(Laser->BarcodeEnabled());
  EXPECT_FALSE(Laser->BarcodeChecked());
  Laser->BarcodeScannerExecute();
  EXPECT_TRUE(Laser->BarcodeChecked());
  Rows.AddStop(1, 1);
  Panel->SetTableActiveState(1, true);
  // The last SetActive(1) is sent although the scanner is already active.
  EXPECT_EQ(barcode->Log, (Lines{"Prepare", "SetActive(1)", "SetActive(1)"}));

  // Not available: the action stays off and does nothing.
  barcode->Available = false;
  barcode->Log.clear();
  Laser->FormShown();
  Laser->BarcodeScannerExecute();
  Panel->SetTableActiveState(1, false);
  EXPECT_FALSE(Laser->BarcodeEnabled());
  EXPECT_EQ(barcode->Log, Lines{"Prepare"});
}

TEST_F(LaserProjection, TheDefaultModulesAnswerQuietly) {
  Rows.AddStop(1, 1);
  Panel19(1);
  Laser->FormShown();
  // No fake is installed here: setting the mode with a panel loaded must still work, and the menu
  // stays disabled even so.
  Laser->SetLaserMode(true);
  Laser->UpdateLaserKey();
  EXPECT_FALSE(Laser->BarcodeEnabled());
  EXPECT_FALSE(Laser->BarcodeChecked());
  EXPECT_FALSE(Laser->MenuLaserEnabled());
  Laser->EndLaserMode();
  EXPECT_FALSE(Laser->LaserMode());
}

}  // namespace
}  // namespace kl
