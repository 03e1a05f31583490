/*
 * Keeps the state behind an operator panel: soft keys, two table lights, message line and service
 * button. Input bytes pass through the PLC images to InputBit, which turns each bit event into a
 * hook call; many hooks have an empty body here. Output setters only change an image and thereby
 * mark the outputs as changed, and FlushOutputs later writes them through the shared form list.
 * FormCreate must run before the first input bytes, because it connects the images to these
 * handlers. Timers for blinking, flushing and retries share one pool.
 */
#include "joblist/SoftKeyPanel.h"
#include "platform/FlagScope.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "joblist/FSoftkeyDef.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {
// The lights' timers cannot run faster than this.
constexpr Cardinal MinTimerInterval = 55;
constexpr Cardinal RetryInterval = 100;
constexpr Cardinal FlushInterval = 100;

// Null when the shared list does not exist; callers test for it, so the panel keeps working
// without a link.
TSoftkeyFormList* List() { return SoftkeyFormListExists() ? &SoftkeyFormList() : nullptr; }

}  // namespace

TSoftKeyPanel::TSoftKeyPanel(TTimerPool::TClockFunc Clock)
    : FBottomKeys(8), FRightKeys(8), FPool(MinTimerInterval, std::move(Clock)) {
  const char* captions[8] = {"Editor", "A aktiv", "D aktiv", "", "", "", "//", ""};
  for (int i = 0; i < 8; ++i) FBottomKeys[i].Caption = captions[i];
  // The table keys toggle, each in a group of its own.
  FBottomKeys[1].GroupIndex = FBottomKeys[1].OwnGroupIndex = 2;
  // OwnGroupIndex remembers the group, because SetSoftKeyDown replaces GroupIndex while it holds a
  // key down.
  FBottomKeys[2].GroupIndex = FBottomKeys[2].OwnGroupIndex = 3;
  // Makes LayoutBottomKeys give this key a font height of its own.
  FBottomKeys[6].ParentFont = false;
}

TSoftKeyPanel::~TSoftKeyPanel() {
  // The observer's handler captures this, so it goes first.
  FUnitObserver.reset();
  if (FRegistered)
    if (auto* list = List()) list->Remove(this);
  FRegistered = false;
  // The flush, the blinking and the retries end before the images go.
  FPool.Clear();
  // -1 stands for no timer; Blinking and SetLEDBlink test for it.
  FBlinkHandle[0] = FBlinkHandle[1] = -1;
  FFlushHandle = -1;
}

// Sets the start state, binds the images and only then joins the shared list, so that whatever
// arrives through the list meets bound handlers. Meant to run once: a second call would add
// another retry timer and forget the handles of lights that are blinking.
void TSoftKeyPanel::FormCreate() {
  SwitchLanguage(SystemRec.Language);
  FMessageText.clear();
  FBlinkHandle[0] = FBlinkHandle[1] = -1;
  FPending.clear();
  FLeds[0].ShowGlyph = FLeds[1].ShowGlyph = false;
  BindImages();
  // Indexed by table minus 1, then by mode. The texts are stored untranslated; SetTableMode passes
  // them through TextLookup when it shows them.
  FModeCaption[0][0] = "A aktiv";
  FModeCaption[1][0] = "D aktiv";
  FModeCaption[0][1] = "Laser";
  FModeCaption[1][1] = "Laser";
  FBlinkInterval = Ini ? Ini->ReadInteger("System", "BlinkInterval", 500) : 500;
  const Integer screen = ScreenHeight();
  // Scales from a height of 31 on a 480-line screen: 768 lines give 49.6, rounded to 50. Screens
  // of up to 480 lines keep the height already set.
  if (screen > 480) FBottomHeight = static_cast<Integer>(Round(static_cast<Extended>(screen) * 31 / 480));
  LayoutBottomKeys();
  FBottomKeyCount = 8;
  FRightKeyCount = 8;
  SetShowSoftKeysBottom(false);
  SetShowSoftKeysRight(false);
  if (auto* list = List()) {
    FRegistered = true;
    list->Add(this);
  }
  FUnitObserver = std::make_unique<TUnitUpdateObj>();
  FUnitObserver->SetOnUpdate([this](TPersistent*) { UnitsChanged(); });
  // Runs until the destructor clears the pool; a tick with an empty queue does nothing.
  FPool.Add([this](Integer, Cardinal, Cardinal) { RetryPendingCommand(); }, RetryInterval);
  Changed();
}

