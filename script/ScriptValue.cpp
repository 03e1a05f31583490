/*
 * Implements the script value: building each kind, converting between kinds, and the operators
 * scripts apply to them. A binary operator settles Null, text and Boolean operands first, then
 * brings the rest to integer, currency or real through Numeric, and Arithmetic or Compare picks
 * the narrowest of these forms that holds both sides. Integer results too large for Integer turn
 * into reals instead of wrapping, except in shifts and bitwise not, which stay at 32 bits.
 * Failures leave as EScriptError with the name of an exception class. Nothing here changes an
 * operand; each operation returns a new value.
 */
#include "script/ScriptValue.h"

#include <cmath>
#include <limits>
#include "platform/Rounding.h"
#include "platform/SysUtils.h"
#include "script/ScriptRegistry.h"

namespace kl {

// The throws below pass 0 for line and column, because a value does not know where in the script
// it is used.
EScriptError::EScriptError(const std::string& msg, int line, int column,
                           const std::string& exceptClass)
    : Exception(msg), line_(line), column_(column), class_(exceptClass) {}

namespace {

using K = TScriptValueKind;

// Currency is held in int_ as a count of ten-thousandths, so 1.25 is stored as 12500 and adds and
// compares without rounding.
constexpr Int64 kCurrencyScale = 10000;

[[noreturn]] void InvalidOp() {
  throw EScriptError("Invalid variant operation", 0, 0, "EVariantInvalidOpError");
}

bool FitsInteger(Int64 v) {
  return v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max();
}

// Keeps an integer result exact in meaning when it leaves the Integer range: 2147483647 + 1 comes
// back as the real 2147483648, not as a negative number.
TScriptValue FromInt64(Int64 v) {
  if (FitsInteger(v)) return TScriptValue(static_cast<int>(v));
  return TScriptValue(static_cast<Extended>(v));
}

// The numeric form of an operand: integer, currency or real. Booleans count
// 1 and 0, empty 0, strings convert or fail.
TScriptValue Numeric(const TScriptValue& v) {
  switch (v.Kind()) {
    case K::Integer:
    case K::Real:
    case K::Currency:
      return v;
    case K::Boolean:
      return TScriptValue(v.AsBoolean() ? 1 : 0);
    case K::Empty:
      return TScriptValue(0);
    case K::String: {
      TScriptValue n;
      if (!ScriptTextToNumber(v.StringRef(), n)) ScriptConversionError(v, "Double");
      return n;
    }
    // Null, objects, records, classes and routines have no numeric form and raise, so callers that
    // let Null pass through must test for it before they call Numeric.
    default:
      ScriptConversionError(v, "Double");
  }
}

// Empty counts as text here so that it can join a string as "". The caller must still check that
// one side is a real string, since two empties add up to the number 0.
bool IsTextual(const TScriptValue& v) {
  return v.Kind() == K::String || v.Kind() == K::Empty;
}

// Expects a value that has been through Numeric. The higher rank of two operands decides how they
// are combined: integer with currency works as currency, and a real on either side makes the
// result real.
int Rank(const TScriptValue& n) {
  switch (n.Kind()) {
    case K::Integer:
      return 0;
    case K::Currency:
      return 1;
    default:
      return 2;
  }
}

// Compares two values: <0, 0, >0; sets unordered when no order exists.
int Compare(const TScriptValue& a, const TScriptValue& b, bool& unordered) {
  unordered = false;
  // Two strings compare by their characters and case counts, even when both look like numbers:
  // "10" is less than "9". With a number on one side the string is converted instead, so "10" is
  // greater than 9.
  if (a.Kind() == K::String && b.Kind() == K::String) {
    int c = a.StringRef().compare(b.StringRef());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Empty stands for "" against a string. Without these two cases it would go on to Numeric as 0,
  // and comparing it with ordinary text would raise a conversion error.
  if (a.Kind() == K::String && b.Kind() == K::Empty) return a.StringRef().empty() ? 0 : 1;
  if (a.Kind() == K::Empty && b.Kind() == K::String) return b.StringRef().empty() ? 0 : -1;
  auto nullish = [](const TScriptValue& v) { return v.IsNull() || v.IsEmpty(); };
  auto isRef = [](const TScriptValue& v) {
    return v.Kind() == K::Object || v.Kind() == K::Record || v.Kind() == K::Class ||
           v.Kind() == K::Routine;
  };
  // Null and references can be equal or unequal but have no order. The 1 returned for unequal
  // values is therefore no "greater"; callers that need an order must look at unordered first.
  if (a.IsNull() || b.IsNull() || isRef(a) || isRef(b)) {
    unordered = true;
    if (nullish(a) && nullish(b)) return 0;
    if (a.Kind() != b.Kind()) return 1;
    switch (a.Kind()) {
      case K::Object:
        // Compares the host objects, not the handles. The handle is used without a check because
        // the Object factory turns a null one into Null.
        return a.ObjectHandle()->Object() == b.ObjectHandle()->Object() ? 0 : 1;
      case K::Record:
        return a.RecordRef() == b.RecordRef() ? 0 : 1;
      case K::Routine:
        return a.RoutineRef() == b.RoutineRef() ? 0 : 1;
      case K::Class:
        return a.ClassValue() == b.ClassValue() ? 0 : 1;
      default:
        return 1;
    }
  }
  TScriptValue x = Numeric(a), y = Numeric(b);
  if (x.Kind() == K::Integer && y.Kind() == K::Integer) {
    Int64 p = x.AsInt64(), q = y.AsInt64();
    return p < q ? -1 : (p > q ? 1 : 0);
  }
  // Integer against currency is compared in ten-thousandths, so 2 against 1.9999 becomes 20000
  // against 19999 with no floating point involved.
  if (x.Kind() != K::Real && y.Kind() != K::Real) {
    Int64 p = x.AsCurrencyScaled(), q = y.AsCurrencyScaled();
    return p < q ? -1 : (p > q ? 1 : 0);
  }
  Extended p = x.AsReal(), q = y.AsReal();
  // NaN is reported as unequal to everything, itself included, and unordered makes the ordering
  // operators raise.
  if (std::isnan(p) || std::isnan(q)) {
    unordered = true;
    return 1;
  }
  return p < q ? -1 : (p > q ? 1 : 0);
}

TScriptValue Arithmetic(TScriptOp op, const TScriptValue& a, const TScriptValue& b) {
  TScriptValue x = Numeric(a), y = Numeric(b);
  int rank = std::max(Rank(x), Rank(y));
  // Division comes before the rank cases because its result is real for all operand kinds: 4 / 2
  // gives the real 2. A zero divisor raises, with a different error class for 0 / 0 than for 1 /
  // 0.
  if (op == TScriptOp::Divide) {
    Extended q = y.AsReal();
    if (q == 0) {
      if (x.AsReal() == 0) throw EScriptError("Invalid floating point operation", 0, 0, "EInvalidOp");
      throw EScriptError("Floating point division by zero", 0, 0, "EZeroDivide");
    }
    return TScriptValue(x.AsReal() / q);
  }
  if (rank == 0) {
    // Both operands fit 32 bits, so even their product fits Int64 and the range needs checking
    // only once, in FromInt64.
    Int64 p = x.AsInt64(), q = y.AsInt64();
    switch (op) {
      case TScriptOp::Add:
        return FromInt64(p + q);
      case TScriptOp::Sub:
        return FromInt64(p - q);
      case TScriptOp::Mul:
        return FromInt64(p * q);
      default:
        break;
    }
  }
  // Sums and differences work directly on the scaled integers: 1.5 + 2 is 15000 + 20000 = 35000,
  // which is 3.5. Multiplication must stay out, since the product of two scaled numbers would
  // carry the scale twice.
  if (rank == 1 && op != TScriptOp::Mul) {
    Int64 p = x.AsCurrencyScaled(), q = y.AsCurrencyScaled(), r = 0;
    bool overflow = op == TScriptOp::Add ? __builtin_add_overflow(p, q, &r)
                                         : __builtin_sub_overflow(p, q, &r);
    if (overflow) throw EScriptError("Floating point overflow", 0, 0, "EOverflow");
    return TScriptValue::CurrencyScaled(r);
  }
  if (rank == 1) {
    // Currency times currency or integer stays currency.
    return TScriptValue::Currency(x.AsReal() * y.AsReal());
  }
  Extended p = x.AsReal(), q = y.AsReal();
  switch (op) {
    case TScriptOp::Add:
      return TScriptValue(p + q);
    case TScriptOp::Sub:
      return TScriptValue(p - q);
    default:
      return TScriptValue(p * q);
  }
}

bool IsLogical(const TScriptValue& a, const TScriptValue& b) {
  return a.Kind() == K::Boolean || b.Kind() == K::Boolean;
}

}  // namespace

TScriptValue TScriptValue::Null() {
  TScriptValue v;
  v.kind_ = K::Null;
  return v;
}

// The kl:: prefix selects the helper above; an unqualified call would find this member itself and
// recurse without end.
TScriptValue TScriptValue::FromInt64(Int64 v) { return kl::FromInt64(v); }

TScriptValue TScriptValue::CurrencyScaled(Int64 scaled) {
  TScriptValue v;
  v.kind_ = K::Currency;
  v.int_ = scaled;
  return v;
}

TScriptValue TScriptValue::Currency(Extended r) {
  Extended s = r * kCurrencyScale;
  // The limit lies just under the Int64 maximum of about 9.22e18, so Round gets a value that fits.
  // Written as a negated "less than", the test also rejects NaN, for which every ordered
  // comparison is false.
  if (!(std::fabs(s) < 9.2e18L)) throw EScriptError("Floating point overflow", 0, 0, "EOverflow");
  return CurrencyScaled(Round(s));
}

// This factory and the ones for records, classes and routines turn a null pointer into Null, so a
// value they give one of these kinds has something to refer to.
TScriptValue TScriptValue::Object(std::shared_ptr<TScriptObjectHandle> h) {
  if (!h) return Null();
  TScriptValue v;
  v.kind_ = K::Object;
  v.ref_ = std::move(h);
  return v;
}

TScriptValue TScriptValue::Record(std::shared_ptr<TScriptRecord> r) {
  if (!r) return Null();
  TScriptValue v;
  v.kind_ = K::Record;
  v.ref_ = std::move(r);
  return v;
}

TScriptValue TScriptValue::ClassRef(const TScriptClass* c) {
  if (!c) return Null();
  TScriptValue v;
  v.kind_ = K::Class;
  v.class_ = c;
  return v;
}

TScriptValue TScriptValue::Routine(std::shared_ptr<TScriptRoutineRef> r) {
  if (!r) return Null();
  TScriptValue v;
  v.kind_ = K::Routine;
  v.ref_ = std::move(r);
  return v;
}

// Handles, records and routine references share ref_, and only kind_ tells which one it holds. The
// kind must be checked before the cast, here and in the two accessors below.
const std::shared_ptr<TScriptObjectHandle> TScriptValue::ObjectHandle() const {
  if (kind_ != K::Object) return nullptr;
  return std::static_pointer_cast<TScriptObjectHandle>(ref_);
}

const std::shared_ptr<TScriptRecord> TScriptValue::RecordRef() const {
  if (kind_ != K::Record) return nullptr;
  return std::static_pointer_cast<TScriptRecord>(ref_);
}

const std::shared_ptr<TScriptRoutineRef> TScriptValue::RoutineRef() const {
  if (kind_ != K::Routine) return nullptr;
  return std::static_pointer_cast<TScriptRoutineRef>(ref_);
}

// The names appear in conversion error messages. Objects and records share one name, so the
// message does not tell them apart.
std::string TScriptValue::KindName() const {
  switch (kind_) {
    case K::Empty:
      return "Empty";
    case K::Null:
      return "Null";
    case K::Integer:
      return "Integer";
    case K::Real:
      return "Double";
    case K::Currency:
      return "Currency";
    case K::Boolean:
      return "Boolean";
    case K::String:
      return "String";
    case K::Object:
    case K::Record:
      return "Dispatch";
    case K::Class:
      return "Class";
    case K::Routine:
      return "Method";
  }
  return "Unknown";
}

// Does not return; the conversions below rely on this in their default branches, which have no
// value to give.
void ScriptConversionError(const TScriptValue& v, const std::string& typeName) {
  throw EScriptError("Could not convert variant of type (" + v.KindName() + ") into type (" +
                         typeName + ")",
                     0, 0, "EVariantTypeCastError");
}

// Called for a real that the target type cannot hold as a finite number. r itself may be finite:
// 1e39 is a valid Extended but too large for a float.
void ScriptRealNotHeld(Extended r) {
  if (std::isnan(r)) throw EScriptError("Invalid floating point operation", 0, 0, "EInvalidOp");
  throw EScriptError("Floating point overflow", 0, 0, "EOverflow");
}

Int64 TScriptValue::AsInt64() const {
  switch (kind_) {
    case K::Empty:
      return 0;
    case K::Integer:
    case K::Boolean:
      return int_;
    case K::Currency:
      return Round(static_cast<Extended>(int_) / kCurrencyScale);
    case K::Real:
      if (!(std::fabs(real_) < 9.2e18L)) ScriptConversionError(*this, "Integer");
      return Round(real_);
    case K::String: {
      TScriptValue n;
      if (!ScriptTextToNumber(str_, n)) ScriptConversionError(*this, "Integer");
      // The parsed number is an integer or a real, so this recursion goes one level deep. Text
      // with a fraction is rounded by the Real case.
      return n.AsInt64();
    }
    default:
      ScriptConversionError(*this, "Integer");
  }
}

Integer TScriptValue::AsInteger() const {
  Int64 v = AsInt64();
  // Raises instead of cutting off high bits, so a host entry declared with an integer does not
  // receive a different number.
  if (!FitsInteger(v)) ScriptConversionError(*this, "Integer");
  return static_cast<Integer>(v);
}

Extended TScriptValue::AsReal() const {
  switch (kind_) {
    case K::Empty:
      return 0;
    case K::Integer:
    case K::Boolean:
      return static_cast<Extended>(int_);
    case K::Currency:
      return static_cast<Extended>(int_) / kCurrencyScale;
    case K::Real:
      return real_;
    case K::String: {
      TScriptValue n;
      if (!ScriptTextToNumber(str_, n)) ScriptConversionError(*this, "Double");
      return n.AsReal();
    }
    default:
      ScriptConversionError(*this, "Double");
  }
}

Int64 TScriptValue::AsCurrencyScaled() const {
  switch (kind_) {
    case K::Currency:
      return int_;
    case K::Integer:
    case K::Boolean:
    case K::Empty:
      return int_ * kCurrencyScale;
    default:
      // Goes through Currency for its rounding and range check; kinds without a number raise in
      // AsReal.
      return Currency(AsReal()).int_;
  }
}

bool TScriptValue::AsBoolean() const {
  switch (kind_) {
    case K::Empty:
      return false;
    case K::Integer:
    case K::Boolean:
    case K::Currency:
      // Currency is tested on its scaled integer, so 0.0001, stored as 1, is true.
      return int_ != 0;
    case K::Real:
      return real_ != 0;
    case K::String: {
      // The two words are tried before numbers; "0" and "1" then work as numbers, and other text
      // raises.
      if (SameText(str_, "True")) return true;
      if (SameText(str_, "False")) return false;
      TScriptValue n;
      if (!ScriptTextToNumber(str_, n)) ScriptConversionError(*this, "Boolean");
      return n.AsBoolean();
    }
    default:
      ScriptConversionError(*this, "Boolean");
  }
}

std::string TScriptValue::AsString() const {
  switch (kind_) {
    case K::Empty:
      return "";
    case K::Integer:
      return std::to_string(int_);
    case K::Boolean:
      // Gives "1" and "0", not the words; AsBoolean reads both back to the same value.
      return int_ ? "1" : "0";
    case K::Currency:
      return ScriptRealToStr(static_cast<Extended>(int_) / kCurrencyScale);
    case K::Real:
      return ScriptRealToStr(real_);
    case K::String:
      return str_;
    default:
      ScriptConversionError(*this, "String");
  }
}

// The lenient form of AsString: Null becomes "", where AsString raises.
std::string ScriptVarToStr(const TScriptValue& v) {
  if (v.IsNull()) return "";
  return v.AsString();
}

std::string ScriptRealToStr(Extended v) { return FloatToStr(v); }

// Returns false for blank or non-numeric text and leaves out unchanged; the callers choose the
// error.
bool ScriptTextToNumber(const std::string& s, TScriptValue& out) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  // A plain decimal integer stays an integer; anything else is a real.
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  bool digits = i < t.size();
  for (size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') digits = false;
  // Ten digits are enough for every Integer and cannot overflow stoll, which would throw an
  // exception of its own. "3000000000" passes this test but not FitsInteger and becomes a real, as
  // does longer text such as "00000000001".
  if (digits && t.size() - i <= 10) {
    Int64 v = std::stoll(t);
    if (FitsInteger(v)) {
      out = TScriptValue(static_cast<int>(v));
      return true;
    }
  }
  Extended r = 0;
  if (!TryStrToFloat(t, r)) return false;
  out = TScriptValue(r);
  return true;
}

// Needs no look at unordered, since Compare returns 0 only for equal values. Null equals Null and
// Empty, and NaN does not equal itself.
bool ScriptEquals(const TScriptValue& a, const TScriptValue& b) {
  bool unordered = false;
  return Compare(a, b, unordered) == 0;
}

TScriptValue ScriptBinaryOp(TScriptOp op, const TScriptValue& a, const TScriptValue& b) {
  switch (op) {
    case TScriptOp::Add:
      // Joins only when both sides are textual: "1" + "2" is "12", but "1" + 2 is 3. A Null on
      // either side gives Null, even next to a string.
      if (IsTextual(a) && IsTextual(b) && (a.Kind() == K::String || b.Kind() == K::String))
        return TScriptValue(a.AsString() + b.AsString());
      if (a.IsNull() || b.IsNull()) return TScriptValue::Null();
      return Arithmetic(op, a, b);
    case TScriptOp::Sub:
    case TScriptOp::Mul:
    case TScriptOp::Divide:
      if (a.IsNull() || b.IsNull()) return TScriptValue::Null();
      return Arithmetic(op, a, b);
    case TScriptOp::IntDiv:
    case TScriptOp::Mod: {
      if (a.IsNull() || b.IsNull()) return TScriptValue::Null();
      // Real and currency operands are rounded to integers first. The quotient is cut toward zero
      // and the remainder takes the sign of the left side: -7 and 2 give -3 and -1.
      Int64 p = Numeric(a).AsInt64(), q = Numeric(b).AsInt64();
      if (q == 0) throw EScriptError("Division by zero", 0, 0, "EDivByZero");
      return FromInt64(op == TScriptOp::IntDiv ? p / q : p % q);
    }
    case TScriptOp::And:
    case TScriptOp::Or:
    case TScriptOp::Xor: {
      // One Boolean makes the operation logical: True and 2 is True, while 1 and 2 is the bitwise
      // 0. This test precedes the one for Null, so Null next to a Boolean raises a conversion
      // error instead of giving Null.
      if (IsLogical(a, b)) {
        bool p = a.AsBoolean(), q = b.AsBoolean();
        if (op == TScriptOp::And) return TScriptValue(p && q);
        if (op == TScriptOp::Or) return TScriptValue(p || q);
        return TScriptValue(p != q);
      }
      if (a.IsNull() || b.IsNull()) return TScriptValue::Null();
      Int64 p = Numeric(a).AsInt64(), q = Numeric(b).AsInt64();
      if (op == TScriptOp::And) return FromInt64(p & q);
      if (op == TScriptOp::Or) return FromInt64(p | q);
      return FromInt64(p ^ q);
    }
    case TScriptOp::Shl:
    case TScriptOp::Shr: {
      Int64 p = Numeric(a).AsInt64(), q = Numeric(b).AsInt64();
      // Shifting a 32-bit value by 32 or more is undefined in C++, so the count is reduced to its
      // low five bits: 33 shifts by 1 and -1 by 31.
      if (q < 0 || q > 31) q &= 31;
      // The unsigned type makes the right shift fill with zeros: -1 shifted right by 28 gives 15.
      // A Null operand has already raised in Numeric.
      auto u = static_cast<std::uint32_t>(static_cast<Integer>(p));
      u = op == TScriptOp::Shl ? (u << q) : (u >> q);
      return TScriptValue(static_cast<int>(static_cast<Integer>(u)));
    }
    default:
      break;
  }
  bool unordered = false;
  int c = Compare(a, b, unordered);
  // Equality is answered before unordered is looked at, so references and Null can be tested with
  // = and <> without an error.
  switch (op) {
    case TScriptOp::Eq:
      return TScriptValue(c == 0);
    case TScriptOp::Ne:
      return TScriptValue(c != 0);
    default:
      break;
  }
  if (unordered) {
    // Ordering against Null or Empty is false instead of an error, so Null >= Null is false
    // although Null = Null is true. Other unordered pairs, such as two objects or a NaN, raise.
    if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty()) return TScriptValue(false);
    InvalidOp();
  }
  switch (op) {
    case TScriptOp::Lt:
      return TScriptValue(c < 0);
    case TScriptOp::Le:
      return TScriptValue(c <= 0);
    case TScriptOp::Gt:
      return TScriptValue(c > 0);
    default:
      return TScriptValue(c >= 0);
  }
}

TScriptValue ScriptNegate(const TScriptValue& a) {
  if (a.IsNull()) return a;
  TScriptValue n = Numeric(a);
  switch (n.Kind()) {
    case K::Integer:
      // Negating the lowest Integer, -2147483648, gives 2147483648, which FromInt64 returns as a
      // real.
      return FromInt64(-n.AsInt64());
    case K::Currency:
      return TScriptValue::CurrencyScaled(-n.AsCurrencyScaled());
    default:
      return TScriptValue(-n.AsReal());
  }
}

TScriptValue ScriptNot(const TScriptValue& a) {
  if (a.IsNull()) return a;
  // Only a Boolean is negated logically. Numbers, numeric text and Empty have their bits flipped:
  // not 5 is -6, and not 0 is -1.
  if (a.Kind() == K::Boolean) return TScriptValue(!a.AsBoolean());
  TScriptValue n = Numeric(a);
  return TScriptValue(static_cast<int>(~static_cast<Integer>(n.AsInt64())));
}

}  // namespace kl
