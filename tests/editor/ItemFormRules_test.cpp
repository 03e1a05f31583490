/*
 * Pins down the plain functions behind the item forms, which need no window: turn codes between
 * sides, the cycle that goes with a through hole, packed button tags and the boxes shown for each
 * arc type. They take and return simple values and share no state, so tables of inputs and results
 * cover them.
 */
#include "editor/ItemFormRules.h"
#include <gtest/gtest.h>
#include <set>

using namespace kl;

TEST(ItemFormRules, SideTurnCodes) {
  struct Case {
    Integer From, To, Code;
  };
  // The code depends on (To - From) modulo 4: 1 gives 3, 3 gives -3, and 2 gives 12 from an odd
  // side but 11 from an even one. From 4 to 1 is a step of 1, hence 3.
  const Case cases[] = {
      {1, 2, 3},  {2, 3, 3},   {3, 4, 3},   {4, 1, 3},    // next side
      {2, 1, -3}, {3, 2, -3},  {4, 3, -3},  {1, 4, -3},   // previous side
      {1, 3, 12}, {3, 1, 12},  {2, 4, 11},  {4, 2, 11},   // opposite sides
      {1, 1, 0},  {0, 2, 0},   {2, 5, 0},   {5, 1, 0},    // no turn
  };
  for (const Case& c : cases)
    EXPECT_EQ(SideTurnCode(c.From, c.To), c.Code) << c.From << " -> " << c.To;
}

TEST(ItemFormRules, CycleFollowsThrough) {
  struct Case {
    bool Through;
    Integer Cycle, Expected;
  };
  // The rule is no exact inverse: 2 becomes 3 when through is set, but 3 goes back to 1.
  const Case cases[] = {{true, 1, 3},  {true, 2, 3},  {true, 3, 3},  {true, 4, 4},
                        {true, 0, 0},  {false, 3, 1}, {false, 2, 2}, {false, 1, 1},
                        {false, 5, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(CycleForThrough(c.Through, c.Cycle), c.Expected) << c.Through << " " << c.Cycle;
}

TEST(ItemFormRules, RowDirectionAndTags) {
  EXPECT_EQ(RowDirectionForSide(1), 1);
  EXPECT_EQ(RowDirectionForSide(3), 1);
  EXPECT_EQ(RowDirectionForSide(2), 0);
  EXPECT_EQ(RowDirectionForSide(4), 0);

  for (Integer param = 1; param <= 3; ++param)
    for (Integer ref = 0; ref <= 4; ++ref) {
      // Tens hold the parameter and units the reference: 23 is parameter 2, reference 3.
      const TRowParamTag t = DecodeRowParamTag(param * 10 + ref);
      EXPECT_EQ(t.Param, param);
      EXPECT_EQ(t.RefType, ref);
    }
  for (Integer tag = 0; tag <= 5; ++tag) {
    // Tag 4 is direction 4 / 3 = 1 and adjustment 4 % 3 = 1.
    const TRowAdjustTag t = DecodeRowAdjustTag(tag);
    EXPECT_EQ(t.Direction, tag / 3);
    EXPECT_EQ(t.AdjType, tag % 3);
    EXPECT_EQ(EncodeRowAdjustTag(t.Direction, t.AdjType), tag);
  }
}

TEST(ItemFormRules, ArcBoxesPerDefinitionType) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ArcBoxesForType(0), (V{"BoxStart", "BoxEnd", "BoxRadius", "BoxLarge", "BoxDirection"}));
  EXPECT_EQ(ArcBoxesForType(1), (V{"BoxStart", "BoxCenter", "BoxPhi", "BoxDirection"}));
  EXPECT_EQ(ArcBoxesForType(2), (V{"BoxCenter", "BoxAngles", "BoxRadius", "BoxDirection"}));
  EXPECT_EQ(ArcBoxesForType(3), (V{"BoxStart", "BoxMid", "BoxEnd"}));
  EXPECT_TRUE(ArcBoxesForType(4).empty());
  EXPECT_TRUE(ArcBoxesForType(-1).empty());
  // Every box a type shows is one the form knows.
  const std::set<std::string> all(AllArcBoxes().begin(), AllArcBoxes().end());
  for (Integer t = 0; t <= 3; ++t)
    for (const std::string& b : ArcBoxesForType(t)) EXPECT_TRUE(all.count(b)) << b;
}