// Tables count from 1 but the arrays from 0, so this check comes before an index of Table - 1 is
// used.
void TSoftKeyPanel::CheckTable(Integer Table) {
  if (Table < 1 || Table > 2) throw ERangeError("table " + IntToStr(Table) + " does not exist");
}

// ---------------------------------------------------------------------------
// Table states and access level

Byte TSoftKeyPanel::GetTableActive(Integer Table) { return TableActive(Table) ? 1 : 0; }

void TSoftKeyPanel::SetTableActive(Integer Table, Byte State) { SetTableActiveState(Table, State != 0); }

bool TSoftKeyPanel::TableActive(Integer Table) const {
  CheckTable(Table);
  return FTableActive[Table - 1];
}

// The one path by which a table becomes active or inactive, from a key click or from the program.
// It sets the output bit, then the key, then tells the shared list. The new state is stored before
// the others hear of it, so a call that comes back with the same value ends at the comparison.
void TSoftKeyPanel::SetTableActiveState(Integer Table, bool Value) {
  CheckTable(Table);
  if (FTableActive[Table - 1] == Value) return;
  FTableActive[Table - 1] = Value;
  SetTableActiveBit(Table, Value);
  TableActiveChanged(Table, Value);
  if (auto* list = List()) list->SetTableActive(Table, Value);
}

void TSoftKeyPanel::SetAccessLevel(Integer Level) {
  if (Level == FAccessLevel) return;
  FAccessLevel = Level;
  AccessLevelChanged();
}

// ---------------------------------------------------------------------------
// Hooks of this class

void TSoftKeyPanel::SetShowMessages(bool Value) {
  FShowMessages = Value;
  Changed();
}

void TSoftKeyPanel::SetShowSoftKeysRight(bool Value) {
  FShowSoftKeysRight = Value;
  Changed();
}

void TSoftKeyPanel::SetShowSoftKeysBottom(bool Value) {
  FShowSoftKeysBottom = Value;
  Changed();
}

// Kinds without a case are ignored.
void TSoftKeyPanel::MachineMessage(Integer Kind, const std::string& Text) {
  switch (Kind) {
    case -6: LanguageChanged(Text); break;
    case 1: ShowAlarm(Text); break;
    case 26: ShowPLCMessages(Text); break;
    default: break;
  }
}

// Splits an alarm at '#': field 1 is the number, 3 the message, 5 the display and 8 the class; a
// field that is no number counts as -1. With "12#x#Door open#x#0#x#x#3" the class is 3 and the
// display 0, so the line shows "12 Door open" in red. Without a number above 0 and a valid class
// the message stays empty, which ends the current alarm.
void TSoftKeyPanel::ShowAlarm(const std::string& Text) {
  auto field = [&Text](Integer N) { return ExtractField(N, Text, '#'); };
  const Integer number = StrToIntDef(field(1), -1);
  const Integer alarmClass = number > 0 ? StrToIntDef(field(8), -1) : -1;
  const Integer display = StrToIntDef(field(5), -1);
  std::string message;
  if (alarmClass >= 0) {
    message = Trim(field(3));
    if (display == 0) FMessageColor = alarmClass == 8 ? clBlack : clRed;
  }
  // An empty message is passed on as well, to take back a text shown earlier.
  if (message.empty()) ShowMessageText("");
  // Display 1 leaves the message line and the remembered alarm untouched.
  if (display == 1) {
    if (!message.empty()) ShowMessageText(message);
  } else {
    FAlarmNr = number;
    FAlarmText = message;
    // An alarm has priority on the line. When it ends, the PLC message that was waiting in
    // FPLCMessage returns in green.
    if (!message.empty())
      FMessageText = IntToStr(number) + " " + message;
    else if (!FPLCMessage.empty())
      SetMessageLine(FPLCMessage, clGreen);
    else
      FMessageText.clear();
  }
  Changed();
}

// Text lists identifiers separated by '$'. Each is read over the link, and the answer's first
// character is a flag, '1' for a pop-up, with the message behind it. Answers "1Door" and "0Oil
// low" join to "Door Oil low", and the one flag is enough to pop up the whole text.
void TSoftKeyPanel::ShowPLCMessages(const std::string& Text) {
  std::string result;
  bool popUp = false;
  size_t start = 0;
  // Start may equal the size: the last piece is then empty and skipped, and end + 1 finishes the
  // loop. An empty Text takes the same way.
  while (start <= Text.size()) {
    size_t end = Text.find('$', start);
    if (end == std::string::npos) end = Text.size();
    const std::string id = Text.substr(start, end - start);
    start = end + 1;
    if (id.empty()) continue;
    std::string answer;
    LinkRead(id, answer);
    // Also guards the access to the first character below.
    if (answer.empty()) continue;
    if (answer[0] == '1') popUp = true;
    result += answer.substr(1) + " ";
  }
  result = Trim(result);
  // An unchanged text neither pops up again nor repaints.
  if (result == FPLCMessage) return;
  FPLCMessage = result;
  if (popUp || result.empty()) ShowMessageText(result);
  // While an alarm is up, the text waits in FPLCMessage until ShowAlarm puts it on the line.
  if (FAlarmText.empty()) {
    FMessageText = result;
    if (!result.empty()) FMessageColor = clGreen;
  }
  Changed();
}

