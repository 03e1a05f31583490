#include "geometry/LengUnits.h"

#include <algorithm>
#include "platform/SysUtils.h"

namespace kl {

const TLengUnitRec LengUnitTable[2] = {
    {1.0, 5, 2, "mm", "####0.000", "%1.3f", "####0.###"},
    {25.4, 4, 3, "in", "###0.0000", "%1.4f", "###0.####"},
};

TPersistent* TLengUnit::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw ERangeError();
  return FItems[static_cast<std::size_t>(Index)];
}

Integer TLengUnit::Add(TPersistent* Item) {
  FItems.push_back(Item);
  return Count() - 1;
}

Integer TLengUnit::IndexOf(const TPersistent* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
}

Integer TLengUnit::Remove(const TPersistent* Item) {
  const Integer i = IndexOf(Item);
  if (i >= 0) FItems.erase(FItems.begin() + i);
  return i;
}

void TLengUnit::SetUnitId(Integer Id) {
  if (Id < 0 || Id > 1) Id = 0;
  if (Id == FUnitId) return;
  FUnitId = Id;
  Changed();
}

void TLengUnit::Changed() {
  if (FOnChange) FOnChange(this);
}

const TLengUnitRec& TLengUnit::Row() const {
  if (FUnitId < 0 || FUnitId > 1) throw ERangeError();
  return LengUnitTable[FUnitId];
}

Double TLengUnit::GetFactor() const { return Row().Factor; }
std::string TLengUnit::GetName() const { return Row().Name; }
std::string TLengUnit::GetDisplayFormat() const { return Row().DisplayFormat; }
std::string TLengUnit::GetFormatStr() const { return Row().FormatStr; }
std::string TLengUnit::GetEditFormat() const { return Row().EditFormat; }

std::string TLengUnit::GetEditMask() const {
  const TLengUnitRec& r = Row();
  return std::string(static_cast<std::size_t>(r.IntDigits), '#') + "." +
         std::string(static_cast<std::size_t>(r.Decimals), '#');
}

std::string TLengUnit::FormatValue(Extended Value) const {
  const TLengUnitRec& r = Row();
  return Format(r.FormatStr, {Value / r.Factor});
}

std::string TLengUnit::FormatFloatValue(Extended Value) const {
  const TLengUnitRec& r = Row();
  return FormatFloat(r.EditFormat, Value / r.Factor);
}

// Made on first use and kept to the end of the program, so observers that
// unregister late never meet a destroyed unit.
TLengUnit& MainLengUnit() {
  static TLengUnit* unit = new TLengUnit;
  return *unit;
}

TLengUnit& MmLengUnit() {
  static TLengUnit* unit = new TLengUnit;
  return *unit;
}

}  // namespace kl
