/*
 * Checks the byte images exchanged with the machine control and the configuration flags. A byte
 * compares each new value with the old one and reports the changes, either bit by bit or once as a
 * whole. The images hold such bytes for inputs and outputs under fixed numbers, and out-of-range
 * access raises an error.
 */
#include "joblist/PLCData.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kl {
namespace {

TEST(PLCByte, BitEventsFireInBitOrderAfterTheWholeByteIsUpdated) {
  TPLCByte b(100);
  std::vector<std::string> seen;
  // Logs the whole value beside the bit: "0=1/5" shows that bit 2 was already stored when bit 0
  // was reported.
  b.SetOnBitChange([&](TPLCByte* S, Integer Bit) {
    seen.push_back(std::to_string(Bit) + "=" + std::to_string(S->GetBit(Bit)) + "/" + std::to_string(S->Value()));
  });
  b.SetValue(0x05);
  EXPECT_EQ(seen, (std::vector<std::string>{"0=1/5", "2=1/5"}));
  seen.clear();
  b.SetValue(0x05);
  EXPECT_TRUE(seen.empty());
  // From 0x05 to 0x84 bit 0 falls and bit 7 rises. Bit 2 is set in both and is not reported.
  b.SetValue(0x84);
  EXPECT_EQ(seen, (std::vector<std::string>{"0=0/132", "7=1/132"}));
  EXPECT_TRUE(b.GetBit(2));
  EXPECT_THROW(b.GetBit(8), ERangeError);
  EXPECT_THROW(b.GetBit(-1), ERangeError);
  EXPECT_THROW(b.SetBit(8, true), ERangeError);
}

TEST(PLCByte, ByteEventReplacesBitEventsAndSetBitKeepsValueAndBitsTogether) {
  TPLCByte b(32);
  int bytes = 0, bits = 0;
  b.SetOnBitChange([&](TPLCByte*, Integer) { ++bits; });
  b.SetOnByteChange([&](TPLCByte*) { ++bytes; });
  b.SetBit(3, true);
  EXPECT_EQ(b.Value(), 8);
  EXPECT_EQ(bytes, 1);
  b.SetBit(3, true);  // unchanged
  EXPECT_EQ(bytes, 1);
  b.SetValue(0xF0);
  EXPECT_EQ(bytes, 2);
  EXPECT_EQ(bits, 0);
  for (Integer i = 0; i < 8; ++i) EXPECT_EQ(b.GetBit(i), i >= 4) << i;
}

TEST(PLCImages, NumbersAndRanges) {
  TPLCImages images;
  EXPECT_EQ(images.GetPLCByte(100).Number(), 100);
  EXPECT_EQ(images.GetPLCByte(139).Number(), 139);
  EXPECT_EQ(images.GetPLCByte(32).Number(), 32);
  EXPECT_EQ(images.GetPLCByte(37).Number(), 37);
  for (Integer bad : {31, 38, 99, 140, -1}) EXPECT_THROW(images.GetPLCByte(bad), ERangeError) << bad;

  std::vector<Byte> in(41);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<Byte>(i + 1);
  // Inputs 100 to 139 make 40 bytes. The 41st raises the error, but only after the others are
  // stored; the outputs, 32 to 37, treat a seventh byte alike.
  EXPECT_THROW(images.SetPLCInputs(in), ERangeError);
  EXPECT_EQ(images.GetPLCByte(100).Value(), 1);
  EXPECT_EQ(images.GetPLCByte(139).Value(), 40);  // the first 40 are stored

  EXPECT_THROW(images.SetPLCOutputs(std::vector<Byte>(7, 9)), ERangeError);
  EXPECT_EQ(images.Outputs(), std::vector<Byte>(6, 9));
}

TEST(AktConfig, FlagsByteAndBitAndTheirRange) {
  TAktConfig c;
  EXPECT_TRUE(c.GetFlag(0));
  EXPECT_TRUE(c.GetFlag(1));
  EXPECT_TRUE(c.GetFlag(10));
  EXPECT_TRUE(c.GetFlag(11));
  EXPECT_FALSE(c.GetFlag(2));
  EXPECT_FALSE(c.GetFlag(107));
  c.SetFlag(107, true);
  // A flag number is ten times the byte plus the bit, so 107 is bit 7 of byte 10. 108 would be bit
  // 8 and is refused.
  EXPECT_EQ(c.GetByte(10), 0x80);
  EXPECT_TRUE(c.GetBit(10, 7));
  EXPECT_TRUE(c.GetVacuumFlag(8));
  EXPECT_THROW(c.GetFlag(108), ERangeError);
  EXPECT_THROW(c.SetFlag(109, true), ERangeError);
  EXPECT_THROW(c.GetFlag(1000), ERangeError);
  EXPECT_THROW(c.GetFlag(-1), ERangeError);
  c.SetFlag(997, true);
  EXPECT_TRUE(c.GetFlag(997));
  c.SetByteBits(28, 0, true);
  EXPECT_TRUE(c.GetFlag(280));
}

}  // namespace
}  // namespace kl