void TSoftKeyPanel::SetMessageLine(const std::string& Text, TColor Color) {
  FMessageText = Text;
  FMessageColor = Color;
  Changed();
}

// Table 1 belongs to bottom key 2 and table 2 to key 3, hence Table + 1. The index is not checked
// here, so the caller has to check the table first.
void TSoftKeyPanel::TableActiveChanged(Integer Table, bool Value) {
  FTableActive[Table - 1] = Value;
  SetSoftKeyDown(0, Table + 1, Value);
}

void TSoftKeyPanel::AccessLevelChanged() {
  FServiceHint = TextLookup("accesslevel") + ": " + TextLookup("access" + IntToStr(FAccessLevel));
  UpdateServiceButton();
}

void TSoftKeyPanel::PrecisionChanged(Integer) {}
void TSoftKeyPanel::UnitsChanged() {}

// Text is the name to query, not the language itself. An empty answer, as without a list, keeps
// the present language.
void TSoftKeyPanel::LanguageChanged(const std::string& Text) {
  std::string language;
  LinkQuery(Text, language);
  if (!language.empty()) SwitchLanguage(language);
}

void TSoftKeyPanel::UndefinedPLCBit(Integer ByteNumber, Integer Bit, bool Value) {
  LogException(Format("undefined PLC-Bit[%d,%d]: %d",
                      {static_cast<Int64>(ByteNumber), static_cast<Int64>(Bit), static_cast<Int64>(Value ? 1 : 0)}));
}

void TSoftKeyPanel::ServiceStateChanged(bool) { UpdateServiceButton(); }

// One machine bit covers both tables, so both change caption and glyph together.
void TSoftKeyPanel::LaserModeChanged(bool Value) {
  SetTableMode(1, Value ? 1 : 0);
  SetTableMode(2, Value ? 1 : 0);
}

// InputBit has already converted the numbers these hooks receive, mostly to a count from 1.
// Counted from 0 are the bit of Byte105BitSet, the state of TableStateSet and the third argument
// of Byte110BitChanged.
void TSoftKeyPanel::SingleBlockChanged(bool) {}
void TSoftKeyPanel::Byte101BitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte102Bit0Changed(bool) {}
void TSoftKeyPanel::Byte102Bit1Changed(bool) {}
void TSoftKeyPanel::Byte102Bit2Changed(bool) {}
void TSoftKeyPanel::Byte102Bit3Changed(bool) {}
void TSoftKeyPanel::Byte102Bit7Changed(bool) {}
void TSoftKeyPanel::Byte103Bit0Changed(bool) {}
void TSoftKeyPanel::Byte104Bit0Changed(bool) {}
void TSoftKeyPanel::Byte103Bit1Changed(bool) {}
void TSoftKeyPanel::Byte104Bit1Changed(bool) {}
void TSoftKeyPanel::Byte104Bit2Changed(bool) {}
void TSoftKeyPanel::Byte105BitSet(Integer) {}
void TSoftKeyPanel::Byte105Bit7Changed(bool) {}
void TSoftKeyPanel::Byte106Bit6Changed(bool) {}
void TSoftKeyPanel::Byte106Bit7Changed(bool) {}
void TSoftKeyPanel::Byte106BitChanged(Integer, bool) {}
void TSoftKeyPanel::TableStateSet(Integer, Integer) {}
void TSoftKeyPanel::Byte107TableBitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte108TableBitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte107HighTableBitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte109TableBitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte109Bit2Changed(bool) {}
void TSoftKeyPanel::Byte109HighTableBitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte108Bit6Changed(bool) {}
void TSoftKeyPanel::Byte108Bit7Changed(bool) {}
void TSoftKeyPanel::Byte114BitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte114Bit7Changed(bool) {}
void TSoftKeyPanel::Byte115BitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte117BitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte119BitChanged(Integer, bool) {}
void TSoftKeyPanel::Bytes120To123BitChanged(Integer, bool) {}
void TSoftKeyPanel::VacuumCircuitChanged(Integer, bool) {}
void TSoftKeyPanel::Bytes128To129BitChanged(Integer, bool) {}
void TSoftKeyPanel::Bytes130To131BitChanged(Integer, bool) {}
void TSoftKeyPanel::Bytes132And136BitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte110BitChanged(Integer, Integer, Integer, bool) {}
void TSoftKeyPanel::Byte111OddBitChanged(Integer, bool) {}
void TSoftKeyPanel::Byte111EvenBitChanged(Integer, bool) {}

