/*
 * Holds byte images of PLC data and reports their changes through events. TPLCImages owns the
 * images and finds them by PLC byte number; blocks written to it pass through SetValue, which
 * stays silent for an unchanged value and otherwise runs Changed to compare the new bits with the
 * kept copy in FBits. TAktConfig is independent of the images and maps decimal flag numbers onto
 * its byte array.
 */
#include "joblist/PLCData.h"
#include "geometry/GlobUtil.h"

namespace kl {

bool TPLCByte::GetBit(Integer I) const {
  if (I < 0 || I > 7) throw ERangeError();
  return FBits[I];
}

void TPLCByte::SetBit(Integer I, bool Value) {
  if (I < 0 || I > 7) throw ERangeError();
  if (FBits[I] == Value) return;
  FBits[I] = Value;
  SetByteBit(FValue, I, Value);
  Changed();
}

// Going from 5 to 6 flips bits 0 and 1, so a bit handler is called for bit 0 and then for bit 1.
void TPLCByte::SetValue(Byte Value) {
  if (Value == FValue) return;
  FValue = Value;
  Changed();
}

void TPLCByte::Changed() {
  // FBits is refreshed before the byte event too, so GetBit inside the handler already agrees with
  // Value.
  if (FOnByteChange) {
    for (Integer i = 0; i < 8; ++i) FBits[i] = GetByteBit(FValue, i);
    FOnByteChange(this);
    return;
  }
  std::array<bool, 8> changed{};
  for (Integer i = 0; i < 8; ++i) {
    const bool bit = GetByteBit(FValue, i);
    changed[i] = bit != FBits[i];
    FBits[i] = bit;
  }
  // The bits are all updated before the first event, so a handler sees the
  // whole new byte.
  if (!FOnBitChange) return;
  for (Integer i = 0; i < 8; ++i)
    if (changed[i]) FOnBitChange(this, i);
}

// Position i holds byte First + i; GetPLCByte relies on this when it subtracts the first number.
TPLCImages::TPLCImages() {
  for (Integer i = 0; i < InputByteCount; ++i) FInputs.push_back(std::make_unique<TPLCByte>(FirstInputByte + i));
  for (Integer i = 0; i < OutputByteCount; ++i)
    FOutputs.push_back(std::make_unique<TPLCByte>(FirstOutputByte + i));
}

TPLCByte& TPLCImages::GetPLCByte(Integer Number) {
  return const_cast<TPLCByte&>(static_cast<const TPLCImages*>(this)->GetPLCByte(Number));
}

const TPLCByte& TPLCImages::GetPLCByte(Integer Number) const {
  if (Number >= FirstInputByte && Number < FirstInputByte + InputByteCount)
    return *FInputs[Number - FirstInputByte];
  if (Number >= FirstOutputByte && Number < FirstOutputByte + OutputByteCount)
    return *FOutputs[Number - FirstOutputByte];
  throw ERangeError("PLC byte " + std::to_string(Number) + " does not exist");
}

// Events fire while the block is still being stored, so a handler for byte 100 sees the old values
// of later bytes. A shorter block leaves the remaining images as they are.
void TPLCImages::SetPLCInputs(const std::vector<Byte>& Bytes) {
  for (size_t i = 0; i < Bytes.size(); ++i) {
    if (i >= static_cast<size_t>(InputByteCount)) throw ERangeError("more than 40 PLC input bytes");
    FInputs[i]->SetValue(Bytes[i]);
  }
}

void TPLCImages::SetPLCOutputs(const std::vector<Byte>& Bytes) {
  for (size_t i = 0; i < Bytes.size(); ++i) {
    if (i >= static_cast<size_t>(OutputByteCount)) throw ERangeError("more than 6 PLC output bytes");
    FOutputs[i]->SetValue(Bytes[i]);
  }
}

std::vector<Byte> TPLCImages::Outputs() const {
  std::vector<Byte> r;
  for (const auto& b : FOutputs) r.push_back(b->Value());
  return r;
}

TAktConfig::TAktConfig() {
  SetFlag(0, true);
  SetFlag(1, true);
  SetFlag(10, true);
  SetFlag(11, true);
  SetFlag(2, false);
  SetFlag(3, false);
}

void TAktConfig::Check(Integer ByteIndex) {
  if (ByteIndex < 0 || ByteIndex >= 100) throw ERangeError("configuration byte " + std::to_string(ByteIndex) + " does not exist");
}

// Flag 103 is byte 10, bit 3.
bool TAktConfig::GetFlag(Integer N) const { return GetBit(N / 10, N % 10); }

void TAktConfig::SetFlag(Integer N, bool Value) { SetByteBits(N / 10, N % 10, Value); }

bool TAktConfig::GetBit(Integer ByteIndex, Integer Bit) const {
  Check(ByteIndex);
  return GetByteBit(FBytes[ByteIndex], Bit);
}

void TAktConfig::SetByteBits(Integer ByteIndex, Integer Bit, bool Value) {
  // Checks the byte index only; the bit goes to the helper unchecked.
  Check(ByteIndex);
  SetByteBit(FBytes[ByteIndex], Bit, Value);
}

Byte TAktConfig::GetByte(Integer ByteIndex) const {
  Check(ByteIndex);
  return FBytes[ByteIndex];
}

}  // namespace kl
