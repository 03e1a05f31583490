// The operator panel without its widgets: the PLC byte images with their
// bit-to-hook dispatch, table states and status lights with their blinking,
// access level and service button, table modes and key captions, the
// messages of the machine link, pending link commands, the mapping of
// function keys to soft keys and the layout of both key rows. The soft-key
// forms are views of it: they override the hooks they need and mirror the
// state into their widgets when Changed runs.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "joblist/PLCData.h"
#include "machine/MachineLink.h"
#include "platform/Canvas.h"
#include "platform/TimerPool.h"
#include "platform/Types.h"
#include "platform/VirtualKeys.h"

namespace kl {

class TUnitUpdateObj;
class TSoftkeyFormList;
class TAktConfig;

// Position and size of a key or light in its panel.
struct TBoundsRect {
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TBoundsRect&, const TBoundsRect&) = default;
};

struct TSoftKeyState {
  std::string Caption;
  bool Down = false;
  Integer GroupIndex = 0;  // 0: a plain key
  // The group a key of a toggle group returns to when it is set up, so that
  // it can be clicked down again.
  Integer OwnGroupIndex = 0;
  bool AllowAllUp = true;
  bool Enabled = true;
  bool ParentFont = true;  // false: the key keeps a font of its own
  Integer FontHeight = 0;  // of a key with a font of its own
  TBoundsRect Bounds;
};

struct TStatusLightState {
  bool Lit = false;
  TColor LitColor = clYellow;
  TColor NotLitColor = clGray;
  bool ShowGlyph = false;
  TBoundsRect Bounds;
};

// A key combination as the panel sees it.
struct TShiftKeys {
  bool Shift = false, Ctrl = false, Alt = false;
};

// Side 0 is the bottom row, 1 the right column; Number 1..8.
struct TSoftKeyRef {
  Integer Side = -1;
  Integer Number = 0;
  bool Valid() const { return Side >= 0; }
};


class TSoftKeyPanel : public ISoftKeyForm {
public:
  // The pool's clock defaults to the system's; tests pass their own.
  explicit TSoftKeyPanel(TTimerPool::TClockFunc Clock = {});
  ~TSoftKeyPanel() override;
  TSoftKeyPanel(const TSoftKeyPanel&) = delete;
  TSoftKeyPanel& operator=(const TSoftKeyPanel&) = delete;

  // The creation steps that run overridable operations; called once after
  // construction. Destruction undoes them.
  virtual void FormCreate();

  // ISoftKeyForm: table 1 or 2 (else ERangeError), states as bytes.
  Byte GetTableActive(Integer Table) override;
  void SetTableActive(Integer Table, Byte State) override;
  Integer GetAccessLevel() override { return FAccessLevel; }
  void SetAccessLevel(Integer Level) override;

  bool TableActive(Integer Table) const;
  void SetTableActiveState(Integer Table, bool Value);