void TSoftKeyPanel::JobRequestChanged(Integer Table, bool Value) { SetLEDBlink(Table, Value); }

// While the light blinks, the next blink tick overwrites Lit.
void TSoftKeyPanel::TableBit1Changed(Integer Table, bool Value) {
  GetLED(Table).Lit = Value;
  Changed();
}

// Only the rising bit acts: the unlit colour stays green after the bit falls, until
// TableBit3Changed turns it red.
void TSoftKeyPanel::PieceDoneChanged(Integer Table, bool Value) {
  if (!Value) return;
  GetLED(Table).NotLitColor = clGreen;
  Changed();
}

void TSoftKeyPanel::TableBit3Changed(Integer Table, bool Value) {
  if (!Value) return;
  GetLED(Table).NotLitColor = clRed;
  Changed();
}

void TSoftKeyPanel::TableBit5Changed(Integer, bool) {}
void TSoftKeyPanel::TableBit6Changed(Integer, bool) {}

void TSoftKeyPanel::SetPLCInputs(const std::vector<Byte>& Bytes) { FImages.SetPLCInputs(Bytes); }

// Bytes that differ raise the byte event, so they also mark the outputs as changed and the next
// flush writes them back.
void TSoftKeyPanel::SetPLCOutputs(const std::vector<Byte>& Bytes) { FImages.SetPLCOutputs(Bytes); }

void TSoftKeyPanel::LinkNotify(Integer Code) {
  if (Code == -4)
    UpdateServiceButton();
  else if (Code == -5)
    PrecisionChanged(List() ? List()->Precision() : 2);
}

// ---------------------------------------------------------------------------
// Layout

void TSoftKeyPanel::SetBottomPanelSize(Integer Width, Integer Height) {
  FBottomWidth = Width;
  FBottomHeight = Height;
  LayoutBottomKeys();
  Changed();
}

void TSoftKeyPanel::SetRightPanelSize(Integer Width, Integer Height, Integer SpacerHeight) {
  FRightWidth = Width;
  FRightHeight = Height;
  FRightSpacer = SpacerHeight;
  LayoutRightKeys();
  Changed();
}

// Gives eight keys equal widths and splits the leftover pixels between the two ends. A width of
// 1023 gives keys of 127 with 7 left over, so the first starts at 7 / 2 + 1 = 4.
void TSoftKeyPanel::LayoutBottomKeys() {
  const Integer a = FBottomHeight - 3;
  FBottomFontHeight = static_cast<Integer>(Round(static_cast<Extended>(a) * 11 / 30));
  const Integer w = FBottomWidth / 8;
  Integer x = (FBottomWidth - 8 * w) / 2 + 1;
  for (auto& key : FBottomKeys) {
    key.Bounds = {x, 1, w, FBottomHeight - 2};
    // At a panel height of 50, a is 47: this key gets a font height of 30, the others 17.
    if (!key.ParentFont) key.FontHeight = static_cast<Integer>(Round(static_cast<Extended>(a) * 19 / 30));
    x += w;
  }
  Integer s = static_cast<Integer>(Round(static_cast<Extended>(a) * 13 / 30));
  // The light loses a pixel when the space around it is odd, so that it sits exactly centred. With
  // a = 47, s goes from 20 to 19 and top becomes 14.
  if ((a - s) % 2 != 0) --s;
  const Integer top = (a - s) / 2;
  const TBoundsRect& key2 = FBottomKeys[1].Bounds;
  const TBoundsRect& key3 = FBottomKeys[2].Bounds;
  // The first light sits at the left end of key 2 and the second at the right end of key 3, so the
  // captions lie between them.
  FLeds[0].Bounds = {key2.Left + top, top, s, s};
  FLeds[1].Bounds = {key3.Left + key3.Width - s - top - 1, top, s, s};
}

