#include "machine/MachineLink.h"

#include <gtest/gtest.h>

#include "machine/Cfgtypes.h"

namespace kl {
namespace {

class RecordingForm : public ISoftKeyForm {
public:
  std::vector<std::pair<Integer, Byte>> Tables;
  Byte GetTableActive(Integer) override { return 0; }
  void SetTableActive(Integer Table, Byte State) override { Tables.emplace_back(Table, State); }
  Integer GetAccessLevel() override { return 0; }
  void SetAccessLevel(Integer) override {}
  void LinkNotify(Integer) override {}
  void MachineMessage(Integer, const std::string&) override {}
  void SetPLCInputs(const std::vector<Byte>&) override {}
  void SetPLCOutputs(const std::vector<Byte>&) override {}
};

TEST(MachineLink, TheDoNothingLinkAnswersEveryOperationWithItsDefault) {
  InstallDummyMachineLink();
  ASSERT_NE(MachineLink, nullptr);
  IMachineLink& l = *MachineLink;
  EXPECT_EQ(l.GetTableActive(1), 0);
  EXPECT_EQ(l.GetTableActive(2), 0);
  EXPECT_THROW(l.GetTableActive(0), ERangeError);
  EXPECT_THROW(l.GetTableActive(3), ERangeError);
  EXPECT_FALSE(l.IsChannelBusy(1));
  EXPECT_FALSE(l.IsChannelBusy(2));
  EXPECT_EQ(l.GetModeByte(), 0);
  l.SetModeByte(7);
  EXPECT_EQ(l.GetModeByte(), 7);
  EXPECT_FALSE(l.QueryFlagA());
  EXPECT_FALSE(l.QueryFlagB());
  EXPECT_EQ(l.GetLinkObjectA(), &l);
  EXPECT_EQ(l.GetLinkObjectB(), &l);
  EXPECT_EQ(l.GetLinkObjectC(), &l);
  EXPECT_TRUE(l.TransferMainProgram("MAIN.MPF", 1));
  EXPECT_TRUE(l.TransferSubProgram("SUB.SPF", 1));
  EXPECT_TRUE(l.ActivateProgram("MAIN"));
  EXPECT_TRUE(l.CommandA());
  EXPECT_TRUE(l.CommandB());
  EXPECT_TRUE(l.CommandC());
  EXPECT_TRUE(l.SendPlaceData(TPlaceRecord{}));
  EXPECT_TRUE(l.SendAxisRange(1, -10, 10));
  EXPECT_TRUE(l.SendEdge(1, 0, 0, 0));
  EXPECT_TRUE(l.SendCommand(100, 0, 5, 1));
  EXPECT_TRUE(l.SetPLCOutputs({1, 2, 3, 4, 5, 6}));
  std::string text = "old";
  l.QueryTextA(text);
  EXPECT_EQ(text, "");
  text = "old";
  l.QueryTextB(text);
  EXPECT_EQ(text, "");
  l.ReadValue("$AA_IM[X]", text);
  EXPECT_EQ(text, "$AA_IM[X]");
  l.QueryValue("$AA_IM[X]", text);
  EXPECT_EQ(text, "");
  EXPECT_NO_THROW(l.SendServicePassword("secret"));

  // A table reported active keeps the configuration editor closed.
  l.SetTableActive(1, 1);
  EXPECT_EQ(l.GetTableActive(1), 1);
  l.SetTableActive(3, 1);  // ignored
  EXPECT_EQ(l.GetTableActive(2), 0);

  // A new listener hears both tables at once.
  RecordingForm form;
  l.AttachListener(&form);
  ASSERT_EQ(form.Tables.size(), 2u);
  EXPECT_EQ(form.Tables[0], (std::pair<Integer, Byte>{1, 1}));
  EXPECT_EQ(form.Tables[1], (std::pair<Integer, Byte>{2, 0}));

  ReleaseMachineLink();
  EXPECT_EQ(MachineLink, nullptr);
}

TEST(MachineLink, ExtractField) {
  struct Case {
    Integer N;
    const char* Text;
    const char* Expected;
  };
  const Case cases[] = {
      {2, "a;b;c", "b"}, {3, "a;b", ""},  {2, "a;b", "b"},  {1, "a;b", "a"},
      {1, "", ""},       {2, "a;;c", ""}, {3, "a;;c", "c"}, {0, "a;b", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractField(c.N, c.Text, ';'), c.Expected) << c.N << " " << c.Text;
}

}  // namespace
}  // namespace kl
