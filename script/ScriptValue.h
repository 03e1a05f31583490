// The values a script computes with: a variant of empty, null, integer, real,
// currency, Boolean, string, object handle, record wrapper, class reference
// and routine reference, with the arithmetic and conversions of the script
// language.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

class TScriptClass;
class TScriptObjectHandle;
class TScriptRecord;
class TScriptRoutineRef;

// Every failure a script meets: syntax errors, run-time errors and the
// exceptions of host routines. Line and column are 1-based; 0 means unknown.
class EScriptError : public Exception {
public:
  explicit EScriptError(const std::string& msg, int line = 0, int column = 0,
                        const std::string& exceptClass = "EScriptError");
  int Line() const { return line_; }
  int Column() const { return column_; }
  bool HasPosition() const { return line_ > 0; }
  void SetPosition(int line, int column) {
    line_ = line;
    column_ = column;
  }
  // Class name of the exception that caused it ("EConvertError", ...).
  const std::string& ExceptClassName() const { return class_; }

private:
  int line_;
  int column_;
  std::string class_;
};

enum class TScriptValueKind {
  Empty,
  Null,
  Integer,
  Real,
  Currency,
  Boolean,
  String,
  Object,
  Record,
  Class,
  Routine
};

class TScriptValue {
public:
  TScriptValue() = default;
  TScriptValue(int v) : kind_(TScriptValueKind::Integer), int_(v) {}
  TScriptValue(Extended v) : kind_(TScriptValueKind::Real), real_(v) {}
  TScriptValue(double v) : kind_(TScriptValueKind::Real), real_(v) {}
  TScriptValue(bool v) : kind_(TScriptValueKind::Boolean), int_(v ? 1 : 0) {}
  TScriptValue(std::string v) : kind_(TScriptValueKind::String), str_(std::move(v)) {}
  TScriptValue(const char* v) : kind_(TScriptValueKind::String), str_(v) {}

  static TScriptValue Null();
  // An integer, or a real when it does not fit 32 bits.
  static TScriptValue FromInt64(Int64 v);
  // A currency from its fixed-point form (value times 10000).
  static TScriptValue CurrencyScaled(Int64 scaled);
  // A currency from a real, rounded to 4 decimals.
  static TScriptValue Currency(Extended v);
  static TScriptValue Object(std::shared_ptr<TScriptObjectHandle> h);
  static TScriptValue Record(std::shared_ptr<TScriptRecord> r);
  static TScriptValue ClassRef(const TScriptClass* c);
  static TScriptValue Routine(std::shared_ptr<TScriptRoutineRef> r);

  TScriptValueKind Kind() const { return kind_; }
  // Back to empty; cheap for the plain kinds, so one value can be reused.
  void Clear() {
    if (kind_ == TScriptValueKind::String || ref_ || !str_.empty())
      *this = TScriptValue();
    else
      kind_ = TScriptValueKind::Empty;
  }
  bool IsEmpty() const { return kind_ == TScriptValueKind::Empty; }
  bool IsNull() const { return kind_ == TScriptValueKind::Null; }
  bool IsNumber() const {
    return kind_ == TScriptValueKind::Integer || kind_ == TScriptValueKind::Real ||
           kind_ == TScriptValueKind::Currency;
  }
  // Name of the kind as conversion errors show it ("Integer", "String", ...).
  std::string KindName() const;

  // Conversions; a value that does not convert raises EScriptError with
  // the class EVariantTypeCastError. A string converts when it is a number.
  Integer AsInteger() const;  // reals round halves to even
  Int64 AsInt64() const;
  Extended AsReal() const;
  Int64 AsCurrencyScaled() const;
  bool AsBoolean() const;
  // Booleans give "1" or "0", reals 15 significant digits, empty "".
  std::string AsString() const;

  // The raw parts (valid for the matching kind only).
  const std::string& StringRef() const { return str_; }
  Int64 IntRef() const { return int_; }      // integer, Boolean (1 or 0)
  Extended RealRef() const { return real_; }  // real
  const std::shared_ptr<TScriptObjectHandle> ObjectHandle() const;
  const std::shared_ptr<TScriptRecord> RecordRef() const;
  const std::shared_ptr<TScriptRoutineRef> RoutineRef() const;
  const TScriptClass* ClassValue() const { return class_; }

private:
  TScriptValueKind kind_ = TScriptValueKind::Empty;
  Int64 int_ = 0;  // integer, Boolean, currency (times 10000)
  Extended real_ = 0;
  std::string str_;
  std::shared_ptr<void> ref_;  // object handle, record, routine
  const TScriptClass* class_ = nullptr;
};

// A routine that a script hands to the host as an event handler; calling it
// runs the script routine on its engine.
class TScriptRoutineRef {
public:
  virtual ~TScriptRoutineRef() = default;
  virtual std::string Name() const = 0;
  // Arguments in order; var parameters are written back into args.
  virtual TScriptValue Invoke(std::vector<TScriptValue>& args) = 0;
};

// VarToStr: like AsString but null gives "".
std::string ScriptVarToStr(const TScriptValue& v);

enum class TScriptOp {
  Add,
  Sub,
  Mul,
  Divide,  // "/": always real
  IntDiv,
  Mod,
  And,
  Or,
  Xor,
  Shl,
  Shr,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge
};

// The binary operators on variants. And/Or/Xor are logical when either side
// is Boolean and bitwise on integers.
TScriptValue ScriptBinaryOp(TScriptOp op, const TScriptValue& a, const TScriptValue& b);
TScriptValue ScriptNegate(const TScriptValue& a);
TScriptValue ScriptNot(const TScriptValue& a);
bool ScriptEquals(const TScriptValue& a, const TScriptValue& b);

// Raises the conversion error for value v into the named type.
[[noreturn]] void ScriptConversionError(const TScriptValue& v, const std::string& typeName);
// A real that the native number it goes to cannot hold (NaN, an infinity, a
// value beyond a Double's range): the arithmetic's own error for it,
// "Invalid floating point operation" or "Floating point overflow".
[[noreturn]] void ScriptRealNotHeld(Extended r);

// The script's text of a number: the platform's 15-digit float text.
std::string ScriptRealToStr(Extended v);
// Text to number as the script converts strings: integers stay integers.
// Returns false when the text is no number.
bool ScriptTextToNumber(const std::string& s, TScriptValue& out);

}  // namespace kl