// The spacer takes the top of the panel and the keys share the rest. Height 605 with a spacer of
// 40 gives keys of 70 and 5 pixels over, so the first key starts at 2 + 40 + 1 = 43.
void TSoftKeyPanel::LayoutRightKeys() {
  const Integer k = (FRightHeight - FRightSpacer) / 8;
  Integer y = (FRightHeight - FRightSpacer - 8 * k) / 2 + FRightSpacer + 1;
  for (auto& key : FRightKeys) {
    key.Bounds = {1, y, FRightWidth - 2, k};
    y += k;
  }
}

// ---------------------------------------------------------------------------
// PLC images

void TSoftKeyPanel::BindInput(Integer Number, TPLCBitEvent Handler) {
  FImages.GetPLCByte(Number).SetOnBitChange(std::move(Handler));
}

// Inputs report single bits, since each bit has its own hook. Outputs need only the byte event,
// because a flush writes all six bytes together and just has to know that something changed.
void TSoftKeyPanel::BindImages() {
  for (Integer n = FirstInputByte; n < FirstInputByte + InputByteCount; ++n)
    BindInput(n, [this](TPLCByte* Sender, Integer Bit) { InputBit(Sender, Bit); });
  for (Integer n = FirstOutputByte; n < FirstOutputByte + OutputByteCount; ++n)
    FImages.GetPLCByte(n).SetOnByteChange([this](TPLCByte*) { FImages.SetOutputsChanged(true); });
}

// Translates a bit event into its hook, with the bit's new value. A bit without a branch in a
// listed byte is dropped silently, while a byte without a case is reported through
// UndefinedPLCBit.
void TSoftKeyPanel::InputBit(TPLCByte* Sender, Integer Bit) {
  const Integer n = Sender->Number();
  const bool v = Sender->GetBit(Bit);
  switch (n) {
    case 100:
      if (Bit == 0) ServiceStateChanged(v);
      else if (Bit == 3) LaserModeChanged(v);
      else if (Bit == 5) SingleBlockChanged(v);
      break;
    case 101:
      if (Bit <= 5) Byte101BitChanged(Bit + 1, v);
      break;
    case 102:
      switch (Bit) {
        case 0: Byte102Bit0Changed(v); break;
        case 1: Byte102Bit1Changed(v); break;
        case 2: Byte102Bit2Changed(v); break;
        case 3: Byte102Bit3Changed(v); break;
        case 7: Byte102Bit7Changed(v); break;
        default: break;
      }
      break;
    case 103:
      if (Bit == 0) Byte103Bit0Changed(v);
      else if (Bit == 1) Byte103Bit1Changed(v);
      break;
    case 104:
      if (Bit == 0) Byte104Bit0Changed(v);
      else if (Bit == 1) Byte104Bit1Changed(v);
      else if (Bit == 2) Byte104Bit2Changed(v);
      break;
    case 105:
      if (Bit <= 4) {
        // Bits 0 to 4 report only being set; their clearing is dropped.
        if (v) Byte105BitSet(Bit);
      } else if (Bit == 7) {
        Byte105Bit7Changed(v);
      }
      break;
    case 106:
      if (Bit <= 5) Byte106BitChanged(Bit + 1, v);
      else if (Bit == 6) Byte106Bit6Changed(v);
      else Byte106Bit7Changed(v);
      break;
    case 107:
      if (Bit <= 3) {
        // Bytes 107 and 108 together give each table four states, two bits per table in each byte,
        // and only a set bit reports. Bit 3 here is table 2, state 1; bit 3 of byte 108 is table
        // 2, state 3.
        if (v) TableStateSet(Bit / 2 + 1, Bit % 2);
      } else if (Bit <= 5) {
        // Bits 4 and 5 stand for tables 1 and 2, as bits 6 and 7 do below.
        Byte107TableBitChanged(Bit - 3, v);
      } else {
        Byte107HighTableBitChanged(Bit - 5, v);
      }
      break;
    case 108:
      if (Bit <= 3) {
        if (v) TableStateSet(Bit / 2 + 1, Bit % 2 + 2);
      } else if (Bit <= 5) {
        Byte108TableBitChanged(Bit - 3, v);
      } else if (Bit == 6) {
        Byte108Bit6Changed(v);
      } else {
        Byte108Bit7Changed(v);
      }
      break;
    case 109:
      if (Bit <= 1) Byte109TableBitChanged(Bit + 1, v);
      else if (Bit == 2) Byte109Bit2Changed(v);
      else if (Bit <= 4) Byte109HighTableBitChanged(Bit - 2, v);
      break;
    case 110:
      // Splits the bit number into two counts from 1 and a rest: bit 6 gives 2, 2 and 0.
      Byte110BitChanged(Bit / 4 + 1, (Bit % 4) / 2 + 1, Bit % 2, v);
      break;
    case 111:
      // Bits 0 and 1 belong to number 1, bits 4 and 5 to number 2; the other bits are ignored.
      if (Bit == 0 || Bit == 4) Byte111EvenBitChanged(Bit / 4 + 1, v);
      else if (Bit == 1 || Bit == 5) Byte111OddBitChanged(Bit / 4 + 1, v);
      break;
    case 114:
      if (Bit <= 3) Byte114BitChanged(Bit + 1, v);
      else if (Bit == 7) Byte114Bit7Changed(v);
      break;
    case 115:
      if (Bit <= 1) Byte115BitChanged(Bit + 1, v);
      break;
    case 117: Byte117BitChanged(Bit + 1, v); break;
    case 119: Byte119BitChanged(Bit + 1, v); break;
    case 120:
    case 121:
    case 122:
    // Numbers the four bytes through from 1 to 32: byte 122, bit 3 is 2 * 8 + 3 + 1 = 20.
    case 123: Bytes120To123BitChanged((n - 120) * 8 + Bit + 1, v); break;
    case 125: VacuumCircuitChanged(Bit + 1, v); break;
    case 128: Bytes128To129BitChanged(Bit + 1, v); break;
    case 129: Bytes128To129BitChanged(Bit + 9, v); break;
    case 130: Bytes130To131BitChanged(Bit + 1, v); break;
    case 131: Bytes130To131BitChanged(Bit + 9, v); break;
    case 132: Bytes132And136BitChanged(Bit + 1, v); break;
    // Continues byte 132 with numbers 9 to 16, although the two bytes are not neighbours.
    case 136: Bytes132And136BitChanged(Bit + 9, v); break;
    case 134:
    case 135: {
      // Byte 134 is table 1 and byte 135 table 2.
      const Integer t = n - 133;
      switch (Bit) {
        case 0: JobRequestChanged(t, v); break;
        case 1: TableBit1Changed(t, v); break;
        case 2: PieceDoneChanged(t, v); break;
        case 3: TableBit3Changed(t, v); break;
        case 5: TableBit5Changed(t, v); break;
        case 6: TableBit6Changed(t, v); break;
        default: break;
      }
      break;
    }
    // A known byte without a hook; the empty case keeps its changes out of the log.
    case 137: break;
    default: UndefinedPLCBit(n, Bit, v); break;
  }
}

