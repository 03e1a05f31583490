// The operator panel's window of the machine's PLC data: byte images with
// per-bit change events, the 46 images of one panel (40 input bytes the link
// writes, 6 output bytes the program writes back) and the shared table of
// configuration flags.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "platform/Types.h"

namespace kl {

class TPLCByte;
using TPLCBitEvent = std::function<void(TPLCByte* Sender, Integer Bit)>;
using TPLCByteEvent = std::function<void(TPLCByte* Sender)>;

class TPLCByte {
public:
  explicit TPLCByte(Integer Number = 0) : FNumber(Number) {}

  // Bit 0 is the least significant; other indexes than 0..7 raise ERangeError.
  bool GetBit(Integer I) const;
  void SetBit(Integer I, bool Value);
  Byte Value() const { return FValue; }
  void SetValue(Byte Value);
  Integer Number() const { return FNumber; }

  // With a byte event only that fires; otherwise the bit event fires once
  // per changed bit, in bit order.
  void SetOnBitChange(TPLCBitEvent Handler) { FOnBitChange = std::move(Handler); }
  void SetOnByteChange(TPLCByteEvent Handler) { FOnByteChange = std::move(Handler); }

protected:
  void Changed();

private:
  std::array<bool, 8> FBits{};
  Byte FValue = 0;
  Integer FNumber;
  TPLCBitEvent FOnBitChange;
  TPLCByteEvent FOnByteChange;
};

// Input bytes 100..139 and output bytes 32..37.
constexpr Integer FirstInputByte = 100;
constexpr Integer InputByteCount = 40;
constexpr Integer FirstOutputByte = 32;
constexpr Integer OutputByteCount = 6;

// The 46 images of one panel and its outputs-changed flag.
class TPLCImages {
public:
  TPLCImages();
  TPLCImages(const TPLCImages&) = delete;
  TPLCImages& operator=(const TPLCImages&) = delete;

  // ERangeError for a number outside 32..37 and 100..139.
  TPLCByte& GetPLCByte(Integer Number);
  const TPLCByte& GetPLCByte(Integer Number) const;

  // Byte i goes to 100 + i (32 + i); more than 40 (6) bytes raise
  // ERangeError after the ones that fit are stored.
  void SetPLCInputs(const std::vector<Byte>& Bytes);
  void SetPLCOutputs(const std::vector<Byte>& Bytes);
  // Bytes 32 to 37 in this order.
  std::vector<Byte> Outputs() const;

  bool OutputsChanged() const { return FOutputsChanged; }
  void SetOutputsChanged(bool Value) { FOutputsChanged = Value; }

  bool GetPLCBit(Integer ByteNumber, Integer Bit) const { return GetPLCByte(ByteNumber).GetBit(Bit); }

private:
  std::vector<std::unique_ptr<TPLCByte>> FInputs;
  std::vector<std::unique_ptr<TPLCByte>> FOutputs;
  bool FOutputsChanged = false;
};

// 100 bytes of configuration flags: flag n is bit n mod 10 of byte n div 10.
class TAktConfig {
public:
  TAktConfig();

  // ERangeError for a byte index outside 0..99 or a bit outside 0..7 (flags
  // ending in 8 or 9).
  bool GetFlag(Integer N) const;
  void SetFlag(Integer N, bool Value);
  bool GetBit(Integer ByteIndex, Integer Bit) const;
  void SetByteBits(Integer ByteIndex, Integer Bit, bool Value);
  // Circuit K (1..8) is monitored: flag 100 + K - 1.
  bool GetVacuumFlag(Integer K) const { return GetFlag(100 + K - 1); }
  Byte GetByte(Integer ByteIndex) const;

private:
  static void Check(Integer ByteIndex);
  std::array<Byte, 100> FBytes{};
};

}  // namespace kl
