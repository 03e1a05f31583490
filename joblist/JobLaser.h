// Laser projection and the barcode module as the job list drives them: the
// outlines of the row documents sent to the Z-laser module, the window's
// laser mode with its menu item and laser key, and the barcode module's
// calls at creation, showing, destruction and through its action. No
// widgets: the window mirrors the states kept here.
#pragma once
#include "platform/Types.h"

namespace kl {

class IJobRows;
class TAktConfig;
class TSoftKeyPanel;

// Laser projection without a module: configuration flag 7.
constexpr Integer LaserConfigFlag = 7;
// The laser key is right soft key 1; its tag (and toggle group) follows the
// eight bottom keys.
constexpr Integer LaserKeyNumber = 1;
constexpr Integer LaserKeyTag = 9;

// Flag 7 set or a Z-laser module present.
bool LaserProjectionAvailable(TAktConfig& Config);

class TJobLaser {
public:
  TJobLaser(TSoftKeyPanel& Panel, IJobRows& Rows);

  bool LaserMode() const { return FLaserMode; }
  void SetLaserMode(bool Value);
  // Sends the outlines of every projected row to the Z-laser module.
  void UpdateLaserProjection();
  // Enables the menu item and the laser key as the module and flag 7 allow.
  void UpdateLaserKey();

  // Menu "Lasermode".
  void MenuLaserModeClick();
  // A click on the laser key, with its new down state.
  void LaserKeyClick(bool Down);
  // A mouse press on the laser key.
  void LaserKeyMouseDown(bool RightButton);
  // The PLC's laser-mode bit, after the panel's own handling.
  void LaserModeBitChanged(bool Value);

  bool MenuLaserEnabled() const { return FMenuEnabled; }
  bool MenuLaserChecked() const { return FMenuChecked; }
  // An enabled laser key sits in the panel beside the actual values.
  bool LaserKeyInOptPanel() const { return FKeyInOptPanel; }

  // Barcode module and Z-laser module get ready as the window shows.
  void FormShown();
  // The window goes: the laser mode ends.
  void EndLaserMode();
  // Action "Barcode-Scanner".
  void BarcodeScannerExecute();
  bool BarcodeEnabled() const { return FBarcodeEnabled; }
  bool BarcodeChecked() const { return FBarcodeChecked; }

private:
  void SetLaserKeyDown(bool Value);

  TSoftKeyPanel& FPanel;
  IJobRows& FRows;
  bool FLaserMode = false;
  bool FMenuEnabled = false;
  bool FMenuChecked = false;
  bool FKeyInOptPanel = false;
  bool FBarcodeEnabled = false;
  bool FBarcodeChecked = false;
};

}  // namespace kl