bool TSoftKeyPanel::GetTableBit5(Integer Table) const {
  CheckTable(Table);
  return GetPLCBit(133 + Table, 5);
}

bool TSoftKeyPanel::GetTableBit6(Integer Table) const {
  CheckTable(Table);
  return GetPLCBit(133 + Table, 6);
}

// Keys 1 to 8 lie in byte 32 and 9 to 16 in byte 36, so K = 11 is bit 2 of byte 36. Like the other
// output setters it changes the image only; nothing is sent before the next flush.
void TSoftKeyPanel::SetSoftKeyBit(Integer K, bool Value) {
  if (K >= 1 && K <= 8)
    FImages.GetPLCByte(32).SetBit(K - 1, Value);
  else if (K >= 9 && K <= 16)
    FImages.GetPLCByte(36).SetBit(K - 9, Value);
  else
    throw ERangeError("soft-key bit " + IntToStr(K) + " does not exist");
}

void TSoftKeyPanel::SetSingleProgramBit(bool Value) { FImages.GetPLCByte(33).SetBit(0, Value); }

// Byte 34 serves table 1 and byte 35 table 2, with bit 0 for selected and bit 1 for active.
void TSoftKeyPanel::SetTableSelectBit(Integer Table, bool Value) {
  CheckTable(Table);
  FImages.GetPLCByte(33 + Table).SetBit(0, Value);
}

void TSoftKeyPanel::SetTableActiveBit(Integer Table, bool Value) {
  CheckTable(Table);
  FImages.GetPLCByte(33 + Table).SetBit(1, Value);
}

void TSoftKeyPanel::StartOutputFlush() {
  // A repeated call keeps the running timer. The pool is asked too, because a handle alone does
  // not prove that its timer still exists.
  if (FFlushHandle >= 0 && FPool.Exists(FFlushHandle)) return;
  FFlushHandle = FPool.Add([this](Integer, Cardinal, Cardinal) { FlushOutputs(); }, FlushInterval);
}

