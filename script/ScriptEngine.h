// The script engine: compiles a script in the script language
// ("DelphiScript", a Pascal subset), runs it, calls its routines and
// evaluates expression texts in its context. Host names come from the
// registry; unknown names go to the user-variable events.
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include "script/ScriptExprHint.h"
#include "script/ScriptParser.h"
#include "script/ScriptRegistry.h"
#include "script/ScriptValue.h"

namespace kl {

// Deepest nesting of script routine calls; deeper recursion is an error.
constexpr int kScriptMaxCallDepth = 256;

// A number as compiled expressions carry it. A Boolean counts 1 or 0 in
// arithmetic and comparisons, as the full evaluation converts it. Left
// uninitialised by default: an evaluation stack is written before it is
// read.
struct TScriptFastNum {
  enum TKind : unsigned char { Int, Real, Bool } Kind;
  Int64 I;
  Extended R;
};

class TDCScripter {
public:
  // Error event: message, line, column (1-based, 0 when unknown) and the
  // Handled flag (true on entry); a handled error is not raised further.
  using TErrorEvent = std::function<void(const std::string& msg, int line, int column, bool& handled)>;
  // A name that is nothing else: id := the host's id of the variable, -1
  // when the name is unknown to the host. The engine keeps the id and hands
  // it back with the name to the other user-variable events until the host
  // calls UserVarsChanged; a host whose list can change without that call
  // answers those events by the name.
  using TGetUserVarIDEvent = std::function<void(const std::string& name, int& id)>;
  using TGetUserVarEvent = std::function<void(const std::string& name, int id, TScriptValue& value)>;
  using TSetUserVarEvent =
      std::function<void(const std::string& name, int id, const TScriptValue& value)>;
  // The cheap answer for a user variable that holds a number now: value :=
  // the number (Int within 32 bits, Real or Bool 1/0), result true; false
  // when it holds none, and the engine asks OnGetUserVar instead.
  using TGetUserNumberEvent = std::function<bool(const std::string& name, int id, TScriptFastNum& value)>;

  explicit TDCScripter(TScriptRegistry* registry = &ScriptRegistry());
  ~TDCScripter();
  TDCScripter(const TDCScripter&) = delete;
  TDCScripter& operator=(const TDCScripter&) = delete;

  // Lines of the script; assigning drops the compiled state.
  const std::vector<std::string>& Script() const { return script_; }
  void SetScript(const std::vector<std::string>& lines);
  // Any list of lines with Count() and operator[] (a TStringList).
  template <class Lines>
  void SetScriptLines(const Lines& lines) {
    std::vector<std::string> v;
    for (int i = 0; i < lines.Count(); ++i) v.push_back(lines[i]);
    SetScript(v);
  }
  void SetScriptText(const std::string& text);

  // A script file, read instead of Script when set.
  const std::string& ScriptFile() const { return scriptFile_; }
  void SetScriptFile(const std::string& fileName);
  // "DelphiScript"; empty: chosen by the script file's extension.
  const std::string& Language() const { return language_; }
  void SetLanguage(const std::string& language);
  bool ModalRun() const { return modalRun_; }
  void SetModalRun(bool v) { modalRun_ = v; }
  const std::string& Module() const { return module_; }
  void SetModule(const std::string& m) { module_ = m; }
  // Which registered names the engine sees (kScopeExpression, kScopeMacro).
  unsigned ScopeMask() const { return scope_; }
  void SetScopeMask(unsigned mask);
  TScriptRegistry& Registry() const { return *registry_; }

