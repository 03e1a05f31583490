#include "geometry/LengUnits.h"

#include <gtest/gtest.h>
#include "platform/SysUtils.h"

namespace kl {
namespace {

class LengUnitTest : public ::testing::Test {
protected:
  void TearDown() override { FormatSettings().DecimalSeparator = '.'; }
  TLengUnit unit;
};

TEST_F(LengUnitTest, RowsFollowTheUnit) {
  EXPECT_EQ(unit.UnitId(), 0);
  EXPECT_EQ(unit.GetName(), "mm");
  EXPECT_EQ(unit.GetFactor(), 1.0);
  EXPECT_EQ(unit.GetDisplayFormat(), "####0.000");
  EXPECT_EQ(unit.GetFormatStr(), "%1.3f");
  EXPECT_EQ(unit.GetEditFormat(), "####0.###");
  EXPECT_EQ(unit.GetEditMask(), "#####.##");
  unit.SetUnitId(1);
  EXPECT_EQ(unit.GetName(), "in");
  EXPECT_EQ(unit.GetFactor(), 25.4);
  EXPECT_EQ(unit.GetDisplayFormat(), "###0.0000");
  EXPECT_EQ(unit.GetFormatStr(), "%1.4f");
  EXPECT_EQ(unit.GetEditFormat(), "###0.####");
  EXPECT_EQ(unit.GetEditMask(), "####.###");
}

TEST_F(LengUnitTest, FormatsValuesInTheCurrentUnit) {
  EXPECT_EQ(unit.FormatValue(25.4), "25.400");
  EXPECT_EQ(unit.FormatFloatValue(10), "10");
  EXPECT_EQ(unit.FormatFloatValue(12.3456), "12.346");
  unit.SetUnitId(1);
  EXPECT_EQ(unit.FormatValue(25.4), "1.0000");
  EXPECT_EQ(unit.FormatValue(25.4L), "1.0000");
  EXPECT_EQ(unit.FormatFloatValue(10), "0.3937");
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(unit.FormatValue(25.4), "1,0000");
}

TEST_F(LengUnitTest, ChangeHookRunsOnlyOnARealChange) {
  std::vector<TLengUnit*> calls;
  unit.SetOnChange([&](TLengUnit* sender) { calls.push_back(sender); });
  unit.SetUnitId(7);  // out of range: millimetres, which it already is
  unit.SetUnitId(0);
  EXPECT_TRUE(calls.empty());
  unit.SetUnitId(1);
  unit.SetUnitId(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], &unit);
  unit.SetUnitId(-1);
  EXPECT_EQ(unit.UnitId(), 0);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LengUnitTest, ObserverListAndGlobals) {
  TPersistent a, b;
  unit.Add(&a);
  unit.Add(&b);
  EXPECT_EQ(unit.Count(), 2);
  EXPECT_EQ(unit.Items(1), &b);
  EXPECT_EQ(unit.Remove(&a), 0);
  EXPECT_EQ(unit.Remove(&a), -1);
  EXPECT_EQ(unit.IndexOf(&b), 0);
  EXPECT_THROW(unit.Items(1), ERangeError);

  EXPECT_NE(&MainLengUnit(), &MmLengUnit());
  EXPECT_EQ(&MainLengUnit(), &MainLengUnit());
  EXPECT_EQ(MmLengUnit().GetName(), "mm");
}

}  // namespace
}  // namespace kl