  // Hooks, in the panel's order.
  virtual void SetShowMessages(bool Value);
  virtual void SetShowSoftKeysRight(bool Value);
  virtual void SetShowSoftKeysBottom(bool Value);
  void MachineMessage(Integer Kind, const std::string& Text) override;
  virtual void TableActiveChanged(Integer Table, bool Value);
  virtual void AccessLevelChanged();
  virtual void PrecisionChanged(Integer Digits);
  virtual void UnitsChanged();
  virtual void LanguageChanged(const std::string& Text);
  virtual void UndefinedPLCBit(Integer ByteNumber, Integer Bit, bool Value);
  virtual void ServiceStateChanged(bool Value);
  virtual void LaserModeChanged(bool Value);
  virtual void SingleBlockChanged(bool Value);
  virtual void Byte101BitChanged(Integer N, bool Value);
  virtual void Byte102Bit0Changed(bool Value);
  virtual void Byte102Bit1Changed(bool Value);
  virtual void Byte102Bit2Changed(bool Value);
  virtual void Byte102Bit3Changed(bool Value);
  virtual void Byte102Bit7Changed(bool Value);
  virtual void Byte103Bit0Changed(bool Value);
  virtual void Byte104Bit0Changed(bool Value);
  virtual void Byte103Bit1Changed(bool Value);
  virtual void Byte104Bit1Changed(bool Value);
  virtual void Byte104Bit2Changed(bool Value);
  virtual void Byte105BitSet(Integer Bit);
  virtual void Byte105Bit7Changed(bool Value);
  virtual void Byte106Bit6Changed(bool Value);
  virtual void Byte106Bit7Changed(bool Value);
  virtual void Byte106BitChanged(Integer N, bool Value);
  virtual void TableStateSet(Integer Table, Integer N);
  virtual void Byte107TableBitChanged(Integer Table, bool Value);
  virtual void Byte108TableBitChanged(Integer Table, bool Value);
  virtual void Byte107HighTableBitChanged(Integer Table, bool Value);
  virtual void Byte109TableBitChanged(Integer Table, bool Value);
  virtual void Byte109Bit2Changed(bool Value);
  virtual void Byte109HighTableBitChanged(Integer Table, bool Value);
  virtual void Byte108Bit6Changed(bool Value);
  virtual void Byte108Bit7Changed(bool Value);
  virtual void Byte114BitChanged(Integer N, bool Value);
  virtual void Byte114Bit7Changed(bool Value);
  virtual void Byte115BitChanged(Integer N, bool Value);
  virtual void Byte117BitChanged(Integer N, bool Value);
  virtual void Byte119BitChanged(Integer N, bool Value);
  virtual void Bytes120To123BitChanged(Integer N, bool Value);
  virtual void VacuumCircuitChanged(Integer N, bool Value);
  virtual void Bytes128To129BitChanged(Integer N, bool Value);
  virtual void Bytes130To131BitChanged(Integer N, bool Value);
  virtual void Bytes132And136BitChanged(Integer N, bool Value);
  virtual void Byte110BitChanged(Integer Group, Integer Table, Integer N, bool Value);
  virtual void Byte111OddBitChanged(Integer Table, bool Value);
  virtual void Byte111EvenBitChanged(Integer Table, bool Value);
  virtual void JobRequestChanged(Integer Table, bool Value);
  virtual void TableBit1Changed(Integer Table, bool Value);
  virtual void PieceDoneChanged(Integer Table, bool Value);
  virtual void TableBit3Changed(Integer Table, bool Value);
  virtual void TableBit5Changed(Integer Table, bool Value);
  virtual void TableBit6Changed(Integer Table, bool Value);
  void SetPLCInputs(const std::vector<Byte>& Bytes) override;
  void SetPLCOutputs(const std::vector<Byte>& Bytes) override;
  void LinkNotify(Integer Code) override;
  virtual void LayoutBottomKeys();
  virtual void LayoutRightKeys();

  // PLC images.
  TPLCImages& Images() { return FImages; }
  TPLCByte& GetPLCByte(Integer Number) { return FImages.GetPLCByte(Number); }
  bool GetPLCBit(Integer ByteNumber, Integer Bit) const { return FImages.GetPLCBit(ByteNumber, Bit); }
  bool GetModeBit(Integer N) const { return GetPLCBit(100, N); }
  // Circuit N (1..8).
  bool GetVacuumBit(Integer N) const { return GetPLCBit(125, N - 1); }
  bool GetSingleProgramBit() const { return GetPLCBit(33, 0); }
  // Bits 5 and 6 of table T's input byte 133 + T.
  bool GetTableBit5(Integer Table) const;
  bool GetTableBit6(Integer Table) const;
  // K = 1..8: output 32 bit K - 1; K = 9..16: output 36 bit K - 9.
  void SetSoftKeyBit(Integer K, bool Value);
  void SetSingleProgramBit(bool Value);
  void SetTableSelectBit(Integer Table, bool Value);
  void SetTableActiveBit(Integer Table, bool Value);
  bool OutputsChanged() const { return FImages.OutputsChanged(); }

  // The 100 ms flush of changed output bytes to the link, on this panel's
  // pool; it ends with the panel. A write the link refuses is repeated on
  // the next tick.
  void StartOutputFlush();
  void FlushOutputs();

  // The configuration flags shared by every panel.
  TAktConfig& AktConfig();

  // Keys.
  Integer BottomKeyCount() const { return FBottomKeyCount; }
  Integer RightKeyCount() const { return FRightKeyCount; }
  // Nil for another side or a number without a key.
  TSoftKeyState* GetSoftKey(Integer Side, Integer N);
  void SetSoftKeyDown(Integer Side, Integer N, bool Value);
  // The soft key a key code with its shift state presses; invalid for none.
  static TSoftKeyRef MapKey(Integer KeyCode, TShiftKeys Shift);
  // A click on a key, as a speed button takes it: a key of a group goes
  // down, or up again when its group allows all keys up.
  void SoftKeyClicked(Integer Side, Integer N);
  // A key tag of the "A aktiv" / "D aktiv" keys: switches table Tag - 1.
  void BtnAktivClick(Integer Tag, bool Down);