  // Drops the compiled script and its variables.
  void Reset();
  // The host's list of user variables was rebuilt (emptied, reordered,
  // shortened): every id it gave is asked again at its next use. Cheap, and
  // safe from within the host's own answers.
  void UserVarsChanged();
  // Keeps at least Count parsed expression texts before dropping them all
  // (4096 at least): a host that evaluates more distinct texts over and
  // over, a panel with thousands of parameter lines, would otherwise parse
  // every one again at each pass.
  void KeepExpressions(std::size_t Count) { keepExpressions_ = std::max(Count, keepExpressions_); }
  bool Compiled() const { return state_ && state_->Program != nullptr; }
  // Compiles the script; false when an error was handled by OnError.
  bool Compile();
  // Compiles when needed and runs the main block.
  bool Run();
  // Calls a routine of the script without arguments; its result (empty for
  // procedures and handled errors).
  TScriptValue CallNoParamsMethod(const std::string& name);
  // Calls a routine of the script with arguments (var arguments are
  // written back).
  TScriptValue CallRoutine(const std::string& name, std::vector<TScriptValue>& args);
  // Evaluates an expression text in the context of the compiled script.
  // Empty when an error was handled by OnError.
  // A hint, kept by the host from one evaluation of the text to the next,
  // spares the search for it.
  TScriptValue Evaluate(const std::string& expression, TScriptExprHint* hint = nullptr);
  // The syntax tree of an expression text, from the trees the evaluation
  // keeps (parsed and kept when new); raises the parser's error.
  std::shared_ptr<const TScriptExpr> Parse(const std::string& expression);
  // Longest time a script routine that an expression evaluation calls may
  // run, with everything it calls; zero (the default) is no limit. A routine
  // over it is stopped wherever it is (its try-except parts do not hold the
  // stop, its finally parts run): the evaluation fails with an error of
  // class EScriptTimeout, OnRoutineStopped names the routine, and from then
  // on every call of it fails at once until the script is compiled again.
  // Other runs (Run, CallRoutine, event handlers) have no limit of their own.
  std::chrono::milliseconds RoutineTimeLimit() const { return routineLimit_; }
  void SetRoutineTimeLimit(std::chrono::milliseconds limit) { routineLimit_ = limit; }
  // Whether a name of a parsed expression is read as a user variable: the
  // script, the registered classes and the built-ins have nothing of that
  // name.
  bool ReadsUserVariable(const TScriptExpr& name);

  TErrorEvent OnError;
  TGetUserVarIDEvent OnGetUserVarID;
  TGetUserVarEvent OnGetUserVar;
  TSetUserVarEvent OnSetUserVar;
  // Optional; asked first by compiled expressions, which then need no
  // TScriptValue per variable. It must answer as OnGetUserVar does.
  TGetUserNumberEvent OnGetUserNumber;
  // A routine an expression called was stopped at the time limit; told once
  // per stop, before the evaluation's error.
  std::function<void(const std::string& routine)> OnRoutineStopped;

private:
  // Where a var parameter lives: a value slot (a global, a local, a
  // caller's argument), or a place reached through the host each time.
  struct TVarRef {
    enum TKind { Slot, Name, Member, Indexed } Kind = Slot;
    TScriptValue* Value = nullptr;     // Slot
    const TScriptExpr* Place = nullptr;  // the argument as written (Name, Member, Indexed)
    TScriptValue Receiver;               // Member, Indexed: the object or record
    const TScriptProperty* Property = nullptr;  // Indexed
    std::vector<TScriptValue> Index;           // Indexed
  };
  struct TFrame {
    const TScriptRoutine* Routine = nullptr;
    std::vector<TScriptValue> Slots;
    std::vector<TVarRef> Refs;  // by parameter; only var parameters are bound
  };
  enum class TFlow { Normal, Exit, Break, Continue };
  enum TResolve {
    rsNone = 0,
    rsGlobal,
    rsRoutine,
    rsConstant,
    rsVariable,
    rsHostRoutine,
    rsClass,
    rsBuiltin,
    rsException,
    rsUserVar
  };

  void EnsureCompiled();
  std::string LoadSource(std::string& languageOut) const;
  void CompileNow();
  bool Report(const EScriptError& e);
  template <class F>
  bool Guarded(F&& f);

