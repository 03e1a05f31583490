#include "script/ScriptEngine.h"

#include <cxxabi.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "script/ScriptBuiltins.h"

namespace kl {

namespace {

using K = TScriptValueKind;

std::atomic<unsigned> gNextGen{1};

// Built-ins that act outside the script (dialogs); engines without the macro
// scope do not see them.
bool IsMacroBuiltin(const std::string& key) { return key == "SHOWMESSAGE"; }
unsigned NextGen() { return gNextGen.fetch_add(1) + 1; }

std::string HostClassName(const std::exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string n = d ? d : raw;
  std::free(d);
  size_t p = n.rfind("::");
  return p == std::string::npos ? n : n.substr(p + 2);
}

EScriptError FromHost(const std::exception& e, int line, int col) {
  if (auto* s = dynamic_cast<const EScriptError*>(&e)) {
    EScriptError x = *s;
    if (!x.HasPosition()) x.SetPosition(line, col);
    return x;
  }
  return EScriptError(e.what(), line, col, HostClassName(e));
}

// Runs a call into the host program; what it raises becomes a script error
// at line and col. Running out of memory passes through unchanged.
template <class F>
decltype(auto) RunHosted(int line, int col, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw FromHost(e, line, col);
  }
}

TScriptValue IntValue(Int64 v) {
  if (v >= -2147483648LL && v <= 2147483647LL) return TScriptValue(static_cast<int>(v));
  return TScriptValue(static_cast<Extended>(v));
}

// The exceptions a script raises and catches: records of this kind.
struct TExceptionRec {
  std::string Message;
  std::string ClassName;
};

const TScriptRecordType& ExceptionRecordType() {
  static const TScriptRecordType type = [] {
    TScriptRecordType t;
    t.Name = "Exception";
    t.Type = typeid(TExceptionRec);
    t.Fields.push_back(
        {"Message",
         [](const void* d) { return TScriptValue(static_cast<const TExceptionRec*>(d)->Message); },
         [](void* d, const TScriptValue& v) { static_cast<TExceptionRec*>(d)->Message = v.AsString(); }});
    t.Fields.push_back(
        {"ClassName",
         [](const void* d) { return TScriptValue(static_cast<const TExceptionRec*>(d)->ClassName); },
         [](void* d, const TScriptValue& v) { static_cast<TExceptionRec*>(d)->ClassName = v.AsString(); }});
    return t;
  }();
  return type;
}

const TScriptClass& ExceptionClass() {
  static const TScriptClass c = [] {
    TScriptClass x;
    x.Name = "Exception";
    x.Registered = true;
    return x;
  }();
  return c;
}

struct TDepthGuard {
  explicit TDepthGuard(int& d) : d_(d) { ++d_; }
  ~TDepthGuard() { --d_; }
  int& d_;
};

std::string LanguageOfFile(const std::string& fileName) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".pas") return "DelphiScript";
  if (ext == ".vbs") return "VBScript";
  if (ext == ".js") return "JScript";
  return "";
}

}  // namespace

// A script routine handed to the host as an event handler.
class TEngineRoutineRef : public TScriptRoutineRef {
public:
  TEngineRoutineRef(TDCScripter* eng, std::weak_ptr<int> alive,
                    std::weak_ptr<TDCScripter::TState> st, const TScriptRoutine* r)
      : eng_(eng), alive_(std::move(alive)), state_(std::move(st)), routine_(r),
        name_(r->Name) {}
  std::string Name() const override { return name_; }
  TScriptValue Invoke(std::vector<TScriptValue>& args) override {
    // The handler lives as long as the compiled script it belongs to; a
    // reset or freed engine leaves an error, not a dangling call.
    auto st = state_.lock();
    if (alive_.expired() || !st)
      throw EScriptError("The script of the handler '" + name_ + "' no longer exists", 0, 0,
                         "EInvalidOperation");
    return eng_->InvokeIn(std::move(st), routine_, args);
  }

private:
  TDCScripter* eng_;
  std::weak_ptr<int> alive_;
  std::weak_ptr<TDCScripter::TState> state_;
  const TScriptRoutine* routine_;
  std::string name_;
};

// --- public operations -------------------------------------------------------

TDCScripter::TDCScripter(TScriptRegistry* registry)
    : registry_(registry), expressionsEpoch_(NextGen()), alive_(std::make_shared<int>(0)) {}

TDCScripter::~TDCScripter() = default;

void TDCScripter::SetScript(const std::vector<std::string>& lines) {
  script_ = lines;
  Reset();
}

void TDCScripter::SetScriptText(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  SetScript(lines);
}

void TDCScripter::SetScriptFile(const std::string& fileName) {
  scriptFile_ = fileName;
  Reset();
}

void TDCScripter::SetLanguage(const std::string& language) {
  language_ = language;
  Reset();
}

void TDCScripter::SetScopeMask(unsigned mask) {
  scope_ = mask;
  if (state_) state_->Gen = NextGen();
}

void TDCScripter::Reset() { state_.reset(); }

void TDCScripter::UserVarsChanged() { userVarGen_ = NextGen(); }

bool TDCScripter::Report(const EScriptError& e) {
  if (!OnError) return false;
  bool handled = true;
  OnError(e.what(), e.Line(), e.Column(), handled);
  return handled;
}

template <class F>
bool TDCScripter::Guarded(F&& f) {
  bool outer = publicDepth_ == 0;
  TFrame* savedFrame = frame_;
  std::shared_ptr<TState> savedRun = run_;
  struct TRestore {
    TDCScripter& s;
    TFrame* f;
    std::shared_ptr<TState> r;
    ~TRestore() {
      s.frame_ = f;
      s.run_ = r;
      --s.publicDepth_;
    }
  } restore{*this, savedFrame, savedRun};
  ++publicDepth_;
  if (outer) stackLimit_ = ScriptStackLimit();
  try {
    f();
    return true;
  } catch (const EScriptError& e) {
    if (!outer || !Report(e)) throw;
    return false;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    EScriptError x = FromHost(e, 0, 0);
    if (!outer || !Report(x)) throw x;
    return false;
  }
}

