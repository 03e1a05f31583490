/*
 * Implements the functions built into the script language, and the few helpers behind them that
 * other code may call. A caller finds a function by name in a constant table and runs it on a
 * vector of script values; the functions index that vector without looking at its size, so the
 * argument counts in the table must be checked first. Integer results that outgrow 32 bits mostly
 * turn into reals, and the errors thrown here are EScriptError with the name of an exception
 * class. Message display goes through one process-wide hook guarded by a mutex.
 */
#include "script/ScriptBuiltins.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <numbers>
#include "platform/Rounding.h"
#include "platform/SysUtils.h"
#include "script/ScriptRegistry.h"

namespace kl {

namespace {

using K = TScriptValueKind;
using Args = std::vector<TScriptValue>;

// A static inside the function is built on first use, so the lock and the hook are ready even for
// a call made while other units' globals are still being set up.
std::mutex& HookLock() {
  static std::mutex m;
  return m;
}

TScriptShowMessageHook& Hook() {
  static TScriptShowMessageHook hook;
  return hook;
}

// Keeps a value as an integer while it fits 32 bits and makes it a real beyond: 2147483647 stays
// an integer, 2147483648 becomes a real.
TScriptValue IntOrReal(Int64 v) {
  if (v >= -2147483648LL && v <= 2147483647LL) return TScriptValue(static_cast<int>(v));
  return TScriptValue(static_cast<Extended>(v));
}

Extended Real(const TScriptValue& v) { return v.AsReal(); }

// Only NaN counts as an error: Power(-8, 0.5) raises EInvalidOp, while a result that overflows to
// infinity is returned.
TScriptValue CheckedReal(Extended r, const char* what) {
  if (std::isnan(r)) throw EScriptError(std::string("Invalid floating point operation in ") + what, 0, 0, "EInvalidOp");
  return TScriptValue(r);
}

bool IsIntegral(const TScriptValue& v) {
  return v.Kind() == K::Integer || v.Kind() == K::Boolean;
}

TScriptValue FSin(Args& a) { return TScriptValue(std::sin(Real(a[0]))); }
TScriptValue FCos(Args& a) { return TScriptValue(std::cos(Real(a[0]))); }
TScriptValue FTan(Args& a) { return TScriptValue(std::tan(Real(a[0]))); }
TScriptValue FArcTan(Args& a) { return TScriptValue(std::atan(Real(a[0]))); }
TScriptValue FSqrt(Args& a) {
  Extended x = Real(a[0]);
  if (x < 0) throw EScriptError("Invalid floating point operation", 0, 0, "EInvalidOp");
  return TScriptValue(std::sqrt(x));
}
TScriptValue FSqr(Args& a) {
  if (IsIntegral(a[0])) {
    Int64 i = a[0].AsInt64();
    // Multiplied in 64 bits: 50000 squared gives 2500000000, which comes back as a real instead of
    // wrapping round.
    return IntOrReal(i * i);
  }
  Extended x = Real(a[0]);
  return TScriptValue(x * x);
}
TScriptValue FAbs(Args& a) {
  if (IsIntegral(a[0])) return IntOrReal(std::llabs(a[0].AsInt64()));
  // Works on the scaled integer, so the result stays Currency and takes no detour through a real.
  if (a[0].Kind() == K::Currency) return TScriptValue::CurrencyScaled(std::llabs(a[0].AsCurrencyScaled()));
  return TScriptValue(std::fabs(Real(a[0])));
}
TScriptValue FExp(Args& a) { return TScriptValue(std::exp(Real(a[0]))); }
TScriptValue FLn(Args& a) {
  Extended x = Real(a[0]);
  // Zero is refused along with the negatives, since its logarithm would be minus infinity.
  if (x <= 0) throw EScriptError("Invalid floating point operation", 0, 0, "EInvalidOp");
  return TScriptValue(std::log(x));
}
TScriptValue FPower(Args& a) { return CheckedReal(std::pow(Real(a[0]), Real(a[1])), "Power"); }
TScriptValue FRound(Args& a) {
  Extended x = Real(a[0]);
  // Written as a negated "less than" so that NaN is caught too, as it compares false with
  // everything. The bound lies just under the Int64 limit of about 9.223e18, so Round is not asked
  // for a value that its result cannot hold.
  if (!(std::fabs(x) < 9.2e18L)) ScriptConversionError(a[0], "Int64");
  return IntOrReal(Round(x));
}
TScriptValue FTrunc(Args& a) {
  Extended x = Real(a[0]);
  if (!(std::fabs(x) < 9.2e18L)) ScriptConversionError(a[0], "Int64");
  return IntOrReal(Trunc(x));
}
TScriptValue FFrac(Args& a) { return TScriptValue(Frac(Real(a[0]))); }
TScriptValue FInt(Args& a) { return TScriptValue(std::trunc(Real(a[0]))); }
TScriptValue FPi(Args&) { return TScriptValue(std::numbers::pi_v<Extended>); }
// Two integral arguments give an integral result; one real among them makes both real, so Min(2,
// 3.5) is the real 2.
TScriptValue FMin(Args& a) {
  if (IsIntegral(a[0]) && IsIntegral(a[1])) return IntOrReal(std::min(a[0].AsInt64(), a[1].AsInt64()));
  return TScriptValue(std::min(Real(a[0]), Real(a[1])));
}
TScriptValue FMax(Args& a) {
  if (IsIntegral(a[0]) && IsIntegral(a[1])) return IntOrReal(std::max(a[0].AsInt64(), a[1].AsInt64()));
  return TScriptValue(std::max(Real(a[0]), Real(a[1])));
}
TScriptValue FOdd(Args& a) { return TScriptValue((a[0].AsInt64() & 1) != 0); }
TScriptValue FOrd(Args& a) {
  if (a[0].Kind() == K::String) {
    if (a[0].StringRef().size() != 1)
      throw EScriptError("Ord needs a single character", 0, 0, "EConvertError");
    // Through unsigned char, so that a byte above 127 gives its code, such as 228, and not a
    // negative number.
    return TScriptValue(static_cast<int>(static_cast<unsigned char>(a[0].StringRef()[0])));
  }
  if (a[0].Kind() == K::Boolean) return TScriptValue(a[0].AsBoolean() ? 1 : 0);
  return IntOrReal(a[0].AsInt64());
}
TScriptValue FChr(Args& a) {
  Int64 c = a[0].AsInt64();
  if (c < 0 || c > 255) throw EScriptError("Character code out of range", 0, 0, "ERangeError");
  return TScriptValue(std::string(1, static_cast<char>(c)));
}
// Changes a[0] in place and returns an empty result. The step is 1 when the second argument is
// left out, and Dec(x, 3) adds -3. A Real or Currency variable keeps its fraction; a variable of
// another kind is converted to an integer before the addition.
TScriptValue Step(Args& a, int sign) {
  Int64 by = a.size() > 1 ? a[1].AsInt64() : 1;
  if (a[0].Kind() == K::Real || a[0].Kind() == K::Currency)
    a[0] = ScriptBinaryOp(TScriptOp::Add, a[0], IntOrReal(sign * by));
  else
    a[0] = ScriptBinaryOp(TScriptOp::Add, TScriptValue::FromInt64(a[0].AsInt64()),
                          TScriptValue::FromInt64(sign * by));
  return TScriptValue();
}
TScriptValue FInc(Args& a) { return Step(a, 1); }
TScriptValue FDec(Args& a) { return Step(a, -1); }
TScriptValue FIntToStr(Args& a) { return TScriptValue(std::to_string(a[0].AsInt64())); }
TScriptValue FFloatToStr(Args& a) { return TScriptValue(FloatToStr(Real(a[0]))); }
TScriptValue FStrToInt(Args& a) { return TScriptValue(static_cast<int>(StrToInt(a[0].AsString()))); }
TScriptValue FStrToFloat(Args& a) { return TScriptValue(StrToFloat(a[0].AsString())); }
TScriptValue FStrToIntDef(Args& a) {
  Integer v = 0;
  if (TryStrToInt(a[0].AsString(), v)) return TScriptValue(static_cast<int>(v));
  // The default is converted only here, so an unsuitable one raises no error while the text is a
  // valid number.
  return TScriptValue(static_cast<int>(a[1].AsInteger()));
}
// Positions count from 1: Copy('Kelmora', 3, 2) becomes substr(2, 2) and gives 'lm'. A start below
// 1 moves to 1 without shortening the count, so Copy('abc', -1, 2) gives 'ab'. Without a count the
// rest of the text is taken; a start past the end or a negative count gives an empty string.
TScriptValue FCopy(Args& a) {
  std::string s = a[0].AsString();
  Int64 idx = a[1].AsInt64();
  Int64 cnt = a.size() > 2 ? a[2].AsInt64() : static_cast<Int64>(s.size());
  if (idx < 1) idx = 1;
  if (cnt < 0 || idx > static_cast<Int64>(s.size())) return TScriptValue(std::string());
  return TScriptValue(s.substr(static_cast<size_t>(idx - 1), static_cast<size_t>(std::min<Int64>(cnt, static_cast<Int64>(s.size())))));
}
TScriptValue FPos(Args& a) { return TScriptValue(static_cast<int>(Pos(a[0].AsString(), a[1].AsString()))); }
TScriptValue FLength(Args& a) { return IntOrReal(static_cast<Int64>(a[0].AsString().size())); }
TScriptValue FUpperCase(Args& a) { return TScriptValue(UpperCase(a[0].AsString())); }
TScriptValue FLowerCase(Args& a) { return TScriptValue(LowerCase(a[0].AsString())); }
TScriptValue FTrim(Args& a) { return TScriptValue(Trim(a[0].AsString())); }
TScriptValue FFormat(Args& a) {
  // Leaves out the format text itself, so that index 0 in a directive means the first argument
  // after it.
  std::vector<TScriptValue> rest(a.begin() + 1, a.end());
  return TScriptValue(ScriptFormat(a[0].AsString(), rest));
}
TScriptValue FShowMessage(Args& a) {
  ScriptShowMessage(ScriptVarToStr(a[0]));
  return TScriptValue();
}
TScriptValue FVarToStr(Args& a) { return TScriptValue(ScriptVarToStr(a[0])); }
TScriptValue FAssigned(Args& a) {
  switch (a[0].Kind()) {
    case K::Empty:
    case K::Null:
      return TScriptValue(false);
    case K::Object:
      // The handle outlasts its object, so a variable whose object was freed counts as not
      // assigned.
      return TScriptValue(a[0].ObjectHandle()->Alive());
    default:
      return TScriptValue(true);
  }
}
TScriptValue FFree(Args& a) {
  ScriptFreeObject(a[0]);
  return TScriptValue();
}
TScriptValue FClassName(Args& a) { return TScriptValue(ScriptClassName(a[0])); }

constexpr int kMany = 1 << 20;

// Name, fewest and most arguments, a mark, and the function. The mark is 1 just for INC and DEC,
// the two that assign to a[0]; a new function that writes to its argument belongs with them.
const TScriptBuiltin kBuiltins[] = {
    {"SIN", 1, 1, 0, FSin},
    {"COS", 1, 1, 0, FCos},
    {"TAN", 1, 1, 0, FTan},
    {"ARCTAN", 1, 1, 0, FArcTan},
    {"SQRT", 1, 1, 0, FSqrt},
    {"SQR", 1, 1, 0, FSqr},
    {"ABS", 1, 1, 0, FAbs},
    {"EXP", 1, 1, 0, FExp},
    {"LN", 1, 1, 0, FLn},
    {"POWER", 2, 2, 0, FPower},
    {"ROUND", 1, 1, 0, FRound},
    {"TRUNC", 1, 1, 0, FTrunc},
    {"FRAC", 1, 1, 0, FFrac},
    {"INT", 1, 1, 0, FInt},
    {"PI", 0, 0, 0, FPi},
    {"MIN", 2, 2, 0, FMin},
    {"MAX", 2, 2, 0, FMax},
    {"ODD", 1, 1, 0, FOdd},
    {"ORD", 1, 1, 0, FOrd},
    {"CHR", 1, 1, 0, FChr},
    {"INC", 1, 2, 1, FInc},
    {"DEC", 1, 2, 1, FDec},
    {"INTTOSTR", 1, 1, 0, FIntToStr},
    {"FLOATTOSTR", 1, 1, 0, FFloatToStr},
    {"STRTOINT", 1, 1, 0, FStrToInt},
    {"STRTOFLOAT", 1, 1, 0, FStrToFloat},
    {"STRTOINTDEF", 2, 2, 0, FStrToIntDef},
    {"COPY", 2, 3, 0, FCopy},
    {"POS", 2, 2, 0, FPos},
    {"LENGTH", 1, 1, 0, FLength},
    {"UPPERCASE", 1, 1, 0, FUpperCase},
    {"LOWERCASE", 1, 1, 0, FLowerCase},
    {"TRIM", 1, 1, 0, FTrim},
    {"FORMAT", 1, kMany, 0, FFormat},
    {"SHOWMESSAGE", 1, 1, 0, FShowMessage},
    {"VARTOSTR", 1, 1, 0, FVarToStr},
    {"ASSIGNED", 1, 1, 0, FAssigned},
    {"FREE", 1, 1, 0, FFree},
    {"CLASSNAME", 1, 1, 0, FClassName},
};

}  // namespace

// The comparison is exact, so the key must come in upper case: "Sin" finds nothing and gives null.
// The result points into the constant table and is not the caller's to free.
const TScriptBuiltin* FindScriptBuiltin(const std::string& key) {
  for (const auto& b : kBuiltins)
    if (key == b.Name) return &b;
  return nullptr;
}

void SetScriptShowMessageHook(TScriptShowMessageHook hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  Hook() = std::move(hook);
}

void ScriptShowMessage(const std::string& text) {
  TScriptShowMessageHook h;
  {
    // The hook is copied under the lock and called after it is released: a hook that shows a
    // message or sets another hook would otherwise block on a mutex its own thread holds. With no
    // hook set the text is dropped.
    std::lock_guard<std::mutex> lock(HookLock());
    h = Hook();
  }
  if (h) h(text);
}

// Passes over values that are no objects and refuses a second free with EInvalidPointer. It climbs
// from the object's class to the nearest ancestor with a destroy function and runs that one alone;
// when there is none, the script gets an error and the object stays.
void ScriptFreeObject(const TScriptValue& v) {
  if (v.Kind() != K::Object) return;
  auto h = v.ObjectHandle();
  if (!h->Alive()) throw EScriptError("Object of class " + h->Class()->Name + " was already freed", 0, 0, "EInvalidPointer");
  for (const TScriptClass* c = h->Class(); c; c = c->Parent) {
    if (c->Destroy) {
      // Both pointers are fetched while the object still exists: self is the object seen as class
      // c, whose destroy function receives it, and obj is the address reported to the registry
      // afterwards.
      void* self = h->As(c);
      void* obj = h->Object();
      // Marked only once the destroy function returned: one that refuses
      // (an object the host owns) leaves the handle usable.
      c->Destroy(self);
      h->MarkFreed();
      if (h->Registry()) h->Registry()->ObjectFreed(obj);
      return;
    }
  }
  throw EScriptError("Objects of class " + h->Class()->Name + " cannot be freed by a script", 0, 0, "EInvalidOperation");
}

// Takes the name from the handle's class and not from the object, so it also answers for an object
// already freed.
std::string ScriptClassName(const TScriptValue& v) {
  switch (v.Kind()) {
    case K::Object:
      return v.ObjectHandle()->Class()->Name;
    case K::Class:
      return v.ClassValue()->Name;
    case K::Record:
      return v.RecordRef()->Type()->Name;
    default:
      throw EScriptError("Object required for ClassName", 0, 0, "EInvalidOperation");
  }
}

// Copies plain characters and passes each directive with its one argument to Format. The variable
// next holds the argument to use; an index in a directive sets it and the following directives
// count on from there, so with the arguments a, b, c the text '%1:s %s' gives 'b c'.
std::string ScriptFormat(const std::string& fmt, const std::vector<TScriptValue>& args) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[index:][-][width][.prec]type
    size_t j = i + 1;
    size_t digitsStart = j;
    while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
    if (j < fmt.size() && fmt[j] == ':' && j > digitsStart) {
      next = static_cast<size_t>(std::stoul(fmt.substr(digitsStart, j - digitsStart)));
      ++j;
    } else {
      // No colon followed, so the digits were a width: for '%8d' the scan goes back to the 8 and
      // reads it again below.
      j = digitsStart;
    }
    // Rebuilt without the index, because Format gets a single argument: '%1:-8s' is passed on as
    // '%-8s'.
    std::string directive = "%";
    while (j < fmt.size() && (fmt[j] == '-' || fmt[j] == '.' ||
                              std::isdigit(static_cast<unsigned char>(fmt[j]))))
      directive += fmt[j++];
    if (j >= fmt.size()) throw EScriptError("Format '" + fmt + "' invalid or incompatible with argument", 0, 0, "EConvertError");
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[j])));
    directive += fmt[j++];
    // Catches both an index beyond the list and more directives than arguments; arguments left
    // over at the end are ignored.
    if (next >= args.size())
      throw EScriptError("Format '" + fmt + "' invalid or incompatible with argument", 0, 0, "EConvertError");
    const TScriptValue& a = args[next++];
    switch (type) {
      case 'd':
      case 'u':
      case 'x':
        // A real is refused here, not rounded, so '%d' with 2.5 raises EConvertError. In the other
        // direction the default branch accepts an integer, which it converts with AsReal.
        if (a.Kind() != K::Integer && a.Kind() != K::Boolean)
          throw EScriptError("Format '" + fmt + "' invalid or incompatible with argument", 0, 0,
                             "EConvertError");
        out += Format(directive, {a.AsInt64()});
        break;
      case 's':
        out += Format(directive, {ScriptVarToStr(a)});
        break;
      default:
        out += Format(directive, {a.AsReal()});
        break;
    }
    i = j;
  }
  return out;
}

}  // namespace kl