  // Statements.
  TFlow ExecList(const std::vector<TScriptStmtPtr>& list);
  TFlow Exec(const TScriptStmt& s);
  TFlow ExecFor(const TScriptStmt& s);
  TFlow ExecCase(const TScriptStmt& s);
  TFlow ExecTryExcept(const TScriptStmt& s);
  TFlow ExecTryFinally(const TScriptStmt& s);
  [[noreturn]] void ExecRaise(const TScriptStmt& s);

  // Expressions.
  TScriptValue Eval(const TScriptExpr& e);
  TScriptValue EvalName(const TScriptExpr& e);
  TScriptValue EvalCall(const TScriptExpr& e);
  TScriptValue EvalMember(const TScriptExpr& e, const std::vector<TScriptExprPtr>* args);
  TScriptValue MemberOf(const TScriptValue& recv, const TScriptExpr& e,
                        const std::vector<TScriptExprPtr>* args);
  void AssignMember(const TScriptValue& recv, const TScriptExpr& target, const TScriptValue& v);
  TScriptValue EvalIndex(const TScriptExpr& e);
  void Assign(const TScriptExpr& target, const TScriptValue& v);
  TResolve Resolve(const TScriptExpr& e) const;
  std::vector<TScriptValue> EvalArgs(const std::vector<TScriptExprPtr>& args, bool flattenArrays = false);

  // Binds an argument to a var parameter; what is no variable is refused here.
  TVarRef BindVar(const TScriptExpr& arg);
  // The indexed or default property an index expression reaches, its
  // receiver and index evaluated; without a property (the base is no
  // object) Receiver holds the base.
  TVarRef IndexedPlace(const TScriptExpr& e);
  TScriptValue ReadVar(const TVarRef& ref);
  void WriteVar(const TVarRef& ref, const TScriptValue& v);
  // Calls a routine of the script; its var parameters are bound to `refs`
  // (one per argument) or, without them, to the elements of args.
  TScriptValue CallScript(const TScriptRoutine* r, std::vector<TScriptValue>& args,
                          std::vector<TVarRef>* refs, const TScriptExpr& at);
  // CallScript of the routine an evaluation calls, under the time limit.
  TScriptValue CallLimited(const TScriptRoutine* r, std::vector<TScriptValue>& args,
                           std::vector<TVarRef>* refs, const TScriptExpr& at);
  [[noreturn]] void FailStopped(const TScriptRoutine* r, const TScriptExpr& at) const;
  // One step of a loop or a call: every kStepsPerLook steps the clock is
  // read, and a routine past its time is stopped.
  static constexpr unsigned kStepsPerLook = 256;
  void Step() {
    if (--stepsLeft_ == 0) LookAtClock();
  }
  void LookAtClock();
  TScriptValue CallHost(const TScriptMethod& m, const TScriptValue& receiver,
                        const std::vector<TScriptExprPtr>* argExprs, const TScriptExpr& at);
  TScriptValue CallBuiltin(const void* builtin, const std::vector<TScriptExprPtr>* argExprs,
                           const TScriptExpr& at);
  TScriptValue GetProperty(const TScriptProperty& p, const TScriptValue& receiver,
                           std::vector<TScriptValue> index, const TScriptExpr& at);
  void SetProperty(const TScriptProperty& p, const TScriptValue& receiver,
                   std::vector<TScriptValue> index, const TScriptValue& v, const TScriptExpr& at);
  void* SelfOf(const TScriptValue& receiver, const TScriptClass* owner, const TScriptExpr& at);
  TScriptValue MakeRoutineRef(const TScriptRoutine* r);
  TScriptValue NewException(const std::string& msg, const std::string& cls);
  int UserVarId(const TScriptExpr& e);
  // The host's id of the user variable e names, kept in e until the engine,
  // the registry or the host's list changes.
  int CachedUserVarId(const TScriptExpr& e);
  [[noreturn]] void Fail(const std::string& msg, const TScriptExpr& at,
                         const std::string& cls = "EScriptError") const;