void TSoftKeyPanel::FlushOutputs() {
  if (!FImages.OutputsChanged()) return;
  // Cleared before the write, so a change that arrives during it sets the flag again and is not
  // lost.
  FImages.SetOutputsChanged(false);
  auto* list = List();
  // A refused write stays due, so the control does not keep stale outputs.
  if (!list || !list->WritePLCOutputs(FImages.Outputs())) FImages.SetOutputsChanged(true);
}

// Has to return a reference, so it goes to the shared list directly and not through List(), which
// may be null.
TAktConfig& TSoftKeyPanel::AktConfig() { return SoftkeyFormList().AktConfig(); }

// ---------------------------------------------------------------------------
// Keys

TSoftKeyState* TSoftKeyPanel::GetSoftKey(Integer Side, Integer N) {
  // Side 0 is the bottom row, side 1 the right column, and N counts from 1. Anything else gives
  // null.
  std::vector<TSoftKeyState>* keys = Side == 0 ? &FBottomKeys : Side == 1 ? &FRightKeys : nullptr;
  if (!keys || N < 1 || N > static_cast<Integer>(keys->size())) return nullptr;
  return &(*keys)[N - 1];
}

// Holds a key down or frees it. A held bottom key 2 gets group 1002, apart from the keys' own
// groups 2 and 3, and without AllowAllUp a click cannot release it.
void TSoftKeyPanel::SetSoftKeyDown(Integer Side, Integer N, bool Value) {
  TSoftKeyState* key = GetSoftKey(Side, N);
  if (!key) return;
  if (Value) {
    // A group of its own keeps the key down until it is set up again.
    key->GroupIndex = 1000 + Side * 100 + N;
    key->AllowAllUp = false;
    key->Down = true;
  } else {
    // Back in its own group, a table key toggles on a click again.
    key->GroupIndex = key->OwnGroupIndex;
    key->AllowAllUp = true;
    key->Down = false;
  }
  Changed();
}

TSoftKeyRef TSoftKeyPanel::MapKey(Integer KeyCode, TShiftKeys Shift) {
  TSoftKeyRef r;
  Integer n = 0;
  // Tested first, so codes 224 to 231 reach right keys 1 to 8 whatever modifiers are held.
  if (KeyCode >= 224 && KeyCode <= 231) {
    r.Side = 1;
    n = KeyCode - 223;
  } else if (Shift.Shift) {
    // F1 gives 1. Shift selects the right column even together with Ctrl or Alt; those two without
    // Shift select nothing.
    r.Side = 1;
    n = KeyCode - (VK_F1 - 1);
  } else if (!Shift.Ctrl && !Shift.Alt) {
    r.Side = 0;
    n = KeyCode - (VK_F1 - 1);
  }
  // Rejects keys outside F1 to F8, for example F9 with n = 9.
  if (r.Side < 0 || n < 1 || n > 8) return {};
  r.Number = n;
  return r;
}

void TSoftKeyPanel::SoftKeyClicked(Integer Side, Integer N) {
  TSoftKeyState* key = GetSoftKey(Side, N);
  if (!key || !key->Enabled) return;
  // Only keys with a group latch. A key held by SetSoftKeyDown stays down here, so BtnAktivClick
  // then receives the state the table already has and nothing changes.
  if (key->GroupIndex != 0) {
    if (!key->Down)
      key->Down = true;
    else if (key->AllowAllUp)
      key->Down = false;
  }
  Changed();
  if (Side == 0 && (N == 2 || N == 3)) BtnAktivClick(N, key->Down);
}

// Tags are the bottom key numbers: 2 is table 1 and 3 is table 2.
void TSoftKeyPanel::BtnAktivClick(Integer Tag, bool Down) { SetTableActiveState(Tag - 1, Down); }

// ---------------------------------------------------------------------------
// Lights

TStatusLightState& TSoftKeyPanel::GetLED(Integer Table) {
  CheckTable(Table);
  return FLeds[Table - 1];
}

bool TSoftKeyPanel::Blinking(Integer Table) const {
  CheckTable(Table);
  return FBlinkHandle[Table - 1] >= 0;
}