  // Lights, table 1 or 2.
  TStatusLightState& GetLED(Integer Table);
  bool Blinking(Integer Table) const;
  void SetLEDBlink(Integer Table, bool Value);
  Integer BlinkInterval() const { return FBlinkInterval; }
  Integer TableMode(Integer Table) const;
  void SetTableMode(Integer Table, Integer Mode);
  void SetTableModeCaption(Integer Table, Integer Mode, const std::string& Text);

  // Link commands: a refused one waits in the pending list and is retried.
  void SendLinkCommand(Integer A, Integer B, Byte C, Integer D);
  Integer PendingCommandCount() const { return static_cast<Integer>(FPending.size()); }
  void RetryPendingCommand();
  void LinkRead(const std::string& Name, std::string& Text);
  void LinkQuery(const std::string& Name, std::string& Text);

  // Service button: image index, hint; a click asks for the password.
  Integer ServiceImageIndex() const { return FServiceImage; }
  const std::string& ServiceHint() const { return FServiceHint; }
  void UpdateServiceButton();
  void BtnServiceClick();

  // Message line.
  const std::string& MessageText() const { return FMessageText; }
  TColor MessageColor() const { return FMessageColor; }
  Integer AlarmNumber() const { return FAlarmNr; }
  const std::string& AlarmText() const { return FAlarmText; }
  const std::string& PLCMessage() const { return FPLCMessage; }

  bool ShowMessages() const { return FShowMessages; }
  bool ShowSoftKeysRight() const { return FShowSoftKeysRight; }
  bool ShowSoftKeysBottom() const { return FShowSoftKeysBottom; }

  // Sizes of the key panels; each change lays its keys out again.
  void SetBottomPanelSize(Integer Width, Integer Height);
  void SetRightPanelSize(Integer Width, Integer Height, Integer SpacerHeight);
  Integer BottomPanelHeight() const { return FBottomHeight; }
  Integer BottomFontHeight() const { return FBottomFontHeight; }

  TTimerPool& BlinkTimerPool() { return FPool; }

protected:
  // What only a window has; the forms override them.
  virtual Integer ScreenHeight() const { return 0; }
  virtual void SwitchLanguage(const std::string& Language);
  virtual void ShowMessageText(const std::string& Text);
  // The entered password, or "*" when the dialog was cancelled.
  virtual std::string AskServicePassword();
  // The state changed: the view mirrors it.
  virtual void Changed() {}

  void SetMessageLine(const std::string& Text, TColor Color);

private:
  struct TLinkCommand {
    Integer A, B;
    Byte C;
    Integer D;
  };
  void BindImages();
  void BindInput(Integer Number, TPLCBitEvent Handler);
  void InputBit(TPLCByte* Sender, Integer Bit);
  void ShowAlarm(const std::string& Text);
  void ShowPLCMessages(const std::string& Text);
  static void CheckTable(Integer Table);

  TPLCImages FImages;
  bool FTableActive[2] = {false, false};
  Integer FAccessLevel = 0;
  Integer FBlinkHandle[2] = {-1, -1};
  bool FBlinkState[2] = {false, false};
  Integer FBlinkInterval = 500;
  Integer FTableMode[2] = {0, 0};
  std::string FModeCaption[2][2];
  std::deque<TLinkCommand> FPending;
  bool FRetrying = false;
  Integer FBottomKeyCount = 8;
  Integer FRightKeyCount = 8;
  Integer FAlarmNr = -1;
  std::string FAlarmText;
  std::string FPLCMessage;
  std::vector<TSoftKeyState> FBottomKeys;
  std::vector<TSoftKeyState> FRightKeys;
  TStatusLightState FLeds[2];
  bool FShowMessages = true;
  bool FShowSoftKeysRight = true;
  bool FShowSoftKeysBottom = true;
  std::string FMessageText;
  TColor FMessageColor = clBlack;
  Integer FServiceImage = 4;
  std::string FServiceHint;
  Integer FBottomWidth = 640, FBottomHeight = 31, FBottomFontHeight = 0;
  Integer FRightWidth = 0, FRightHeight = 0, FRightSpacer = 0;
  Integer FFlushHandle = -1;
  bool FRegistered = false;
  std::unique_ptr<TUnitUpdateObj> FUnitObserver;
  // Declared last so that its timers go before the images they work on.
  TTimerPool FPool;
};

}  // namespace kl