  TScriptRegistry* registry_;
  std::vector<std::string> script_;
  std::string scriptFile_;
  std::string language_ = "DelphiScript";
  std::string module_;
  bool modalRun_ = false;
  unsigned scope_ = kScopeAll;

  // A compiled script with its global variables. Running code keeps the
  // state it started with even when the engine is reset meanwhile.
  struct TState {
    std::shared_ptr<TScriptProgram> Program;
    std::vector<TScriptValue> Globals;
    unsigned Gen = 0;
    // Routines stopped at the time limit: they fail at once from then on.
    std::vector<const TScriptRoutine*> Stopped;
  };
  friend class TEngineRoutineRef;
  TScriptValue InvokeIn(std::shared_ptr<TState> st, const TScriptRoutine* r,
                        std::vector<TScriptValue>& args);

  std::shared_ptr<TState> state_;
  std::shared_ptr<TState> run_;  // the state the running code belongs to

  // A cached expression text: its syntax tree and, when it is plain
  // arithmetic on numbers and variables, its compiled form for the state,
  // registry and user-variable generations it was compiled in (null when it
  // is none).
  struct TFastExpr;
  struct TFastOperand;
  struct TCachedExpr {
    std::shared_ptr<const TScriptExpr> Tree;
    std::shared_ptr<const TFastExpr> Fast;
    unsigned FastGen = 0;
    unsigned FastRegistryGen = 0;
    unsigned FastUserGen = 0;
  };
  // Whether the compiled form of c was made in the state generation gen and
  // the current registry and user-variable generations.
  bool FastIsCurrent(const TCachedExpr& c, unsigned gen) const;
  std::unordered_map<std::string, TCachedExpr> expressions_;
  std::shared_ptr<const TFastExpr> CompileFast(const TScriptExpr& e);
  bool CompileFastNode(const TScriptExpr& e, TFastExpr& out, int depth);
  // Runs a compiled expression; empty when a value or an operation needs
  // the full evaluation (which then also reports any error).
  TScriptValue RunFast(const TFastExpr& f);
  // The compiled expression of the text, when there is one for the current
  // state, run; empty otherwise.
  TScriptValue EvaluateCompiled(const std::string& expression, TScriptExprHint* hint);
  bool FastUserVar(const TFastExpr& f, int index, TScriptFastNum& n, std::optional<TScriptValue>& v);
  // The tree of real operations a compiled expression may also have.
  bool CompileRealNode(const TScriptExpr& e, TFastExpr& out, int depth, int& slot, TFastOperand& res,
                       bool& real);
  static Extended RealNode(const TFastExpr& f, int index, const TScriptFastNum* vals);
  static Extended RealOperand(const TFastExpr& f, const TFastOperand& o, const TScriptFastNum* vals);
  unsigned userVarGen_ = 0;  // changes with every UserVarsChanged
  std::size_t keepExpressions_ = 4096;
  // Changes when the kept texts are dropped; no two engines share one, so
  // that a hint from another engine never matches.
  unsigned expressionsEpoch_;
  int fastRuns_ = 0;  // compiled expressions running (nested through host callbacks)
  TFrame* frame_ = nullptr;
  int callDepth_ = 0;
  int publicDepth_ = 0;
  // The time limit: the call depth at which an evaluation's routine call is
  // limited (-1: none), the routine running under the limit (null when none
  // runs), its deadline, and whether the stop is on its way out.
  std::chrono::milliseconds routineLimit_{0};
  int limitAt_ = -1;
  const TScriptRoutine* limited_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  bool stopping_ = false;
  unsigned stepsLeft_ = kStepsPerLook;
  // Lowest stack address the interpreter may reach on this run's thread;
  // deeper nesting is reported as a stack overflow instead of crashing.
  const char* stackLimit_ = nullptr;
  void CheckStack(const TScriptExpr* at, int line, int col) const;
  std::vector<EScriptError> handling_;  // exceptions whose except part runs
  std::shared_ptr<int> alive_;
};

}  // namespace kl