void TSoftKeyPanel::SetLEDBlink(Integer Table, bool Value) {
  CheckTable(Table);
  const Integer i = Table - 1;
  if (Value) {
    // A negative BlinkInterval in the settings switches blinking off.
    if (FBlinkInterval < 0) return;
    // One timer per light, however often the request comes.
    if (FBlinkHandle[i] >= 0) FPool.Remove(FBlinkHandle[i]);
    FBlinkHandle[i] = FPool.Add(
        [this, i](Integer, Cardinal, Cardinal) {
          // Toggled before use, so the first tick after a stop turns the light on.
          FBlinkState[i] = !FBlinkState[i];
          FLeds[i].Lit = FBlinkState[i];
          Changed();
        },
        static_cast<Cardinal>(FBlinkInterval));
  } else if (FBlinkHandle[i] >= 0) {
    // Stopping leaves the light dark in whichever phase it was.
    FPool.Remove(FBlinkHandle[i]);
    FBlinkHandle[i] = -1;
    FBlinkState[i] = false;
    FLeds[i].Lit = false;
    Changed();
  }
}

Integer TSoftKeyPanel::TableMode(Integer Table) const {
  CheckTable(Table);
  return FTableMode[Table - 1];
}

void TSoftKeyPanel::SetTableMode(Integer Table, Integer Mode) {
  CheckTable(Table);
  if (Mode < 0 || Mode > 1) throw ERangeError("table mode " + IntToStr(Mode) + " does not exist");
  FTableMode[Table - 1] = Mode;
  FLeds[Table - 1].ShowGlyph = Mode > 0;
  // Needs no null test: a checked table gives key 2 or 3, and the row has eight.
  GetSoftKey(0, Table + 1)->Caption = TextLookup(FModeCaption[Table - 1][Mode]);
  Changed();
}

void TSoftKeyPanel::SetTableModeCaption(Integer Table, Integer Mode, const std::string& Text) {
  CheckTable(Table);
  if (Mode < 0 || Mode > 1) throw ERangeError("table mode " + IntToStr(Mode) + " does not exist");
  FModeCaption[Table - 1][Mode] = Text;
  // The caption of the other mode is only stored and appears when SetTableMode selects that mode.
  if (Mode == FTableMode[Table - 1]) {
    GetSoftKey(0, Table + 1)->Caption = TextLookup(Text);
    Changed();
  }
}

// ---------------------------------------------------------------------------
// Link

void TSoftKeyPanel::SendLinkCommand(Integer A, Integer B, Byte C, Integer D) {
  // A command that is refused, or finds no list, is queued for RetryPendingCommand. A new command
  // is tried at once, even while older ones wait.
  auto* list = List();
  if (!list || !list->LinkCommand(A, B, C, D)) FPending.push_back({A, B, C, D});
}

void TSoftKeyPanel::RetryPendingCommand() {
  // The flag stops a nested tick during LinkCommand from sending the same front command twice.
  if (FPending.empty() || FRetrying) return;
  TFlagScope guard(FRetrying);
  const TLinkCommand c = FPending.front();
  auto* list = List();
  // One command per tick, oldest first. It leaves the queue only once accepted, and commands
  // queued meanwhile go to the back, so pop_front removes the one just sent.
  if (list && list->LinkCommand(c.A, c.B, c.C, c.D)) FPending.pop_front();
}

void TSoftKeyPanel::LinkRead(const std::string& Name, std::string& Text) {
  // Without a list the caller gets an empty text, which ShowPLCMessages skips.
  Text.clear();
  if (auto* list = List()) list->LinkRead(Name, Text);
}

void TSoftKeyPanel::LinkQuery(const std::string& Name, std::string& Text) {
  Text.clear();
  if (auto* list = List()) list->LinkQuery(Name, Text);
}

// ---------------------------------------------------------------------------
// Service button

void TSoftKeyPanel::UpdateServiceButton() {
  // Below level 2 the image is fixed; from level 2 on the mode bit chooses it. Hence the calls on
  // a new access level, on the service bit and on link code -4.
  if (FAccessLevel < 2)
    FServiceImage = 4;
  else
    FServiceImage = GetModeBit(0) ? 2 : 0;
  Changed();
}

void TSoftKeyPanel::BtnServiceClick() {
  std::string password = AskServicePassword();
  // "*" marks an entry that was not confirmed, so nothing is sent.
  if (password != "*")
    if (auto* list = List()) list->ServicePassword(password);
  // The entry does not outlive its hand-over.
  std::fill(password.begin(), password.end(), '\0');
}

void TSoftKeyPanel::SwitchLanguage(const std::string&) {}
void TSoftKeyPanel::ShowMessageText(const std::string&) {}
// Answers as if the entry was cancelled, so BtnServiceClick hands nothing over.
std::string TSoftKeyPanel::AskServicePassword() { return "*"; }

}  // namespace kl