std::string TDCScripter::LoadSource(std::string& lang) const {
  if (!scriptFile_.empty()) {
    lang = language_.empty() ? LanguageOfFile(scriptFile_) : language_;
    if (lang.empty())
      throw EScriptError("Unknown script language of the file '" + scriptFile_ + "'", 0, 0,
                         "EScriptError");
    if (!SameText(lang, "DelphiScript"))
      throw EScriptError("Script language '" + lang + "' is not supported (only DelphiScript)",
                         0, 0, "EScriptError");
    std::ifstream in(ResolvePath(scriptFile_), std::ios::binary);
    if (!in) throw EScriptError("Cannot open the script file '" + scriptFile_ + "'", 0, 0, "EFOpenError");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  lang = language_.empty() ? "DelphiScript" : language_;
  if (!SameText(lang, "DelphiScript"))
    throw EScriptError("Script language '" + lang + "' is not supported (only DelphiScript)", 0,
                       0, "EScriptError");
  std::string text;
  for (const auto& l : script_) {
    text += l;
    text += '\n';
  }
  return text;
}

void TDCScripter::CompileNow() {
  auto st = std::make_shared<TState>();
  st->Gen = NextGen();
  st->Program = std::make_shared<TScriptProgram>();
  // A script that fails leaves an empty one, so expressions still evaluate
  // and the error is reported once.
  state_ = st;
  std::string lang;
  std::string src = LoadSource(lang);
  auto prog = ParseScript(src);
  auto full = std::make_shared<TState>();
  full->Gen = NextGen();
  full->Program = prog;
  full->Globals.resize(prog->Globals.size());
  for (size_t i = 0; i < prog->Globals.size(); ++i) full->Globals[i] = prog->Globals[i].Init;
  std::shared_ptr<TState> savedRun = run_;
  TFrame* savedFrame = frame_;
  run_ = full;
  frame_ = nullptr;
  try {
    for (size_t i = 0; i < prog->Globals.size(); ++i) {
      const auto& g = prog->Globals[i];
      if (g.InitExpr) full->Globals[i] = Eval(*g.InitExpr);
    }
  } catch (...) {
    run_ = savedRun;
    frame_ = savedFrame;
    throw;
  }
  run_ = savedRun;
  frame_ = savedFrame;
  state_ = full;
}

void TDCScripter::EnsureCompiled() {
  if (!state_) CompileNow();
}

bool TDCScripter::Compile() {
  return Guarded([&] {
    state_.reset();
    CompileNow();
  });
}

bool TDCScripter::Run() {
  return Guarded([&] {
    EnsureCompiled();
    std::shared_ptr<TState> keep = state_;
    run_ = keep;
    if (!keep->Program->HasMain) return;
    std::vector<TScriptValue> none;
    const TScriptRoutine& m = keep->Program->Main;
    TScriptExpr at;
    at.Line = m.Line;
    at.Column = m.Column;
    CallScript(&m, none, nullptr, at);
  });
}

TScriptValue TDCScripter::CallRoutine(const std::string& name, std::vector<TScriptValue>& args) {
  TScriptValue result;
  Guarded([&] {
    EnsureCompiled();
    std::shared_ptr<TState> keep = state_;
    run_ = keep;
    auto it = keep->Program->RoutineMap.find(ScriptKey(name));
    if (it == keep->Program->RoutineMap.end())
      throw EScriptError("Unknown routine '" + name + "'", 0, 0, "EScriptError");
    TScriptExpr at;
    at.Line = it->second->Line;
    at.Column = it->second->Column;
    result = CallScript(it->second, args, nullptr, at);
  });
  return result;
}

TScriptValue TDCScripter::CallNoParamsMethod(const std::string& name) {
  std::vector<TScriptValue> none;
  return CallRoutine(name, none);
}

TScriptValue TDCScripter::InvokeIn(std::shared_ptr<TState> st, const TScriptRoutine* r,
                                   std::vector<TScriptValue>& args) {
  TScriptValue result;
  Guarded([&] {
    run_ = st;
    TScriptExpr at;
    at.Line = r->Line;
    at.Column = r->Column;
    result = CallScript(r, args, nullptr, at);
  });
  return result;
}

TScriptValue TDCScripter::Evaluate(const std::string& expression, TScriptExprHint* hint) {
  // A compiled expression of the current state runs without the tree walk;
  // its value is made in place, empty when the full evaluation decides.
  TScriptValue result = EvaluateCompiled(expression, hint);
  if (!result.IsEmpty()) return result;
  Guarded([&] {
    EnsureCompiled();
    std::shared_ptr<TState> keep = state_;
    run_ = keep;
    const std::shared_ptr<const TScriptExpr> expr = Parse(expression);
    frame_ = nullptr;
    // Each routine the expression calls runs under the time limit, unless a
    // routine this evaluation is part of already does.
    struct TLimitAt {
      int& At;
      const int Old;
      ~TLimitAt() { At = Old; }
    } limitAt{limitAt_, limitAt_};
    if (routineLimit_.count() > 0 && !limited_) limitAt_ = callDepth_;
    result = Eval(*expr);
    // Compiled once per state, registry and user-variable generation, after
    // the full evaluation has succeeded (errors are its to report).
    const unsigned regGen = registry_->Generation();
    auto it = expressions_.find(expression);
    if (it == expressions_.end() || it->second.Tree != expr) return;
    if (FastIsCurrent(it->second, keep->Gen)) return;
    const unsigned userGen = userVarGen_;
    auto fast = CompileFast(*expr);
    it = expressions_.find(expression);  // the host may have dropped the cache meanwhile
    if (it == expressions_.end() || it->second.Tree != expr) return;
    it->second.Fast = std::move(fast);
    it->second.FastGen = keep->Gen;
    it->second.FastRegistryGen = regGen;
    // Ids the host took back while they were asked are asked again next time.
    it->second.FastUserGen = userGen;
  });
  return result;
}

std::shared_ptr<const TScriptExpr> TDCScripter::Parse(const std::string& expression) {
  if (const auto it = expressions_.find(expression); it != expressions_.end()) return it->second.Tree;
  std::shared_ptr<const TScriptExpr> expr(ParseScriptExpression(expression).release());
  if (expressions_.size() >= keepExpressions_ && fastRuns_ == 0) {
    expressions_.clear();
    expressionsEpoch_ = NextGen();
  }
  expressions_[expression].Tree = expr;
  return expr;
}

TScriptValue TDCScripter::EvaluateCompiled(const std::string& expression, TScriptExprHint* hint) {
  if (!state_ || !state_->Program) return TScriptValue();
  using TEntry = decltype(expressions_)::value_type;
  const TEntry* entry = nullptr;
  // The entries stay where they are until the kept texts are dropped.
  if (hint && hint->Entry && hint->Epoch == expressionsEpoch_ &&
      static_cast<const TEntry*>(hint->Entry)->first == expression) {
    entry = static_cast<const TEntry*>(hint->Entry);
  } else {
    const auto it = expressions_.find(expression);
    if (it == expressions_.end()) return TScriptValue();
    entry = &*it;
    if (hint) *hint = {entry, expressionsEpoch_};
  }
  if (!entry->second.Fast || !FastIsCurrent(entry->second, state_->Gen)) return TScriptValue();
  // The cache is not dropped while a compiled expression runs (a host
  // callback may evaluate others meanwhile).
  struct TRunning {
    int& Count;
    explicit TRunning(int& c) : Count(c) { ++Count; }
    ~TRunning() { --Count; }
  } running(fastRuns_);
  return RunFast(*entry->second.Fast);
}

bool TDCScripter::FastIsCurrent(const TCachedExpr& c, unsigned gen) const {
  return c.FastGen == gen && c.FastRegistryGen == registry_->Generation() && c.FastUserGen == userVarGen_;
}

// --- compiled expressions -----------------------------------------------------

namespace {

// A number as the compiled expressions carry it. A Boolean counts 1 or 0 in
// arithmetic and comparisons, as the full evaluation converts it.
using TFastNum = TScriptFastNum;

constexpr int kFastStack = 32;

Extended FastReal(const TFastNum& n) { return n.Kind == TFastNum::Real ? n.R : static_cast<Extended>(n.I); }

// An integer result, or a real when it does not fit 32 bits.
void FastInt64(TFastNum& n, Int64 v) {
  if (v >= -2147483648LL && v <= 2147483647LL) {
    n.Kind = TFastNum::Int;
    n.I = v;
  } else {
    n.Kind = TFastNum::Real;
    n.R = static_cast<Extended>(v);
  }
}

bool ToFast(const TScriptValue& v, TFastNum& n) {
  switch (v.Kind()) {
    case K::Integer:
      n.Kind = TFastNum::Int;
      n.I = v.IntRef();
      return true;
    case K::Real:
      n.Kind = TFastNum::Real;
      n.R = v.RealRef();
      return true;
    case K::Boolean:
      n.Kind = TFastNum::Bool;
      n.I = v.IntRef() != 0 ? 1 : 0;
      return true;
    default:
      return false;
  }
}

// The operators on integers, reals and Booleans exactly as the full
// evaluation applies them; false for what it alone decides (a division by
// zero, integer division of reals, a NaN comparison).
bool FastBinary(TScriptOp op, TFastNum& a, const TFastNum& b) {
  const bool ints = a.Kind != TFastNum::Real && b.Kind != TFastNum::Real;
  switch (op) {
    case TScriptOp::Add:
    case TScriptOp::Sub:
    case TScriptOp::Mul:
      if (ints) {
        FastInt64(a, op == TScriptOp::Add ? a.I + b.I : op == TScriptOp::Sub ? a.I - b.I : a.I * b.I);
      } else {
        const Extended p = FastReal(a), q = FastReal(b);
        a.R = op == TScriptOp::Add ? p + q : op == TScriptOp::Sub ? p - q : p * q;
        a.Kind = TFastNum::Real;
      }
      return true;
    case TScriptOp::Divide: {
      const Extended q = FastReal(b);
      if (q == 0) return false;
      a.R = FastReal(a) / q;
      a.Kind = TFastNum::Real;
      return true;
    }
    case TScriptOp::IntDiv:
    case TScriptOp::Mod:
      if (!ints || b.I == 0) return false;
      FastInt64(a, op == TScriptOp::IntDiv ? a.I / b.I : a.I % b.I);
      return true;
    case TScriptOp::Eq:
    case TScriptOp::Ne:
    case TScriptOp::Lt:
    case TScriptOp::Le:
    case TScriptOp::Gt:
    case TScriptOp::Ge: {
      int c;
      if (ints) {
        c = a.I < b.I ? -1 : (a.I > b.I ? 1 : 0);
      } else {
        const Extended p = FastReal(a), q = FastReal(b);
        if (std::isnan(p) || std::isnan(q)) return false;
        c = p < q ? -1 : (p > q ? 1 : 0);
      }
      bool r;
      switch (op) {
        case TScriptOp::Eq: r = c == 0; break;
        case TScriptOp::Ne: r = c != 0; break;
        case TScriptOp::Lt: r = c < 0; break;
        case TScriptOp::Le: r = c <= 0; break;
        case TScriptOp::Gt: r = c > 0; break;
        default: r = c >= 0; break;
      }
      a.Kind = TFastNum::Bool;
      a.I = r ? 1 : 0;
      return true;
    }
    default:
      return false;
  }
}

bool FastOperator(int op) {
  switch (static_cast<TScriptOp>(op)) {
    case TScriptOp::Add:
    case TScriptOp::Sub:
    case TScriptOp::Mul:
    case TScriptOp::Divide:
    case TScriptOp::IntDiv:
    case TScriptOp::Mod:
    case TScriptOp::Eq:
    case TScriptOp::Ne:
    case TScriptOp::Lt:
    case TScriptOp::Le:
    case TScriptOp::Gt:
    case TScriptOp::Ge:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct TDCScripter::TFastOperand {
  enum TKind : unsigned char { Node, Slot, Double, Ext } Kind = Node;
  int Index = 0;  // into Nodes, Slots, Doubles or Exts
};

// A flat program for a stack of numbers: literals converted once, globals
// by index, user variables by the host's id, asked once per list of the
// host. Every variable is read first, in the order the expression names
// them, and the program then takes them from there.
struct TDCScripter::TFastExpr {
  // BinaryValue and BinarySlot take their right operand from the
  // instruction or its variable instead of the stack.
  enum TCode : unsigned char { Push, Slot, Negate, Plus, Binary, BinaryValue, BinarySlot };
  struct TInstr {
    TCode Code = Push;
    unsigned char Op = 0;  // Binary: a TScriptOp
    int Index = 0;         // Slot, BinarySlot: into Slots
    TFastNum Value{};      // Push, BinaryValue
  };
  std::vector<TInstr> Code;
  // A variable: a slot of the script's globals, or a user variable (into
  // Names and Ids).
  struct TSlot {
    bool Global = false;
    int Index = 0;
  };
  std::vector<TSlot> Slots;
  std::vector<std::string> Names;
  std::vector<int> Ids;

  // When every operation gives a real as long as the variables hold reals
  // (at least one real operand, or "/"), the expression also has the form
  // of a tree of real operations, run when they do: the values stay in the
  // FPU's registers from one operation to the next instead of going through
  // the stack in memory.
  using TOperand = TFastOperand;
  // Negate: -First; otherwise First followed by Steps[Begin, End) from
  // left to right (one level of the expression's operator chain).
  struct TNode {
    bool Negate = false;
    TOperand First;
    int Begin = 0, End = 0;
  };
  struct TStep {
    TScriptOp Op = TScriptOp::Add;
    TOperand Operand;
  };
  bool HasReal = false;
  TOperand RealRoot;
  std::vector<TNode> Nodes;
  std::vector<TStep> Steps;
  std::vector<double> Doubles;  // literals a double holds exactly (a cheaper load)
  std::vector<Extended> Exts;
};

namespace {

// A division by zero in the real tree: the full evaluation reports it.
struct TFastFallback {};

}  // namespace

Extended TDCScripter::RealNode(const TFastExpr& f, int index, const TFastNum* vals) {
  const TFastExpr::TNode& n = f.Nodes[static_cast<std::size_t>(index)];
  Extended a = RealOperand(f, n.First, vals);
  if (n.Negate) return -a;
  for (int i = n.Begin; i < n.End; ++i) {
    const TFastExpr::TStep& s = f.Steps[static_cast<std::size_t>(i)];
    const Extended b = RealOperand(f, s.Operand, vals);
    switch (s.Op) {
      case TScriptOp::Add: a = a + b; break;
      case TScriptOp::Sub: a = a - b; break;
      case TScriptOp::Mul: a = a * b; break;
      default:
        if (b == 0) throw TFastFallback{};
        a = a / b;
        break;
    }
  }
  return a;
}

inline Extended TDCScripter::RealOperand(const TFastExpr& f, const TFastOperand& o, const TFastNum* vals) {
  const std::size_t i = static_cast<std::size_t>(o.Index);
  switch (o.Kind) {
    case TFastOperand::Slot: return vals[i].R;
    case TFastOperand::Double: return f.Doubles[i];
    case TFastOperand::Ext: return f.Exts[i];
    default: return RealNode(f, o.Index, vals);
  }
}

std::shared_ptr<const TDCScripter::TFastExpr> TDCScripter::CompileFast(const TScriptExpr& e) {
  auto f = std::make_shared<TFastExpr>();
  try {
    if (!CompileFastNode(e, *f, 1)) return nullptr;
    int slot = 0;
    bool real = false;
    TFastExpr::TOperand root;
    if (CompileRealNode(e, *f, 1, slot, root, real) && real &&
        slot == static_cast<int>(f->Slots.size())) {
      f->HasReal = true;
      f->RealRoot = root;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;  // a host's answer failed: the full evaluation stays
  }
  return f;
}

// Appends the code of e; depth is the stack height its value will take.
bool TDCScripter::CompileFastNode(const TScriptExpr& e, TFastExpr& out, int depth) {
  if (depth > kFastStack) return false;
  TFastExpr::TInstr in;
  switch (e.Kind) {
    case TExprKind::Literal:
      if (!ToFast(e.Value, in.Value)) return false;
      out.Code.push_back(in);
      return true;
    case TExprKind::Name:
      switch (Resolve(e)) {
        case rsGlobal:
          in.Code = TFastExpr::Slot;
          in.Index = static_cast<int>(out.Slots.size());
          out.Slots.push_back({true, e.CacheIndex});
          out.Code.push_back(in);
          return true;
        case rsConstant:
          if (!ToFast(static_cast<const TScriptConstant*>(e.CachePtr)->Value, in.Value)) return false;
          out.Code.push_back(in);
          return true;
        case rsUserVar: {
          if (!OnGetUserVar) return false;
          const int id = CachedUserVarId(e);
          if (id < 0) return false;
          in.Code = TFastExpr::Slot;
          in.Index = static_cast<int>(out.Slots.size());
          out.Slots.push_back({false, static_cast<int>(out.Names.size())});
          out.Names.push_back(e.Name);
          out.Ids.push_back(id);
          out.Code.push_back(in);
          return true;
        }
        default:
          return false;
      }
    case TExprKind::Unary:
      if (e.Op != '-' && e.Op != '+') return false;
      if (!CompileFastNode(*e.Left, out, depth)) return false;
      in.Code = e.Op == '-' ? TFastExpr::Negate : TFastExpr::Plus;
      out.Code.push_back(in);
      return true;
    case TExprKind::Chain:
      if (!CompileFastNode(*e.Args[0], out, depth)) return false;
      for (std::size_t i = 0; i < e.Ops.size(); ++i) {
        if (!FastOperator(e.Ops[i].Op)) return false;
        if (!CompileFastNode(*e.Args[i + 1], out, depth + 1)) return false;
        // A literal or variable operand just pushed folds into the operation.
        TFastExpr::TInstr& last = out.Code.back();
        if (last.Code == TFastExpr::Push)
          last.Code = TFastExpr::BinaryValue;
        else if (last.Code == TFastExpr::Slot)
          last.Code = TFastExpr::BinarySlot;
        else {
          in.Code = TFastExpr::Binary;
          out.Code.push_back(in);
        }
        out.Code.back().Op = static_cast<unsigned char>(e.Ops[i].Op);
      }
      return true;
    default:
      return false;
  }
}

// The real tree of e (after its program was compiled, so every name is
// resolved); slot counts the variables in the order the program reads them.
// real: whether e's value is a real when the variables hold reals. False
// when e has an operation whose value would not be a real.
bool TDCScripter::CompileRealNode(const TScriptExpr& e, TFastExpr& out, int depth, int& slot,
                                  TFastExpr::TOperand& res, bool& real) {
  if (depth > kFastStack) return false;
  auto literal = [&out, &res, &real](const TScriptValue& v) {
    TFastNum n;
    if (!ToFast(v, n)) return false;
    // An integer or Boolean operand counts as its value (1 or 0).
    const Extended x = FastReal(n);
    real = n.Kind == TFastNum::Real;
    if (static_cast<Extended>(static_cast<double>(x)) == x && !std::isnan(x) &&
        std::signbit(static_cast<double>(x)) == std::signbit(x)) {
      res = {TFastExpr::TOperand::Double, static_cast<int>(out.Doubles.size())};
      out.Doubles.push_back(static_cast<double>(x));
    } else {
      res = {TFastExpr::TOperand::Ext, static_cast<int>(out.Exts.size())};
      out.Exts.push_back(x);
    }
    return true;
  };
  switch (e.Kind) {
    case TExprKind::Literal:
      return literal(e.Value);
    case TExprKind::Name:
      switch (Resolve(e)) {
        case rsGlobal:
        case rsUserVar:
          res = {TFastExpr::TOperand::Slot, slot++};
          real = true;
          return true;
        case rsConstant:
          return literal(static_cast<const TScriptConstant*>(e.CachePtr)->Value);
        default:
          return false;
      }
    case TExprKind::Unary: {
      if (e.Op != '-' && e.Op != '+') return false;
      TFastExpr::TOperand operand;
      if (!CompileRealNode(*e.Left, out, depth + 1, slot, operand, real) || !real) return false;
      if (e.Op == '+') {
        res = operand;
        return true;
      }
      TFastExpr::TNode node;
      node.Negate = true;
      node.First = operand;
      res = {TFastExpr::TOperand::Node, static_cast<int>(out.Nodes.size())};
      out.Nodes.push_back(node);
      return true;
    }
    case TExprKind::Chain: {
      TFastExpr::TNode node;
      bool acc = false;
      if (!CompileRealNode(*e.Args[0], out, depth + 1, slot, node.First, acc)) return false;
      std::vector<TFastExpr::TStep> steps(e.Ops.size());
      for (std::size_t i = 0; i < e.Ops.size(); ++i) {
        const auto op = static_cast<TScriptOp>(e.Ops[i].Op);
        if (op != TScriptOp::Add && op != TScriptOp::Sub && op != TScriptOp::Mul && op != TScriptOp::Divide)
          return false;
        bool right = false;
        steps[i].Op = op;
        if (!CompileRealNode(*e.Args[i + 1], out, depth + 1, slot, steps[i].Operand, right)) return false;
        acc = op == TScriptOp::Divide || acc || right;
        // An integer operation (32-bit overflow to real) is the program's.
        if (!acc) return false;
      }
      node.Begin = static_cast<int>(out.Steps.size());
      out.Steps.insert(out.Steps.end(), steps.begin(), steps.end());
      node.End = static_cast<int>(out.Steps.size());
      res = {TFastExpr::TOperand::Node, static_cast<int>(out.Nodes.size())};
      out.Nodes.push_back(node);
      real = acc;
      return true;
    }
    default:
      return false;
  }
}

// The host's number for user variable `index` of f: through the cheap
// answer when the host has one and it answers, else as a script value in v
// (reused from one answer to the next).
bool TDCScripter::FastUserVar(const TFastExpr& f, int index, TScriptFastNum& n,
                              std::optional<TScriptValue>& v) {
  const std::string& name = f.Names[static_cast<std::size_t>(index)];
  const int id = f.Ids[static_cast<std::size_t>(index)];
  if (OnGetUserNumber && OnGetUserNumber(name, id, n)) {
    switch (n.Kind) {
      case TFastNum::Int:
        if (n.I >= -2147483648LL && n.I <= 2147483647LL) return true;
        break;  // no script integer: the value the host keeps decides
      case TFastNum::Real:
        return true;
      case TFastNum::Bool:
        n.I = n.I != 0 ? 1 : 0;
        return true;
    }
  }
  if (v)
    v->Clear();
  else
    v.emplace();
  OnGetUserVar(name, id, *v);
  return ToFast(*v, n);
}

TScriptValue TDCScripter::RunFast(const TFastExpr& f) {
  constexpr std::size_t kLocalSlots = 64;
  TFastNum local[kLocalSlots];
  std::unique_ptr<TFastNum[]> more;
  TFastNum* vals = local;
  if (f.Slots.size() > kLocalSlots) {
    more.reset(new TFastNum[f.Slots.size()]);
    vals = more.get();
  }
  std::optional<TScriptValue> v;  // the host's answers as script values, made when needed
  try {
    bool allReal = true;
    for (std::size_t i = 0; i < f.Slots.size(); ++i) {
      const TFastExpr::TSlot& s = f.Slots[i];
      if (s.Global ? !ToFast(state_->Globals[static_cast<std::size_t>(s.Index)], vals[i])
                   : !FastUserVar(f, s.Index, vals[i], v))
        return TScriptValue();
      allReal = allReal && vals[i].Kind == TFastNum::Real;
    }
    if (f.HasReal && allReal) return TScriptValue(RealOperand(f, f.RealRoot, vals));
    TFastNum stack[kFastStack];
    int sp = 0;
    for (const TFastExpr::TInstr& in : f.Code) {
      switch (in.Code) {
        case TFastExpr::Push:
          stack[sp++] = in.Value;
          break;
        case TFastExpr::Slot:
          stack[sp++] = vals[in.Index];
          break;
        case TFastExpr::Negate: {
          TFastNum& a = stack[sp - 1];
          if (a.Kind == TFastNum::Real)
            a.R = -a.R;
          else
            FastInt64(a, -a.I);
          break;
        }
        case TFastExpr::Plus: {
          TFastNum& a = stack[sp - 1];
          if (a.Kind == TFastNum::Bool) a.Kind = TFastNum::Int;
          break;
        }
        case TFastExpr::Binary:
          if (!FastBinary(static_cast<TScriptOp>(in.Op), stack[sp - 2], stack[sp - 1])) return TScriptValue();
          --sp;
          break;
        case TFastExpr::BinaryValue:
          if (!FastBinary(static_cast<TScriptOp>(in.Op), stack[sp - 1], in.Value)) return TScriptValue();
          break;
        case TFastExpr::BinarySlot:
          if (!FastBinary(static_cast<TScriptOp>(in.Op), stack[sp - 1], vals[in.Index])) return TScriptValue();
          break;
      }
    }
    const TFastNum& r = stack[0];
    if (r.Kind == TFastNum::Real) return TScriptValue(r.R);
    if (r.Kind == TFastNum::Bool) return TScriptValue(r.I != 0);
    return TScriptValue(static_cast<int>(r.I));
  } catch (...) {
    return TScriptValue();  // the full evaluation meets it again and reports it
  }
}

// --- helpers ---------------------------------------------------------------

void TDCScripter::CheckStack(const TScriptExpr* at, int line, int col) const {
  if (ScriptStackExhausted(stackLimit_)) {
    if (at) {
      line = at->Line;
      col = at->Column;
    }
    throw EScriptError("Stack overflow: the script nests too deeply", line, col, "EStackOverflow");
  }
}

void TDCScripter::Fail(const std::string& msg, const TScriptExpr& at, const std::string& cls) const {
  throw EScriptError(msg, at.Line, at.Column, cls);
}

int TDCScripter::UserVarId(const TScriptExpr& e) {
  if (!OnGetUserVarID) return -1;
  int id = -1;
  RunHosted(e.Line, e.Column, [&] { OnGetUserVarID(e.Name, id); });
  return id;
}

int TDCScripter::CachedUserVarId(const TScriptExpr& e) {
  if (e.CacheIndex < 0 || e.CacheUserGen != userVarGen_) {
    e.CacheIndex = UserVarId(e);
    // After the answer: an id given for a list the host rebuilt while it
    // was asked is the new list's.
    e.CacheUserGen = userVarGen_;
  }
  return e.CacheIndex;
}

bool TDCScripter::ReadsUserVariable(const TScriptExpr& name) {
  if (name.Kind != TExprKind::Name) return false;
  EnsureCompiled();
  // Resolved against the state an evaluation runs in.
  const std::shared_ptr<TState> saved = std::exchange(run_, state_);
  const bool user = Resolve(name) == rsUserVar;
  run_ = saved;
  return user;
}

TDCScripter::TResolve TDCScripter::Resolve(const TScriptExpr& e) const {
  unsigned regGen = registry_->Generation();
  if (e.CacheEngineGen == run_->Gen && e.CacheRegistryGen == regGen)
    return static_cast<TResolve>(e.CacheKind);
  const TScriptProgram& p = *run_->Program;
  TResolve r = rsUserVar;
  e.CachePtr = nullptr;
  e.CacheIndex = -1;
  if (auto g = p.GlobalIndex.find(e.Key); g != p.GlobalIndex.end()) {
    r = rsGlobal;
    e.CacheIndex = g->second;
  } else if (auto f = p.RoutineMap.find(e.Key); f != p.RoutineMap.end()) {
    r = rsRoutine;
    e.CachePtr = f->second;
  } else if (auto c = registry_->FindConstant(e.Key, scope_)) {
    r = rsConstant;
    e.CachePtr = c;
  } else if (auto v = registry_->FindVariable(e.Key, scope_)) {
    r = rsVariable;
    e.CachePtr = v;
  } else if (auto m = registry_->FindRoutine(e.Key, scope_)) {
    r = rsHostRoutine;
    e.CachePtr = m;
  } else if (auto k = registry_->FindClass(e.Key, scope_)) {
    r = rsClass;
    e.CachePtr = k;
  } else if (e.Key == "EXCEPTION") {
    r = rsException;
  } else if (auto b = FindScriptBuiltin(e.Key); b && ((scope_ & kScopeMacro) || !IsMacroBuiltin(e.Key))) {
    r = rsBuiltin;
    e.CachePtr = b;
  }
  e.CacheKind = r;
  e.CacheEngineGen = run_->Gen;
  e.CacheRegistryGen = regGen;
  return r;
}

std::vector<TScriptValue> TDCScripter::EvalArgs(const std::vector<TScriptExprPtr>& args,
                                                bool flattenArrays) {
  std::vector<TScriptValue> v;
  v.reserve(args.size());
  for (const auto& a : args) {
    if (flattenArrays && a->Kind == TExprKind::ArrayLit) {
      for (const auto& x : a->Args) v.push_back(Eval(*x));
    } else {
      v.push_back(Eval(*a));
    }
  }
  return v;
}

TScriptValue TDCScripter::MakeRoutineRef(const TScriptRoutine* r) {
  return TScriptValue::Routine(std::make_shared<TEngineRoutineRef>(this, alive_, run_, r));
}

TScriptValue TDCScripter::NewException(const std::string& msg, const std::string& cls) {
  auto r = std::make_shared<TScriptRecordOf<TExceptionRec>>(&ExceptionRecordType());
  r->Value.Message = msg;
  r->Value.ClassName = cls;
  return TScriptValue::Record(r);
}

// --- calls -------------------------------------------------------------------

TScriptValue TDCScripter::CallScript(const TScriptRoutine* r, std::vector<TScriptValue>& args,
                                     std::vector<TVarRef>* refs, const TScriptExpr& at) {
  if (args.size() < r->Params.size()) Fail("Not enough actual parameters for '" + r->Name + "'", at);
  if (args.size() > r->Params.size()) Fail("Too many actual parameters for '" + r->Name + "'", at);
  if (!run_->Stopped.empty() && std::find(run_->Stopped.begin(), run_->Stopped.end(), r) != run_->Stopped.end())
    FailStopped(r, at);
  if (callDepth_ == limitAt_ && !limited_) return CallLimited(r, args, refs, at);
  Step();
  if (callDepth_ >= kScriptMaxCallDepth)
    Fail("Stack overflow: routine calls nested too deeply in '" + r->Name + "'", at, "EStackOverflow");
  CheckStack(&at, 0, 0);
  TDepthGuard depth(callDepth_);
  TFrame f;
  f.Routine = r;
  f.Slots.resize(r->SlotCount);
  for (size_t i = 0; i < args.size(); ++i) {
    if (!r->Params[i].IsVar) {
      f.Slots[i] = args[i];
      continue;
    }
    if (f.Refs.empty()) f.Refs.resize(r->Params.size());
    if (refs)
      f.Refs[i] = std::move((*refs)[i]);
    else
      f.Refs[i].Value = &args[i];
  }
  for (const auto& init : r->SlotInit) f.Slots[init.first] = init.second;
  TFrame* saved = frame_;
  frame_ = &f;
  struct TRestore {
    TFrame*& cur;
    TFrame* old;
    ~TRestore() { cur = old; }
  } restore{frame_, saved};
  for (const auto& c : r->ConstInit) f.Slots[c.first] = Eval(*c.second);
  ExecList(r->Body);
  return r->ResultSlot >= 0 ? f.Slots[r->ResultSlot] : TScriptValue();
}

TScriptValue TDCScripter::CallLimited(const TScriptRoutine* r, std::vector<TScriptValue>& args,
                                      std::vector<TVarRef>* refs, const TScriptExpr& at) {
  const std::shared_ptr<TState> st = run_;
  limited_ = r;
  deadline_ = std::chrono::steady_clock::now() + routineLimit_;
  struct TEnd {
    TDCScripter& s;
    ~TEnd() {
      s.limited_ = nullptr;
      s.stopping_ = false;
    }
  } end{*this};
  try {
    return CallScript(r, args, refs, at);
  } catch (...) {
    if (!stopping_) throw;
    stopping_ = false;
    limited_ = nullptr;
    st->Stopped.push_back(r);
    if (OnRoutineStopped) OnRoutineStopped(r->Name);
    throw;
  }
}

void TDCScripter::FailStopped(const TScriptRoutine* r, const TScriptExpr& at) const {
  Fail("The routine '" + r->Name + "' was stopped at the time limit; it runs again when the script changes",
       at, "EScriptTimeout");
}

void TDCScripter::LookAtClock() {
  stepsLeft_ = kStepsPerLook;
  if (!limited_ || std::chrono::steady_clock::now() < deadline_) return;
  // Also raised again at the next look while the stop is on its way out:
  // a finally part or a host that swallows it does not hold the routine.
  stopping_ = true;
  throw EScriptError("The routine '" + limited_->Name + "' ran longer than " +
                         std::to_string(routineLimit_.count()) + " ms and was stopped",
                     0, 0, "EScriptTimeout");
}

TDCScripter::TVarRef TDCScripter::BindVar(const TScriptExpr& arg) {
  TVarRef ref;
  switch (arg.Kind) {
    case TExprKind::Local:
      if (arg.ByRef) return frame_->Refs[arg.Slot];
      ref.Value = &frame_->Slots[arg.Slot];
      return ref;
    case TExprKind::Name:
      ref.Kind = TVarRef::Name;
      ref.Place = &arg;
      switch (Resolve(arg)) {
        case rsGlobal:
          if (run_->Program->Globals[arg.CacheIndex].IsConst) break;
          ref.Kind = TVarRef::Slot;
          ref.Value = &run_->Globals[arg.CacheIndex];
          return ref;
        case rsVariable:
          if (!static_cast<const TScriptVariable*>(arg.CachePtr)->Set)
            Fail("Cannot assign to the read-only variable '" + arg.Name + "'", arg);
          return ref;
        case rsUserVar:
          if (UserVarId(arg) < 0) Fail("Undeclared identifier: '" + arg.Name + "'", arg);
          return ref;
        case rsConstant:
          break;
        default:
          Fail("Variable required", arg);
      }
      Fail("Constant object cannot be passed as var parameter", arg);
    case TExprKind::Member: {
      ref.Kind = TVarRef::Member;
      ref.Place = &arg;
      ref.Receiver = Eval(*arg.Left);
      if (ref.Receiver.Kind() == K::Object) {
        const TScriptClass* cls = ref.Receiver.ObjectHandle()->Class();
        const TScriptProperty* p = cls->FindProperty(arg.Key, scope_);
        if (!p) Fail("Variable required", arg);
        if (!p->Setter) Fail("Cannot assign to the read-only property '" + p->Name + "'", arg);
      } else if (ref.Receiver.Kind() == K::Record) {
        auto r = ref.Receiver.RecordRef();
        const TScriptRecordField* f = r->Type()->FindField(arg.Name);
        if (!f) Fail("Unknown field '" + arg.Name + "' of record " + r->Type()->Name, arg);
        if (!f->Set) Fail("The field '" + arg.Name + "' is read-only", arg);
      } else {
        MemberOf(ref.Receiver, arg, nullptr);  // raises what reading it would
        Fail("Variable required", arg);
      }
      return ref;
    }
    case TExprKind::Index: {
      // An indexed or default property, as an assignment would reach it.
      ref = IndexedPlace(arg);
      if (!ref.Property) Fail("Variable required", arg);
      if (!ref.Property->Setter)
        Fail("Cannot assign to the read-only property '" + ref.Property->Name + "'", *ref.Place);
      return ref;
    }
    default:
      Fail("Variable required", arg);
  }
}

TScriptValue TDCScripter::ReadVar(const TVarRef& ref) {
  switch (ref.Kind) {
    case TVarRef::Slot:
      return *ref.Value;
    case TVarRef::Name:
      return EvalName(*ref.Place);
    case TVarRef::Member:
      return MemberOf(ref.Receiver, *ref.Place, nullptr);
    case TVarRef::Indexed:
      return GetProperty(*ref.Property, ref.Receiver, ref.Index, *ref.Place);
  }
  return TScriptValue();
}

void TDCScripter::WriteVar(const TVarRef& ref, const TScriptValue& v) {
  switch (ref.Kind) {
    case TVarRef::Slot:
      *ref.Value = v;
      return;
    case TVarRef::Name:
      Assign(*ref.Place, v);
      return;
    case TVarRef::Member:
      AssignMember(ref.Receiver, *ref.Place, v);
      return;
    case TVarRef::Indexed:
      SetProperty(*ref.Property, ref.Receiver, ref.Index, v, *ref.Place);
      return;
  }
}

void* TDCScripter::SelfOf(const TScriptValue& receiver, const TScriptClass* owner,
                          const TScriptExpr& at) {
  try {
    return receiver.ObjectHandle()->As(owner);
  } catch (EScriptError& e) {
    if (!e.HasPosition()) e.SetPosition(at.Line, at.Column);
    throw;
  }
}

TScriptValue TDCScripter::CallHost(const TScriptMethod& m, const TScriptValue& receiver,
                                   const std::vector<TScriptExprPtr>* argExprs,
                                   const TScriptExpr& at) {
  std::vector<TScriptValue> raw;
  std::vector<TVarRef> refs;
  if (argExprs) {
    const std::vector<TScriptExprPtr>& a = *argExprs;
    raw.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      if (m.Kind != TCallKind::RawArgs && i < m.Params.size() && m.Params[i].IsVar) {
        refs.resize(a.size());
        refs[i] = BindVar(*a[i]);
        raw.push_back(ReadVar(refs[i]));
      } else {
        raw.push_back(Eval(*a[i]));
      }
    }
  }
  if (m.Kind != TCallKind::RawArgs) {
    if (raw.size() < m.Params.size()) Fail("Not enough actual parameters for '" + m.Name + "'", at);
    if (raw.size() > m.Params.size()) Fail("Too many actual parameters for '" + m.Name + "'", at);
  }
  TScriptCall call;
  call.Registry = registry_;
  switch (m.Kind) {
    case TCallKind::Method:
    case TCallKind::RawArgs:
      if (receiver.Kind() != K::Object) Fail("Method '" + m.Name + "' needs an object", at);
      call.Self = SelfOf(receiver, m.Owner, at);
      call.Class = receiver.ObjectHandle()->Class();
      break;
    case TCallKind::ClassMethod:
    case TCallKind::Constructor:
      if (receiver.Kind() == K::Class) {
        call.Class = receiver.ClassValue();
      } else if (receiver.Kind() == K::Object) {
        SelfOf(receiver, m.Owner, at);  // must still exist
        call.Class = receiver.ObjectHandle()->Class();
      } else {
        call.Class = m.Owner;
      }
      break;
    case TCallKind::Routine:
      break;
  }
  RunHosted(at.Line, at.Column, [&] {
    call.Args.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
      call.Args.push_back(m.Kind == TCallKind::RawArgs ? raw[i] : registry_->Convert(raw[i], m.Params[i].Type));
    if (m.Kind == TCallKind::RawArgs) std::reverse(call.Args.begin(), call.Args.end());
    m.Entry(call);
  });
  for (size_t i = 0; i < refs.size(); ++i)
    if (m.Params[i].IsVar) WriteVar(refs[i], call.Args[i]);
  if (m.ResultType == TScriptType::Void) return TScriptValue();
  return call.Result;
}

TScriptValue TDCScripter::CallBuiltin(const void* builtin,
                                      const std::vector<TScriptExprPtr>* argExprs,
                                      const TScriptExpr& at) {
  const auto* b = static_cast<const TScriptBuiltin*>(builtin);
  std::vector<TScriptValue> args;
  std::vector<TVarRef> refs;
  if (argExprs && b->VarMask) {
    const std::vector<TScriptExprPtr>& a = *argExprs;
    for (size_t i = 0; i < a.size(); ++i) {
      if (i < 32 && (b->VarMask & (1u << i))) {
        refs.resize(a.size());
        refs[i] = BindVar(*a[i]);
        args.push_back(ReadVar(refs[i]));
      } else {
        args.push_back(Eval(*a[i]));
      }
    }
  } else if (argExprs) {
    // Format takes its arguments as an array constructor.
    args = EvalArgs(*argExprs, std::string_view(b->Name) == "FORMAT");
  }
  int n = static_cast<int>(args.size());
  if (n < b->MinArgs) Fail("Not enough actual parameters", at);
  if (n > b->MaxArgs) Fail("Too many actual parameters", at);
  TScriptValue r = RunHosted(at.Line, at.Column, [&] { return b->Call(args); });
  for (size_t i = 0; i < refs.size() && i < 32; ++i)
    if (b->VarMask & (1u << i)) WriteVar(refs[i], args[i]);
  return r;
}

TScriptValue TDCScripter::GetProperty(const TScriptProperty& p, const TScriptValue& receiver,
                                      std::vector<TScriptValue> index, const TScriptExpr& at) {
  if (static_cast<int>(index.size()) != p.IndexCount)
    Fail(index.empty() ? "Index expected for property '" + p.Name + "'"
                       : "Property '" + p.Name + "' takes no index",
         at);
  TScriptCall call;
  call.Registry = registry_;
  call.Self = SelfOf(receiver, p.Owner, at);
  call.Class = receiver.ObjectHandle()->Class();
  call.Args = std::move(index);
  RunHosted(at.Line, at.Column, [&] { p.Getter(call); });
  return call.Result;
}

void TDCScripter::SetProperty(const TScriptProperty& p, const TScriptValue& receiver,
                              std::vector<TScriptValue> index, const TScriptValue& v,
                              const TScriptExpr& at) {
  if (!p.Setter) Fail("Cannot assign to the read-only property '" + p.Name + "'", at);
  if (static_cast<int>(index.size()) != p.IndexCount)
    Fail(index.empty() ? "Index expected for property '" + p.Name + "'"
                       : "Property '" + p.Name + "' takes no index",
         at);
  TScriptCall call;
  call.Registry = registry_;
  call.Self = SelfOf(receiver, p.Owner, at);
  call.Class = receiver.ObjectHandle()->Class();
  call.Args.reserve(index.size() + 1);
  call.Args.push_back(v);
  for (auto& i : index) call.Args.push_back(std::move(i));
  RunHosted(at.Line, at.Column, [&] { p.Setter(call); });
}

// --- expressions -------------------------------------------------------------

TScriptValue TDCScripter::Eval(const TScriptExpr& e) {
  switch (e.Kind) {
    case TExprKind::Literal:
      return e.Value;
    case TExprKind::Local:
      if (e.ByRef) return ReadVar(frame_->Refs[e.Slot]);
      return frame_->Slots[e.Slot];
    default:
      break;
  }
  // Every other kind may go deeper; a tree that would run the thread out of
  // stack ends in a script error, whatever the reader let through.
  CheckStack(&e, 0, 0);
  switch (e.Kind) {
    case TExprKind::Literal:
    case TExprKind::Local:
      break;
    case TExprKind::Name:
      return EvalName(e);
    case TExprKind::Unary: {
      TScriptValue v = Eval(*e.Left);
      try {
        if (e.Op == '-') return ScriptNegate(v);
        if (e.Op == 'n') return ScriptNot(v);
        if (v.IsNumber() || v.IsNull()) return v;
        return ScriptNegate(ScriptNegate(v));
      } catch (EScriptError& x) {
        if (!x.HasPosition()) x.SetPosition(e.Line, e.Column);
        throw;
      }
    }
    case TExprKind::Chain: {
      // Left to right, each operator applied to the result so far; the last
      // one's result is returned as it is made.
      TScriptValue acc = Eval(*e.Args[0]);
      const std::size_t last = e.Ops.size() - 1;
      for (std::size_t i = 0;; ++i) {
        const TScriptChainOp& o = e.Ops[i];
        auto op = static_cast<TScriptOp>(o.Op);
        if (acc.Kind() == K::Boolean &&
            ((op == TScriptOp::And && !acc.AsBoolean()) || (op == TScriptOp::Or && acc.AsBoolean()))) {
          // The right side runs only when it decides the result.
          if (i == last) return acc;
          continue;
        }
        TScriptValue b = Eval(*e.Args[i + 1]);
        try {
          if (i == last) return ScriptBinaryOp(op, acc, b);
          acc = ScriptBinaryOp(op, acc, b);
        } catch (EScriptError& x) {
          if (!x.HasPosition()) x.SetPosition(o.Line, o.Column);
          throw;
        }
      }
    }
    case TExprKind::Call:
      return EvalCall(e);
    case TExprKind::Member:
      return EvalMember(e, nullptr);
    case TExprKind::Index:
      return EvalIndex(e);
    case TExprKind::ArrayLit:
      Fail("An array constructor is allowed only as an argument of Format", e);
    case TExprKind::AddrOf:
      if (Resolve(e) != rsRoutine) Fail("'" + e.Name + "' is no routine of the script", e);
      return MakeRoutineRef(static_cast<const TScriptRoutine*>(e.CachePtr));
  }
  return TScriptValue();
}

TScriptValue TDCScripter::EvalName(const TScriptExpr& e) {
  switch (Resolve(e)) {
    case rsGlobal:
      return run_->Globals[e.CacheIndex];
    case rsRoutine: {
      std::vector<TScriptValue> none;
      return CallScript(static_cast<const TScriptRoutine*>(e.CachePtr), none, nullptr, e);
    }
    case rsConstant:
      return static_cast<const TScriptConstant*>(e.CachePtr)->Value;
    case rsVariable: {
      const auto* v = static_cast<const TScriptVariable*>(e.CachePtr);
      if (!v->Get) Fail("The variable '" + e.Name + "' cannot be read", e);
      return RunHosted(e.Line, e.Column, [&] { return v->Get(); });
    }
    case rsHostRoutine:
      return CallHost(*static_cast<const TScriptMethod*>(e.CachePtr), TScriptValue(), nullptr, e);
    case rsClass:
      return TScriptValue::ClassRef(static_cast<const TScriptClass*>(e.CachePtr));
    case rsException:
      return TScriptValue::ClassRef(&ExceptionClass());
    case rsBuiltin:
      return CallBuiltin(e.CachePtr, nullptr, e);
    default: {
      const int id = CachedUserVarId(e);
      if (id < 0) Fail("Undeclared identifier: '" + e.Name + "'", e);
      TScriptValue v;
      RunHosted(e.Line, e.Column, [&] {
        if (OnGetUserVar) OnGetUserVar(e.Name, id, v);
      });
      return v;
    }
  }
}

TScriptValue TDCScripter::EvalCall(const TScriptExpr& e) {
  const TScriptExpr& callee = *e.Left;
  if (callee.Kind == TExprKind::Member) return EvalMember(callee, &e.Args);
  switch (Resolve(callee)) {
    case rsRoutine: {
      const auto* r = static_cast<const TScriptRoutine*>(callee.CachePtr);
      // Arguments of var parameters are bound, not read: the routine reads
      // and writes the caller's variable itself.
      std::vector<TScriptValue> args(e.Args.size());
      std::vector<TVarRef> refs;
      for (size_t i = 0; i < e.Args.size(); ++i) {
        if (i < r->Params.size() && r->Params[i].IsVar) {
          refs.resize(e.Args.size());
          refs[i] = BindVar(*e.Args[i]);
        } else {
          args[i] = Eval(*e.Args[i]);
        }
      }
      return CallScript(r, args, refs.empty() ? nullptr : &refs, e);
    }
    case rsHostRoutine:
      return CallHost(*static_cast<const TScriptMethod*>(callee.CachePtr), TScriptValue(), &e.Args, e);
    case rsBuiltin:
      return CallBuiltin(callee.CachePtr, &e.Args, e);
    case rsClass:
    case rsException:
      // A type cast: the object itself.
      if (e.Args.size() != 1) Fail("A type cast takes one argument", e);
      return Eval(*e.Args[0]);
    case rsUserVar:
      Fail("Undeclared identifier: '" + callee.Name + "'", callee);
    default:
      Fail("'" + callee.Name + "' is no routine", callee);
  }
}

TScriptValue TDCScripter::EvalMember(const TScriptExpr& e, const std::vector<TScriptExprPtr>* args) {
  TScriptValue recv = Eval(*e.Left);
  return MemberOf(recv, e, args);
}

TScriptValue TDCScripter::MemberOf(const TScriptValue& recv, const TScriptExpr& e,
                                   const std::vector<TScriptExprPtr>* args) {
  switch (recv.Kind()) {
    case K::Object: {
      const TScriptClass* cls = recv.ObjectHandle()->Class();
      if (const TScriptMethod* m = cls->FindMethod(e.Key, scope_)) return CallHost(*m, recv, args, e);
      if (const TScriptProperty* p = cls->FindProperty(e.Key, scope_)) {
        std::vector<TScriptValue> index;
        if (args) index = EvalArgs(*args);
        return GetProperty(*p, recv, std::move(index), e);
      }
      if (e.Key == "CLASSNAME" && (!args || args->empty())) {
        SelfOf(recv, cls, e);
        return TScriptValue(cls->Name);
      }
      if (e.Key == "FREE" && (!args || args->empty())) {
        try {
          ScriptFreeObject(recv);
        } catch (EScriptError& x) {
          if (!x.HasPosition()) x.SetPosition(e.Line, e.Column);
          throw;
        } catch (const std::exception& x) {
          throw FromHost(x, e.Line, e.Column);
        }
        return TScriptValue();
      }
      Fail("Unknown method or property '" + e.Name + "' of class " + cls->Name, e);
    }
    case K::Class: {
      const TScriptClass* cls = recv.ClassValue();
      if (cls == &ExceptionClass()) {
        if (e.Key != "CREATE") Fail("Unknown method '" + e.Name + "' of class Exception", e);
        std::vector<TScriptValue> a;
        if (args) a = EvalArgs(*args);
        if (a.size() != 1) Fail("Exception.Create takes one argument", e);
        return NewException(ScriptVarToStr(a[0]), "Exception");
      }
      if (const TScriptMethod* m = cls->FindMethod(e.Key, scope_)) {
        if (m->Kind == TCallKind::Method || m->Kind == TCallKind::RawArgs)
          Fail("Method '" + e.Name + "' needs an object of class " + cls->Name, e);
        return CallHost(*m, recv, args, e);
      }
      if (e.Key == "CLASSNAME" && (!args || args->empty())) return TScriptValue(cls->Name);
      Fail("Unknown class method '" + e.Name + "' of class " + cls->Name, e);
    }
    case K::Record: {
      auto r = recv.RecordRef();
      if (const TScriptRecordField* f = r->Type()->FindField(e.Name)) {
        if (args && !args->empty()) Fail("Field '" + e.Name + "' takes no arguments", e);
        try {
          return f->Get(r->Data());
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception& x) {
          throw FromHost(x, e.Line, e.Column);
        }
      }
      if (e.Key == "CLASSNAME" && (!args || args->empty())) return TScriptValue(r->Type()->Name);
      Fail("Unknown field '" + e.Name + "' of record " + r->Type()->Name, e);
    }
    case K::Null:
    case K::Empty:
      Fail("Access to '" + e.Name + "' of a nil object", e, "EAccessViolation");
    default:
      Fail("Object required for '" + e.Name + "'", e);
  }
}

TDCScripter::TVarRef TDCScripter::IndexedPlace(const TScriptExpr& e) {
  TVarRef ref;
  ref.Kind = TVarRef::Indexed;
  const TScriptExpr& l = *e.Left;
  if (l.Kind == TExprKind::Member) {
    TScriptValue recv = Eval(*l.Left);
    if (recv.Kind() == K::Object) {
      const TScriptProperty* p = recv.ObjectHandle()->Class()->FindProperty(l.Key, scope_);
      if (p && p->IndexCount > 0) {
        ref.Property = p;
        ref.Receiver = std::move(recv);
        ref.Place = &l;
        ref.Index = EvalArgs(e.Args);
        return ref;
      }
    }
    ref.Receiver = MemberOf(recv, l, nullptr);
  } else {
    ref.Receiver = Eval(l);
  }
  if (ref.Receiver.Kind() == K::Object) {
    ref.Property = ref.Receiver.ObjectHandle()->Class()->DefaultProperty(scope_);
    if (!ref.Property)
      Fail("Class " + ref.Receiver.ObjectHandle()->Class()->Name + " has no default property", e);
    ref.Place = &e;
    ref.Index = EvalArgs(e.Args);
  }
  return ref;
}

TScriptValue TDCScripter::EvalIndex(const TScriptExpr& e) {
  const TVarRef ref = IndexedPlace(e);
  if (ref.Property) return ReadVar(ref);
  const TScriptValue& base = ref.Receiver;
  if (base.Kind() == K::String) {
    if (e.Args.size() != 1) Fail("A string takes one index", e);
    Int64 i = Eval(*e.Args[0]).AsInt64();
    const std::string& s = base.StringRef();
    if (i < 1 || i > static_cast<Int64>(s.size())) Fail("String index out of range", e, "ERangeError");
    return TScriptValue(std::string(1, s[static_cast<size_t>(i - 1)]));
  }
  Fail("Array type or object with a default property required", e);
}

void TDCScripter::AssignMember(const TScriptValue& recv, const TScriptExpr& target,
                               const TScriptValue& v) {
  switch (recv.Kind()) {
    case K::Object: {
      const TScriptClass* cls = recv.ObjectHandle()->Class();
      const TScriptProperty* p = cls->FindProperty(target.Key, scope_);
      if (!p) Fail("Unknown property '" + target.Name + "' of class " + cls->Name, target);
      SetProperty(*p, recv, {}, v, target);
      return;
    }
    case K::Record: {
      auto r = recv.RecordRef();
      const TScriptRecordField* f = r->Type()->FindField(target.Name);
      if (!f) Fail("Unknown field '" + target.Name + "' of record " + r->Type()->Name, target);
      if (!f->Set) Fail("The field '" + target.Name + "' is read-only", target);
      try {
        f->Set(r->Data(), v);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& x) {
        throw FromHost(x, target.Line, target.Column);
      }
      return;
    }
    case K::Null:
    case K::Empty:
      Fail("Access to '" + target.Name + "' of a nil object", target, "EAccessViolation");
    default:
      Fail("Object required for '" + target.Name + "'", target);
  }
}

void TDCScripter::Assign(const TScriptExpr& target, const TScriptValue& v) {
  switch (target.Kind) {
    case TExprKind::Local:
      if (target.ByRef)
        WriteVar(frame_->Refs[target.Slot], v);
      else
        frame_->Slots[target.Slot] = v;
      return;
    case TExprKind::Name:
      switch (Resolve(target)) {
        case rsGlobal: {
          const auto& decl = run_->Program->Globals[target.CacheIndex];
          if (decl.IsConst) Fail("Cannot assign to the constant '" + target.Name + "'", target);
          run_->Globals[target.CacheIndex] = v;
          return;
        }
        case rsVariable: {
          const auto* var = static_cast<const TScriptVariable*>(target.CachePtr);
          if (!var->Set) Fail("Cannot assign to the read-only variable '" + target.Name + "'", target);
          try {
            var->Set(v);
          } catch (const std::bad_alloc&) {
            throw;
          } catch (const std::exception& x) {
            throw FromHost(x, target.Line, target.Column);
          }
          return;
        }
        case rsUserVar: {
          int id = UserVarId(target);
          if (id < 0) Fail("Undeclared identifier: '" + target.Name + "'", target);
          try {
            if (OnSetUserVar) OnSetUserVar(target.Name, id, v);
          } catch (const std::bad_alloc&) {
            throw;
          } catch (const std::exception& x) {
            throw FromHost(x, target.Line, target.Column);
          }
          return;
        }
        default:
          Fail("Left side cannot be assigned to", target);
      }
    case TExprKind::Member: {
      TScriptValue recv = Eval(*target.Left);
      AssignMember(recv, target, v);
      return;
    }
    case TExprKind::Index: {
      const TVarRef ref = IndexedPlace(target);
      if (!ref.Property) Fail("Left side cannot be assigned to", target);
      WriteVar(ref, v);
      return;
    }
    default:
      Fail("Variable required", target);
  }
}

// --- statements --------------------------------------------------------------

TDCScripter::TFlow TDCScripter::ExecList(const std::vector<TScriptStmtPtr>& list) {
  for (const auto& s : list) {
    TFlow f = Exec(*s);
    if (f != TFlow::Normal) return f;
  }
  return TFlow::Normal;
}

TDCScripter::TFlow TDCScripter::Exec(const TScriptStmt& s) {
  CheckStack(nullptr, s.Line, s.Column);
  try {
    switch (s.Kind) {
      case TStmtKind::Empty:
        return TFlow::Normal;
      case TStmtKind::Block:
        return ExecList(s.Body);
      case TStmtKind::Assign: {
        const TScriptExpr& t = *s.Target;
        const TScriptExpr& val = *s.Value;
        if (t.Kind == TExprKind::Member && val.Kind == TExprKind::Name && Resolve(val) == rsRoutine) {
          // A script routine named on the right of an event property is the
          // handler, not a call.
          TScriptValue recv = Eval(*t.Left);
          if (recv.Kind() == K::Object) {
            const TScriptProperty* p = recv.ObjectHandle()->Class()->FindProperty(t.Key, scope_);
            if (p && p->Type == TScriptType::Event) {
              SetProperty(*p, recv, {}, MakeRoutineRef(static_cast<const TScriptRoutine*>(val.CachePtr)), t);
              return TFlow::Normal;
            }
          }
          AssignMember(recv, t, Eval(val));
          return TFlow::Normal;
        }
        Assign(t, Eval(val));
        return TFlow::Normal;
      }
      case TStmtKind::Call:
        Eval(*s.Value);
        return TFlow::Normal;
      case TStmtKind::If:
        if (Eval(*s.Value).AsBoolean()) return s.Then ? Exec(*s.Then) : TFlow::Normal;
        return s.Else ? Exec(*s.Else) : TFlow::Normal;
      case TStmtKind::While:
        while (Eval(*s.Value).AsBoolean()) {
          Step();
          TFlow f = Exec(*s.Then);
          if (f == TFlow::Break) break;
          if (f == TFlow::Exit) return f;
        }
        return TFlow::Normal;
      case TStmtKind::Repeat:
        for (;;) {
          Step();
          TFlow f = ExecList(s.Body);
          if (f == TFlow::Break) break;
          if (f == TFlow::Exit) return f;
          if (Eval(*s.Value).AsBoolean()) break;
        }
        return TFlow::Normal;
      case TStmtKind::For:
        return ExecFor(s);
      case TStmtKind::Case:
        return ExecCase(s);
      case TStmtKind::Exit:
        if (s.Value) frame_->Slots[frame_->Routine->ResultSlot] = Eval(*s.Value);
        return TFlow::Exit;
      case TStmtKind::Break:
        return TFlow::Break;
      case TStmtKind::Continue:
        return TFlow::Continue;
      case TStmtKind::TryExcept:
        return ExecTryExcept(s);
      case TStmtKind::TryFinally:
        return ExecTryFinally(s);
      case TStmtKind::Raise:
        ExecRaise(s);
    }
  } catch (EScriptError& e) {
    if (!e.HasPosition()) e.SetPosition(s.Line, s.Column);
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw FromHost(e, s.Line, s.Column);
  }
  return TFlow::Normal;
}

TDCScripter::TFlow TDCScripter::ExecFor(const TScriptStmt& s) {
  Int64 from = Eval(*s.Value).AsInt64();
  Int64 to = Eval(*s.Value2).AsInt64();
  Int64 step = s.Downto ? -1 : 1;
  if (s.Downto ? from < to : from > to) return TFlow::Normal;
  for (Int64 i = from;; i += step) {
    Step();
    Assign(*s.Target, IntValue(i));
    TFlow f = s.Then ? Exec(*s.Then) : TFlow::Normal;
    if (f == TFlow::Break) break;
    if (f == TFlow::Exit) return f;
    if (i == to) break;
  }
  return TFlow::Normal;
}

TDCScripter::TFlow TDCScripter::ExecCase(const TScriptStmt& s) {
  TScriptValue v = Eval(*s.Value);
  for (const auto& b : s.Branches) {
    for (const auto& l : b.Labels) {
      TScriptValue lo = Eval(*l.Low);
      bool hit;
      if (l.High) {
        TScriptValue hi = Eval(*l.High);
        hit = ScriptBinaryOp(TScriptOp::Ge, v, lo).AsBoolean() &&
              ScriptBinaryOp(TScriptOp::Le, v, hi).AsBoolean();
      } else {
        hit = ScriptEquals(v, lo);
      }
      if (hit) return b.Body ? Exec(*b.Body) : TFlow::Normal;
    }
  }
  return ExecList(s.Handler);
}

TDCScripter::TFlow TDCScripter::ExecTryExcept(const TScriptStmt& s) {
  EScriptError err("");
  TFrame* frame = frame_;
  try {
    return ExecList(s.Body);
  } catch (const EScriptError& e) {
    // A routine stopped at the time limit is not held by its handlers.
    if (stopping_) throw;
    err = e;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (stopping_) throw;
    err = FromHost(e, s.Line, s.Column);
  }
  frame_ = frame;
  handling_.push_back(err);
  struct TPop {
    std::vector<EScriptError>& v;
    ~TPop() { v.pop_back(); }
  } pop{handling_};
  if (s.OnHandlers.empty()) return ExecList(s.Handler);
  for (const auto& h : s.OnHandlers) {
    if (SameText(h.ClassName, "Exception") || SameText(h.ClassName, err.ExceptClassName())) {
      if (h.Slot >= 0) frame_->Slots[h.Slot] = NewException(err.what(), err.ExceptClassName());
      return h.Body ? Exec(*h.Body) : TFlow::Normal;
    }
  }
  if (s.HasCaseElse) return ExecList(s.Handler);
  throw err;
}

TDCScripter::TFlow TDCScripter::ExecTryFinally(const TScriptStmt& s) {
  TFlow f;
  TFrame* frame = frame_;
  try {
    f = ExecList(s.Body);
  } catch (...) {
    frame_ = frame;
    ExecList(s.Handler);
    throw;
  }
  TFlow g = ExecList(s.Handler);
  return g != TFlow::Normal ? g : f;
}

void TDCScripter::ExecRaise(const TScriptStmt& s) {
  if (!s.Value) {
    if (handling_.empty()) throw EScriptError("Re-raising an exception is only allowed in an except part", s.Line, s.Column);
    throw handling_.back();
  }
  TScriptValue v = Eval(*s.Value);
  if (v.Kind() == K::Record && v.RecordRef()->Type() == &ExceptionRecordType()) {
    const auto* rec = static_cast<const TExceptionRec*>(v.RecordRef()->Data());
    throw EScriptError(rec->Message, s.Line, s.Column, rec->ClassName.empty() ? "Exception" : rec->ClassName);
  }
  if (v.Kind() == K::String) throw EScriptError(v.StringRef(), s.Line, s.Column, "Exception");
  throw EScriptError("Exception object expected after raise", s.Line, s.Column);
}

}  // namespace kl
