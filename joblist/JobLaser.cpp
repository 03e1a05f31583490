/*
 * Switches a laser projection of the panels lying on tables 1 and 2 and keeps the enabled and
 * checked states that the menu items and the laser key show. User actions go through SetLaserMode,
 * which redraws the projection on a change, while the machine's bit reaches LaserModeBitChanged
 * and touches the display alone. Most state changes end in JobStateChanged, so the window can copy
 * the new states. Without an available Z-laser module the clicks become a link command instead.
 */
#include "joblist/JobLaser.h"
#include "document/KelmDocs.h"
#include "geometry/KL_Modules.h"
#include "geometry/Konturen.h"
#include "items/Typeitem.h"
#include "joblist/JobRows.h"
#include "joblist/PLCData.h"
#include "joblist/SoftKeyPanel.h"

namespace kl {

namespace {
bool ZLaserAvailable() { return ZLaserModul && ZLaserModul->IsAvailable(); }
bool BarcodeAvailable() { return BarcodeModul && BarcodeModul->IsAvailable(); }
}  // namespace

bool LaserProjectionAvailable(TAktConfig& Config) { return Config.GetFlag(LaserConfigFlag) || ZLaserAvailable(); }

TJobLaser::TJobLaser(TSoftKeyPanel& Panel, IJobRows& Rows) : FPanel(Panel), FRows(Rows) {}

void TJobLaser::UpdateLaserProjection() {
  if (!ZLaserAvailable()) return;
  IZLaserModul& laser = *ZLaserModul;
  // Switching off comes before the mode check, so leaving the laser mode ends here with the
  // projection dark, and outlines are exchanged only while it is inactive.
  laser.SetActive(false);
  if (!FLaserMode) return;
  laser.ClearOutlines();
  const Integer rows = FRows.GetRowCount();
  for (Integer row = 1; row <= rows; ++row) {
    const Integer table = RowTable(FRows, row);
    if (table < 1 || table > 2 || FPanel.GetTableBit6(table)) continue;
    TKelmDoc* doc = FRows.GetRowDocument(row);
    if (!doc || !doc->ItemPlatte()) continue;
    const std::unique_ptr<TKontur> outline = doc->GetAsKontur();
    TItemPlatte* root = doc->ItemPlatte();
    // Half the thickness plus the Z offset: DZ 20 and OZ 5 give 15. Table bit 5 decides which of
    // the two parameters receives it.
    const Double z = static_cast<Double>(root->DZ() / 2 + root->OZ());
    if (FPanel.GetTableBit5(table)) {
      laser.SetOutlineParam2(z);
      laser.SetOutlineParam3(1000.0);
    } else {
      laser.SetOutlineParam2(0.0);
      laser.SetOutlineParam3(z);
    }
    laser.SetOutlineParam1(0.0);
    laser.AddOutline(outline.get());
  }
  laser.SetActive(true);
}

void TJobLaser::SetLaserKeyDown(bool Value) {
  if (auto* key = FPanel.GetSoftKey(1, LaserKeyNumber)) key->Down = Value;
}

void TJobLaser::SetLaserMode(bool Value) {
  if (Value != FLaserMode) {
    FLaserMode = Value;
    UpdateLaserProjection();
  }
  // Set even when the mode is unchanged, because a click may already have toggled the menu item or
  // key.
  FMenuChecked = Value;
  SetLaserKeyDown(Value);
  FRows.JobStateChanged();
}

void TJobLaser::UpdateLaserKey() {
  TSoftKeyState* key = FPanel.GetSoftKey(1, LaserKeyNumber);
  bool keyEnabled = false;
  if (FPanel.AktConfig().GetFlag(LaserConfigFlag)) {
    FMenuEnabled = true;
    keyEnabled = true;
  } else if (ZLaserAvailable()) {
    FMenuEnabled = true;
    FMenuChecked = FLaserMode;
    keyEnabled = true;
    if (key) {
      key->AllowAllUp = true;
      key->GroupIndex = LaserKeyTag;
      key->Down = FLaserMode;
    }
  } else {
    FMenuEnabled = false;
  }
  if (key) key->Enabled = keyEnabled;
  FKeyInOptPanel = keyEnabled;
  FRows.JobStateChanged();
}

void TJobLaser::MenuLaserModeClick() {
  // With a module the click event does the switching, so a left press sends nothing then.
  if (ZLaserAvailable())
    SetLaserMode(!FLaserMode);
  else
    FPanel.SendLinkCommand(100, 0, 3, 1);
}

void TJobLaser::LaserKeyClick(bool Down) {
  if (ZLaserAvailable()) SetLaserMode(Down);
}

void TJobLaser::LaserKeyMouseDown(bool RightButton) {
  if (RightButton) {
    if (ZLaserAvailable()) ZLaserModul->LaserKeyDown();
  } else if (!ZLaserAvailable()) {
    FPanel.SendLinkCommand(100, 0, 3, 1);
  }
}

void TJobLaser::LaserModeBitChanged(bool Value) {
  FMenuChecked = Value;
  SetLaserKeyDown(Value);
  FRows.JobStateChanged();
}

void TJobLaser::FormShown() {
  // Both modules are prepared before their availability and active state are asked for.
  if (BarcodeModul) BarcodeModul->Prepare();
  if (ZLaserModul) ZLaserModul->Prepare();
  FBarcodeEnabled = BarcodeAvailable();
  FBarcodeChecked = BarcodeModul && BarcodeModul->GetActive();
  FRows.JobStateChanged();
}

void TJobLaser::EndLaserMode() {
  if (FLaserMode) {
    FLaserMode = false;
    UpdateLaserProjection();
  }
}

void TJobLaser::BarcodeScannerExecute() {
  if (!BarcodeAvailable()) return;
  FBarcodeChecked = !FBarcodeChecked;
  BarcodeModul->SetActive(FBarcodeChecked);
  FRows.JobStateChanged();
}

}  // namespace kl
