/*
 * The tests drive a soft key panel from outside: PLC input bytes, key codes, key clicks, machine
 * messages and the answers of a machine link put in its place. A recording subclass logs the hooks
 * that the panel calls, and the link records what reaches the other side, so most checks compare
 * ordered lists of strings or bytes. Most tests share a fixture that builds the panel on a
 * settable clock, and blinking, output flushing and command retries happen only when a test moves
 * that clock and ticks the timer pool. The remaining tests build their own panel because they need
 * a setting in place before FormCreate, the hooks of the plain panel, or another link.
 */
#include "joblist/SoftKeyPanel.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>
#include "geometry/Global.h"
#include "geometry/BaseObjs.h"
#include "geometry/GlobUtil.h"
#include "geometry/LengUnits.h"
#include "joblist/FSoftkeyDef.h"
#include "joblist/PLCData.h"
#include "platform/Paths.h"
#include "tests/support/TestFiles.h"
#include "tests/joblist/JoblistTest.h"

namespace kl {
namespace {

using test::LinkFixture;

std::string B(bool V) { return V ? "1" : "0"; }
std::string I(Integer V) { return IntToStr(V); }

// The entry is logged before the base method runs, so a hook that the base calls in turn stands
// after it in the log. The base call keeps lights, captions and buttons working while the log is
// taken. With V true, SingleBlockChanged logs "SingleBlockChanged(1)".
#define REC1(Name)                        \
  void Name(bool V) override {            \
    Log.push_back(#Name "(" + B(V) + ")"); \
    TSoftKeyPanel::Name(V);               \
  }
#define REC2(Name)                                          \
  void Name(Integer N, bool V) override {                   \
    Log.push_back(#Name "(" + I(N) + "," + B(V) + ")");      \
    TSoftKeyPanel::Name(N, V);                              \
  }

// Records every hook call, then does what the panel does.
class RecordingPanel : public TSoftKeyPanel {
public:
  using TSoftKeyPanel::TSoftKeyPanel;
  std::vector<std::string> Log;
  std::vector<std::string> Shown;  // texts of the message window
  std::vector<std::string> Languages;
  // "*" is the answer the panel takes as a cancelled prompt: a click on the service button with it
  // sends no password to the link.
  std::string Password = "*";
  // Set it before FormCreate, as the screen height test does.
  Integer Screen = 0;

  REC1(ServiceStateChanged)
  REC1(LaserModeChanged)
  REC1(SingleBlockChanged)
  REC2(Byte101BitChanged)
  REC1(Byte102Bit0Changed)
  REC1(Byte102Bit1Changed)
  REC1(Byte102Bit2Changed)
  REC1(Byte102Bit3Changed)
  REC1(Byte102Bit7Changed)
  REC1(Byte103Bit0Changed)
  REC1(Byte104Bit0Changed)
  REC1(Byte103Bit1Changed)
  REC1(Byte104Bit1Changed)
  REC1(Byte104Bit2Changed)
  void Byte105BitSet(Integer Bit) override { Log.push_back("Byte105BitSet(" + I(Bit) + ")"); }
  REC1(Byte105Bit7Changed)
  REC1(Byte106Bit6Changed)
  REC1(Byte106Bit7Changed)
  REC2(Byte106BitChanged)
  void TableStateSet(Integer T, Integer N) override { Log.push_back("TableStateSet(" + I(T) + "," + I(N) + ")"); }
  REC2(Byte107TableBitChanged)
  REC2(Byte108TableBitChanged)
  REC2(Byte107HighTableBitChanged)
  REC2(Byte109TableBitChanged)
  REC1(Byte109Bit2Changed)
  REC2(Byte109HighTableBitChanged)
  REC1(Byte108Bit6Changed)
  REC1(Byte108Bit7Changed)
  REC2(Byte114BitChanged)
  REC1(Byte114Bit7Changed)
  REC2(Byte115BitChanged)
  REC2(Byte117BitChanged)
  REC2(Byte119BitChanged)
  REC2(Bytes120To123BitChanged)
  REC2(VacuumCircuitChanged)
  REC2(Bytes128To129BitChanged)
  REC2(Bytes130To131BitChanged)
  REC2(Bytes132And136BitChanged)
  void Byte110BitChanged(Integer G, Integer T, Integer N, bool V) override {
    // For byte 110 the bit is 4 * (G - 1) + 2 * (T - 1) + N. The value 0x91 has bits 0, 4 and 7
    // set, which arrive as (1,1,0), (2,1,0) and (2,2,1).
    Log.push_back("Byte110BitChanged(" + I(G) + "," + I(T) + "," + I(N) + "," + B(V) + ")");
  }
  REC2(Byte111OddBitChanged)
  REC2(Byte111EvenBitChanged)
  REC2(JobRequestChanged)
  REC2(TableBit1Changed)
  REC2(PieceDoneChanged)
  REC2(TableBit3Changed)
  REC2(TableBit5Changed)
  REC2(TableBit6Changed)
  void UndefinedPLCBit(Integer Number, Integer Bit, bool V) override {
    // The base is not called, so undefined bits stay in this log. The test of the exception log
    // uses a plain TSoftKeyPanel for that reason.
    Log.push_back("UndefinedPLCBit(" + I(Number) + "," + I(Bit) + "," + B(V) + ")");
  }
  void PrecisionChanged(Integer Digits) override { Log.push_back("PrecisionChanged(" + I(Digits) + ")"); }
  void UnitsChanged() override { Log.push_back("UnitsChanged"); }

protected:
  Integer ScreenHeight() const override { return Screen; }
  // Recorded, not carried out, so no test changes the language of the ones after it.
  void SwitchLanguage(const std::string& L) override { Languages.push_back(L); }
  // The panel passes an empty text to close the window. A Shown of one empty string therefore
  // means a close, while an empty Shown means that the window was not touched.
  void ShowMessageText(const std::string& T) override { Shown.push_back(T); }
  std::string AskServicePassword() override { return Password; }
};

struct Panel : LinkFixture, ::testing::Test {
  std::unique_ptr<RecordingPanel> P;
  void SetUp() override {
    P = std::make_unique<RecordingPanel>(Clock.Func());
    P->FormCreate();
    // What FormCreate itself sets off in hooks and link calls is dropped, so a test sees only its
    // own effects.
    P->Log.clear();
    Link->Calls.clear();
  }
  // The panel is destroyed here, while the link and the clock in the LinkFixture base still exist.
  void TearDown() override { P.reset(); }
  void Input(Integer Number, Byte Value) { P->GetPLCByte(Number).SetValue(Value); }
  // The clock jumps by Ms in one step and the pool is ticked once. Tests that expect several
  // periods call this once per period. The same pool drives blinking, the output flush and the
  // command retries.
  void Advance(Cardinal Ms) {
    Clock.Now += Ms;
    P->BlinkTimerPool().Tick();
  }
};

using Calls = std::vector<std::string>;

// Bits that share one hook are numbered from 1 across their bytes: bit 7 of byte 121 is 1 * 8 + 7
// + 1 = 16 in the group that starts at 120, and bit 7 of byte 123 is 3 * 8 + 7 + 1 = 32.
TEST_F(Panel, ByteWritesCallTheirHooks) {
  struct Row {
    Integer Number;
    kl::Byte Value;
    Calls Expected;
  };
  // The order of the rows matters, because a write reports only bits that differ from the byte's
  // previous value: the second 5 in byte 134 calls nothing. Some hooks report only a rising bit.
  // Byte 105 going from 0x81 to 0 reports bit 7 but not bit 0, and byte 107 going to 0 gives no
  // TableStateSet. Bits bound without a hook stay silent: 0xC1 in byte 101 sets bits 0, 6 and 7
  // and reports bit 0 alone.
  const std::vector<Row> rows = {
      {134, 5, {"JobRequestChanged(1,1)", "PieceDoneChanged(1,1)"}},
      {134, 5, {}},
      {100, 2, {}},
      {100, 0x29, {"ServiceStateChanged(1)", "LaserModeChanged(1)", "SingleBlockChanged(1)"}},
      {101, 0xC1, {"Byte101BitChanged(1,1)"}},
      {102, 0x8F, {"Byte102Bit0Changed(1)", "Byte102Bit1Changed(1)", "Byte102Bit2Changed(1)",
                   "Byte102Bit3Changed(1)", "Byte102Bit7Changed(1)"}},
      {103, 0x03, {"Byte103Bit0Changed(1)", "Byte103Bit1Changed(1)"}},
      {104, 0x07, {"Byte104Bit0Changed(1)", "Byte104Bit1Changed(1)", "Byte104Bit2Changed(1)"}},
      {105, 0x81, {"Byte105BitSet(0)", "Byte105Bit7Changed(1)"}},
      {105, 0x00, {"Byte105Bit7Changed(0)"}},
      {106, 0xE0, {"Byte106BitChanged(6,1)", "Byte106Bit6Changed(1)", "Byte106Bit7Changed(1)"}},
      {107, 0xFF, {"TableStateSet(1,0)", "TableStateSet(1,1)", "TableStateSet(2,0)", "TableStateSet(2,1)",
                   "Byte107TableBitChanged(1,1)", "Byte107TableBitChanged(2,1)",
                   "Byte107HighTableBitChanged(1,1)", "Byte107HighTableBitChanged(2,1)"}},
      {107, 0x00, {"Byte107TableBitChanged(1,0)", "Byte107TableBitChanged(2,0)",
                   "Byte107HighTableBitChanged(1,0)", "Byte107HighTableBitChanged(2,0)"}},
      {108, 0xFF, {"TableStateSet(1,2)", "TableStateSet(1,3)", "TableStateSet(2,2)", "TableStateSet(2,3)",
                   "Byte108TableBitChanged(1,1)", "Byte108TableBitChanged(2,1)", "Byte108Bit6Changed(1)",
                   "Byte108Bit7Changed(1)"}},
      {109, 0x1F, {"Byte109TableBitChanged(1,1)", "Byte109TableBitChanged(2,1)", "Byte109Bit2Changed(1)",
                   "Byte109HighTableBitChanged(1,1)", "Byte109HighTableBitChanged(2,1)"}},
      {110, 0x91, {"Byte110BitChanged(1,1,0,1)", "Byte110BitChanged(2,1,0,1)", "Byte110BitChanged(2,2,1,1)"}},
      {111, 0xFF, {"Byte111EvenBitChanged(1,1)", "Byte111OddBitChanged(1,1)", "Byte111EvenBitChanged(2,1)",
                   "Byte111OddBitChanged(2,1)"}},
      {114, 0x89, {"Byte114BitChanged(1,1)", "Byte114BitChanged(4,1)", "Byte114Bit7Changed(1)"}},
      {115, 0x07, {"Byte115BitChanged(1,1)", "Byte115BitChanged(2,1)"}},
      {117, 0x80, {"Byte117BitChanged(8,1)"}},
      {119, 0x01, {"Byte119BitChanged(1,1)"}},
      {121, 0x80, {"Bytes120To123BitChanged(16,1)"}},
      {123, 0x80, {"Bytes120To123BitChanged(32,1)"}},
      {125, 0x04, {"VacuumCircuitChanged(3,1)"}},
      {128, 0x01, {"Bytes128To129BitChanged(1,1)"}},
      {129, 0x01, {"Bytes128To129BitChanged(9,1)"}},
      {131, 0x80, {"Bytes130To131BitChanged(16,1)"}},
      {132, 0x02, {"Bytes132And136BitChanged(2,1)"}},
      {136, 0x80, {"Bytes132And136BitChanged(16,1)"}},
      {135, 0xFA, {"TableBit1Changed(2,1)", "TableBit3Changed(2,1)", "TableBit5Changed(2,1)",
                   "TableBit6Changed(2,1)"}},
      {137, 0xFF, {}},
      {133, 0x01, {"UndefinedPLCBit(133,0,1)"}},
      {112, 0x80, {"UndefinedPLCBit(112,7,1)"}},
      {139, 0x03, {"UndefinedPLCBit(139,0,1)", "UndefinedPLCBit(139,1,1)"}},
  };
  for (const Row& r : rows) {
    // Only the log starts afresh for a row; the panel keeps its bytes.
    P->Log.clear();
    Input(r.Number, r.Value);
    EXPECT_EQ(P->Log, r.Expected) << "byte " << r.Number << " := " << int(r.Value);
  }
}

TEST_F(Panel, InputsArriveInByteOrderAndRaiseAfterTheFortieth) {
  // Index 0 is byte 100, so forty elements cover bytes 100 to 139 and the forty-first has no byte
  // to go to.
  std::vector<Byte> bytes(41, 0);
  bytes[25] = 1;  // 125.0
  bytes[1] = 1;   // 101.0
  bytes[40] = 1;
  EXPECT_THROW(P->SetPLCInputs(bytes), ERangeError);
  // The first forty bytes were applied before the exception, in byte order and not in the order
  // the test filled them in. A caller that catches the error has a panel with the new inputs.
  EXPECT_EQ(P->Log, (Calls{"Byte101BitChanged(1,1)", "VacuumCircuitChanged(1,1)"}));
  EXPECT_TRUE(P->GetVacuumBit(1));
}

TEST(PanelLog, UndefinedBitGoesToTheExceptionLog) {
  LinkFixture env;
  const auto dir = MakeTempDir("plclog");
  // EXCEPT.TXT is written to the program folder, so that folder is moved to the temporary one
  // before the panel exists.
  SetExePath(dir.string() + "/");
  {
    TSoftKeyPanel p;
    p.FormCreate();
    p.GetPLCByte(133).SetValue(1);
    p.GetPLCByte(100).SetValue(2);  // bit 1 of 100 is bound and ignored
  }
  const std::string log = ReadBytes(dir / "EXCEPT.TXT");
  EXPECT_NE(log.find("/undefined PLC-Bit[133,0]: 1\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("PLC-Bit[100"), std::string::npos) << log;
  std::filesystem::remove_all(dir);
}

// Soft keys 1 to 8 are the bits of byte 32 and keys 9 to 16 those of byte 36, so key 16 gives 0x80
// in byte 36. Table 2 has its select and active bits in byte 35, together 0x03.
TEST_F(Panel, OutputBitWriters) {
  P->SetSoftKeyBit(16, true);
  EXPECT_EQ(P->GetPLCByte(36).Value(), 0x80);
  P->SetSoftKeyBit(1, true);
  EXPECT_EQ(P->GetPLCByte(32).Value(), 0x01);
  EXPECT_THROW(P->SetSoftKeyBit(17, true), ERangeError);
  EXPECT_THROW(P->SetSoftKeyBit(0, true), ERangeError);
  P->SetSingleProgramBit(true);
  EXPECT_TRUE(P->GetSingleProgramBit());
  P->SetTableSelectBit(2, true);
  P->SetTableActiveBit(2, true);
  EXPECT_EQ(P->GetPLCByte(35).Value(), 0x03);
  EXPECT_THROW(P->SetTableActiveBit(3, true), ERangeError);
  EXPECT_TRUE(P->OutputsChanged());
}

TEST_F(Panel, ChangesWithinOnePeriodGoOutInOneFlush) {
  // The flush period is 100 ms: nothing has gone out after 50, and both changes go out together
  // after 100. The block sent is six bytes from byte 32 on, so byte 36 is its fifth element.
  P->StartOutputFlush();
  P->SetSoftKeyBit(9, true);  // 36.0
  P->SetSoftKeyBit(1, true);  // 32.0
  Advance(50);
  EXPECT_TRUE(Link->Outputs.empty());
  Advance(50);
  ASSERT_EQ(Link->Outputs.size(), 1u);
  EXPECT_EQ(Link->Outputs[0], (std::vector<Byte>{1, 0, 0, 0, 1, 0}));
  Advance(100);
  EXPECT_EQ(Link->Outputs.size(), 1u);  // nothing changed since
}

TEST_F(Panel, RefusedOutputWriteIsRepeatedOnTheNextTick) {
  P->StartOutputFlush();
  // The first write is refused and the second accepted. The link records refused writes too, so
  // two entries after three ticks show one repeat and then silence. Key 3 is bit 2, hence the 4.
  Link->OutputAnswers = {false, true};
  P->SetSoftKeyBit(3, true);
  Advance(100);
  Advance(100);
  Advance(100);
  ASSERT_EQ(Link->Outputs.size(), 2u);
  EXPECT_EQ(Link->Outputs[1], (std::vector<Byte>{4, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(P->OutputsChanged());
}

TEST_F(Panel, LinkWritesToOutputsAreFlushedToo) {
  // The list starts at byte 32, so the 1 lands in byte 33, whose bit 0 is the single program bit.
  P->SetPLCOutputs({0, 1});
  EXPECT_TRUE(P->GetSingleProgramBit());
  EXPECT_TRUE(P->OutputsChanged());
  P->FlushOutputs();
  EXPECT_EQ(Link->Outputs.size(), 1u);
}

// The light changes every 500 ms and starts dark: lit at 500, dark at 1000, lit at 1500.
TEST_F(Panel, JobRequestBlinksTheLightUntilItEnds) {
  Input(134, 1);
  EXPECT_TRUE(P->Blinking(1));
  EXPECT_FALSE(P->GetLED(1).Lit);
  Advance(500);
  EXPECT_TRUE(P->GetLED(1).Lit);
  Advance(500);
  EXPECT_FALSE(P->GetLED(1).Lit);
  // This leaves the light on, so that the end of the request has something to switch off.
  Advance(500);
  Input(134, 0);
  EXPECT_FALSE(P->Blinking(1));
  EXPECT_FALSE(P->GetLED(1).Lit);
  // A timer that still ran would have its turn here.
  Advance(1000);
  EXPECT_FALSE(P->GetLED(1).Lit);
  // Table bit 1 lights it; piece done and bit 3 colour it when unlit.
  Input(135, 0x02);
  EXPECT_TRUE(P->GetLED(2).Lit);
  // The write replaces the whole byte, so bit 1 falls and the light goes out while bit 2 sets the
  // unlit colour.
  Input(135, 0x04);
  EXPECT_EQ(P->GetLED(2).NotLitColor, clGreen);
  Input(135, 0x08);
  EXPECT_EQ(P->GetLED(2).NotLitColor, clRed);
  EXPECT_EQ(P->GetLED(2).LitColor, clYellow);
  EXPECT_THROW(P->GetLED(3), ERangeError);
}

TEST(PanelBlink, NegativeIntervalKeepsTheLightsSteady) {
  LinkFixture env;
  const auto dir = MakeTempDir("blink");
  WriteBytes(dir / "KELMORA.INI", "[System]\r\nBlinkInterval=-1\r\n");
  // Ini is shared by the whole program. It has to be in place before FormCreate, and it is
  // released only after the panel's scope has closed.
  Ini = std::make_unique<TMyIniFile>((dir / "KELMORA.INI").string());
  {
    TSoftKeyPanel p(env.Clock.Func());
    p.FormCreate();
    EXPECT_EQ(p.BlinkInterval(), -1);
    p.GetPLCByte(134).SetValue(1);
    EXPECT_FALSE(p.Blinking(1));
    env.Clock.Now += 2000;
    p.BlinkTimerPool().Tick();
    EXPECT_FALSE(p.GetLED(1).Lit);
  }
  Ini.reset();
  std::filesystem::remove_all(dir);
}

// Side 0 is the bottom row, side 1 the right column and -1 means no soft key. The first shift flag
// moves F1 to F8 to side 1 and wins over the second; the second or third alone gives no key. Codes
// 224 to 231 are side 1 directly, whatever the flags: 231 - 224 + 1 = 8.
TEST(PanelKeys, FunctionKeysMapToSoftKeys) {
  struct Row {
    Integer Code;
    TShiftKeys Shift;
    Integer Side, Number;
  };
  const std::vector<Row> rows = {
      {VK_F1 + 1, {}, 0, 2},
      {VK_F1, {}, 0, 1},
      {VK_F1 + 7, {}, 0, 8},
      {VK_F1 + 1, {false, true, false}, -1, 0},
      {VK_F1 + 1, {false, false, true}, -1, 0},
      {VK_F1 + 1, {true, true, false}, 1, 2},
      {VK_F1 + 7, {true, false, false}, 1, 8},
      {VK_F1 + 8, {}, -1, 0},
      {65, {}, -1, 0},
      {224, {}, 1, 1},
      {231, {false, true, false}, 1, 8},
  };
  for (const Row& r : rows) {
    const TSoftKeyRef k = TSoftKeyPanel::MapKey(r.Code, r.Shift);
    EXPECT_EQ(k.Side, r.Side) << r.Code;
    // Without a key the number has no meaning, so the 0 in those rows is not compared.
    if (r.Side >= 0) {
      EXPECT_EQ(k.Number, r.Number) << r.Code;
    }
  }
}

TEST_F(Panel, BottomLayoutOfThePanel) {
  // Eight keys share the width, 640 / 8 = 80 each, and the height loses one pixel above and below:
  // 31 - 2 = 29.
  P->SetBottomPanelSize(640, 31);
  EXPECT_EQ(P->BottomFontHeight(), 10);
  for (Integer n = 1; n <= 8; ++n)
    EXPECT_EQ(P->GetSoftKey(0, n)->Bounds, (TBoundsRect{1 + (n - 1) * 80, 1, 80, 29})) << n;
  EXPECT_EQ(P->GetSoftKey(0, 7)->FontHeight, 18);
  // The lights lie on the table keys: light 1 within key 2, which spans 81 to 161, and light 2
  // within key 3, which spans 161 to 241.
  EXPECT_EQ(P->GetLED(1).Bounds, (TBoundsRect{89, 8, 12, 12}));
  EXPECT_EQ(P->GetLED(2).Bounds, (TBoundsRect{220, 8, 12, 12}));
  // An odd remainder makes the lights one smaller; the keys are centred.
  P->SetBottomPanelSize(645, 33);
  EXPECT_EQ(P->GetLED(1).Bounds.Width, 12);  // a = 30, s = 13 -> 12
  // 645 - 8 * 80 leaves 5, half of it rounded down is 2, and the border adds 1.
  EXPECT_EQ(P->GetSoftKey(0, 1)->Bounds.Left, 3);
}

TEST_F(Panel, RightLayout) {
  // The figures work out as 400 - 10 = 390, 390 / 8 = 48 per key, 6 left over, and a first top of
  // 10 + 3 + 1 = 14.
  P->SetRightPanelSize(90, 400, 10);
  EXPECT_EQ(P->GetSoftKey(1, 1)->Bounds, (TBoundsRect{1, 14, 88, 48}));
  EXPECT_EQ(P->GetSoftKey(1, 8)->Bounds, (TBoundsRect{1, 14 + 7 * 48, 88, 48}));
  // An unknown side or number gives null here, where GetLED raises.
  EXPECT_EQ(P->GetSoftKey(2, 1), nullptr);
  EXPECT_EQ(P->GetSoftKey(1, 9), nullptr);
}

TEST(PanelScreen, BottomPanelFollowsTheScreenHeight) {
  LinkFixture env;
  for (auto [screen, height] : {std::pair{1080, 70}, {480, 31}, {768, 50}}) {
    RecordingPanel p;
    p.Screen = screen;
    p.FormCreate();
    EXPECT_EQ(p.BottomPanelHeight(), height) << screen;
  }
}

TEST_F(Panel, AlarmsOnTheMessageLine) {
  // Counting the parts between the # signs from 0, part 0 is the alarm number, part 2 the text,
  // part 4 is 1 for a text that goes to the window, and part 7 is the class that picks the colour:
  // 1 is red, 8 is black.
  P->MachineMessage(1, "12#a#Text#b#0#c#d#1");
  EXPECT_EQ(P->MessageText(), "12 Text");
  EXPECT_EQ(P->MessageColor(), clRed);
  EXPECT_TRUE(P->Shown.empty());

  // A window text is trimmed and leaves the message line with the alarm before it.
  P->MachineMessage(1, "13#a# Popup #b#1#c#d#1");
  EXPECT_EQ(P->Shown, (Calls{"Popup"}));
  EXPECT_EQ(P->MessageText(), "12 Text");

  P->MachineMessage(1, "14#a#Info#b#0#c#d#8");
  EXPECT_EQ(P->MessageText(), "14 Info");
  EXPECT_EQ(P->MessageColor(), clBlack);

  // No number: no class, no text; the window closes and the line empties.
  P->Shown.clear();
  P->MachineMessage(1, "#a#Gone#b#0#c#d#1");
  EXPECT_EQ(P->Shown, (Calls{""}));
  EXPECT_EQ(P->MessageText(), "");
  EXPECT_EQ(P->AlarmNumber(), -1);
}

TEST_F(Panel, PLCMessagesAskTheLink) {
  Link->Reads = {{"M1", "1Hello"}, {"M2", "0World"}};
  // The message carries names, not texts. They are split at $, empty parts are skipped, and each
  // name is read from the link. The leading digit of a value is cut off and the rest joined with a
  // blank: "1Hello" and "0World" give "Hello World".
  P->MachineMessage(26, "$M1$$M2");
  EXPECT_EQ(Link->Calls, (Calls{"ReadValue(M1)", "ReadValue(M2)"}));
  EXPECT_EQ(P->PLCMessage(), "Hello World");
  EXPECT_EQ(P->MessageText(), "Hello World");
  EXPECT_EQ(P->MessageColor(), clGreen);
  EXPECT_EQ(P->Shown, (Calls{"Hello World"}));

  // The same text again changes nothing.
  P->Shown.clear();
  // The names are written differently but read the same values, and it is the resulting text that
  // is compared.
  P->MachineMessage(26, "M1$M2");
  EXPECT_TRUE(P->Shown.empty());

  // An alarm holds the line; when it goes, the PLC message comes back.
  P->MachineMessage(1, "7#a#Alarm#b#0#c#d#2");
  Link->Reads = {{"M3", "0Quiet"}};
  // The new text is kept while the alarm is shown, so ending the alarm with "0" can bring it up
  // without another read.
  P->MachineMessage(26, "M3");
  EXPECT_EQ(P->MessageText(), "7 Alarm");
  EXPECT_TRUE(P->Shown.empty());
  P->MachineMessage(1, "0");
  EXPECT_EQ(P->MessageText(), "Quiet");
  EXPECT_EQ(P->MessageColor(), clGreen);

  // No messages at all: the window closes.
  P->Shown.clear();
  P->MachineMessage(26, "");
  EXPECT_EQ(P->Shown, (Calls{""}));
  EXPECT_EQ(P->MessageText(), "");
}

TEST_F(Panel, RefusedCommandsAreRetriedInOrder) {
  // The first two answers refuse both commands as they are sent; the other four serve the ticks
  // below. A tick sends at most one command, and the second waits until the first is accepted, so
  // the link sees them in the order they were given.
  Link->CommandAnswers = {false, false, false, true, false, true};
  P->SendLinkCommand(100, 0, 5, 1);
  P->SendLinkCommand(100, 0, 7, 1);
  EXPECT_EQ(P->PendingCommandCount(), 2);
  Link->Calls.clear();
  Advance(100);  // first refused again
  Advance(100);  // first accepted
  Advance(100);  // second refused
  Advance(100);  // second accepted
  // With the queue empty, this tick must send nothing.
  Advance(100);
  EXPECT_EQ(Link->Calls, (Calls{"SendCommand(100,0,5,1)", "SendCommand(100,0,5,1)", "SendCommand(100,0,7,1)",
                                "SendCommand(100,0,7,1)"}));
  EXPECT_EQ(P->PendingCommandCount(), 0);
}

TEST_F(Panel, ServiceButtonFollowsAccessLevelAndServiceBit) {
  P->SetAccessLevel(1);
  Input(100, 1);
  EXPECT_EQ(P->ServiceImageIndex(), 4);
  EXPECT_EQ(P->ServiceHint(), "accesslevel: access1");
  // The picture follows the access level at once, without a new input byte.
  P->SetAccessLevel(2);
  EXPECT_EQ(P->ServiceImageIndex(), 2);
  Input(100, 0);
  EXPECT_EQ(P->ServiceImageIndex(), 0);
  P->SetAccessLevel(3);
  EXPECT_EQ(P->ServiceHint(), "accesslevel: access3");
}

TEST_F(Panel, ServicePasswordGoesToTheLinkUnlessCancelled) {
  P->BtnServiceClick();
  EXPECT_EQ(Link->Count("SendServicePassword"), 0u);
  P->Password = "geheim";
  P->BtnServiceClick();
  EXPECT_EQ(Link->Passwords, (std::vector<std::string>{"geheim"}));
}

TEST_F(Panel, NotificationsAndLanguage) {
  P->LinkNotify(-5);
  // -5 reports a change of precision; the hook gets the value of the form list, which is 2 here.
  EXPECT_EQ(P->Log, (Calls{"PrecisionChanged(2)"}));
  P->Languages.clear();
  // Only ENG has an answer. The link gives the language name for a code, and a code without one,
  // like XX, switches nothing.
  Link->Queries = {{"ENG", "English"}};
  P->MachineMessage(-6, "ENG");
  P->MachineMessage(-6, "XX");
  EXPECT_EQ(P->Languages, (std::vector<std::string>{"English"}));
}

TEST_F(Panel, LaserModeSwitchesCaptionsAndGlyphs) {
  // Bit 3 of byte 100 puts both tables into mode 1, and keys 2 and 3 of the bottom row show the
  // captions of that mode.
  Input(100, 0x08);
  EXPECT_EQ(P->TableMode(1), 1);
  EXPECT_EQ(P->GetSoftKey(0, 2)->Caption, "Laser");
  EXPECT_EQ(P->GetSoftKey(0, 3)->Caption, "Laser");
  EXPECT_TRUE(P->GetLED(2).ShowGlyph);
  P->SetTableModeCaption(1, 1, "Projektion");
  EXPECT_EQ(P->GetSoftKey(0, 2)->Caption, "Projektion");
  // A caption is stored for its table and mode, and reaches the key only when that mode becomes
  // current, as it does after the next input.
  P->SetTableModeCaption(1, 0, "Tisch A");  // not the current mode
  EXPECT_EQ(P->GetSoftKey(0, 2)->Caption, "Projektion");
  Input(100, 0);
  EXPECT_EQ(P->GetSoftKey(0, 2)->Caption, "Tisch A");
  EXPECT_FALSE(P->GetLED(1).ShowGlyph);
  EXPECT_THROW(P->SetTableMode(1, 2), ERangeError);
}

TEST_F(Panel, TableKeysSwitchTablesAndTellTheLink) {
  // Key 2 of the bottom row belongs to table 1. One click has to bring four things into step: the
  // table state, the key held down, output bit 34.1 and the call to the link.
  P->SoftKeyClicked(0, 2);
  EXPECT_TRUE(P->TableActive(1));
  EXPECT_TRUE(P->GetSoftKey(0, 2)->Down);
  EXPECT_TRUE(P->GetPLCBit(34, 1));
  EXPECT_EQ(Link->Calls, (Calls{"SetTableActive(1,1)"}));
  P->SetTableActive(1, 0);
  EXPECT_FALSE(P->GetSoftKey(0, 2)->Down);
  EXPECT_FALSE(P->GetPLCBit(34, 1));
  EXPECT_EQ(P->GetTableActive(1), 0);
  // Down, the key stays down; set up by the system, it can be clicked down
  // again.
  P->SetTableActive(1, 1);
  P->SoftKeyClicked(0, 2);
  EXPECT_TRUE(P->TableActive(1));
  P->SetTableActive(1, 0);
  P->SoftKeyClicked(0, 2);
  EXPECT_TRUE(P->TableActive(1));
  EXPECT_EQ(P->GetSoftKey(0, 2)->GroupIndex, 1002);
  // A plain key set up gets no group.
  P->SetSoftKeyDown(1, 4, true);
  P->SetSoftKeyDown(1, 4, false);
  EXPECT_EQ(P->GetSoftKey(1, 4)->GroupIndex, 0);
  // A key without a group springs back after a click, unlike the table keys above.
  P->SoftKeyClicked(1, 4);
  EXPECT_FALSE(P->GetSoftKey(1, 4)->Down);
  EXPECT_THROW(P->SetTableActive(3, 1), ERangeError);
  EXPECT_THROW(P->GetTableActive(0), ERangeError);
}

TEST(PanelLink, DummyLinkGivesItsTableStatesBack) {
  InitSoftkeyFormList();
  InstallDummyMachineLink();
  // The state is set before the panel exists, so it can only reach the panel from the link during
  // FormCreate.
  MachineLink->SetTableActive(2, 1);
  {
    TSoftKeyPanel p;
    p.FormCreate();
    EXPECT_EQ(SoftkeyFormList().Count(), 1);
    EXPECT_FALSE(p.TableActive(1));
    EXPECT_TRUE(p.TableActive(2));
    p.SetTableActiveState(1, true);
    EXPECT_EQ(MachineLink->GetTableActive(1), 1);
  }
  // The panel leaves the list when it is destroyed, which must happen before the list itself is
  // taken down.
  EXPECT_EQ(SoftkeyFormList().Count(), 0);
  DoneSoftkeyFormList();
  // A fresh link replaces the one holding table states, so later tests start without them.
  InstallDummyMachineLink();
}

TEST(PanelLink, ListRefusesOtherTablesAndProgramIndexes) {
  LinkFixture env;
  TSoftkeyFormList& list = SoftkeyFormList();
  EXPECT_THROW(list.SetTableActive(0, true), ERangeError);
  EXPECT_THROW(list.GetProgramName(3), ERangeError);
  list.SetTableActive(1, false);  // as stored: not reported
  EXPECT_TRUE(env.Link->Calls.empty());
  EXPECT_EQ(list.Precision(), 2);
}

TEST_F(Panel, UnitSwitchReachesTheHook) {
  MainLengUnit().SetOnChange([](TLengUnit* U) { LengUnitChanged(U); });
  // Two real changes give two hook calls, and the second also returns the program-wide unit to 0.
  MainLengUnit().SetUnitId(1);
  MainLengUnit().SetUnitId(0);
  // The unit outlives this test, so the callback is removed again.
  MainLengUnit().SetOnChange(nullptr);
  EXPECT_EQ(P->Log, (Calls{"UnitsChanged", "UnitsChanged"}));
}

}  // namespace
}  // namespace kl
