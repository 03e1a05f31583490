// Reader of the script language (a Pascal subset): the syntax tree of a
// script or of one expression text.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "script/ScriptValue.h"

namespace kl {

struct TScriptRoutine;

enum class TExprKind {
  Literal,
  Local,    // a parameter or local variable of the running routine
  Name,     // any other identifier, resolved when run
  Unary,    // Op: '-', '+', 'n' (not)
  Chain,    // Args[0] Ops[0] Args[1] Ops[1] ...: operators of one precedence,
            // applied left to right; and/or skip an operand that cannot
            // change a Boolean result
  Call,     // Left(Args); Left is a Name or Member
  Member,   // Left.Name
  Index,    // Left[Args]
  ArrayLit, // [Args]
  AddrOf    // @Name
};

// One operator of a Chain and where it stands in the text.
struct TScriptChainOp {
  int Op = 0;  // a TScriptOp
  int Line = 0;
  int Column = 0;
};

struct TScriptExpr {
  TExprKind Kind = TExprKind::Literal;
  int Line = 0;
  int Column = 0;
  TScriptValue Value;
  std::string Name;  // as written
  std::string Key;   // upper case
  int Slot = -1;
  bool ByRef = false;  // Local: a var parameter, read and written where it is bound
  int Op = 0;
  std::unique_ptr<TScriptExpr> Left;
  std::vector<std::unique_ptr<TScriptExpr>> Args;
  std::vector<TScriptChainOp> Ops;  // Chain: one fewer than Args

  // What a Name resolved to last time, valid while the engine's and the
  // registry's generations match.
  mutable unsigned CacheEngineGen = 0;
  mutable unsigned CacheRegistryGen = 0;
  mutable int CacheKind = 0;
  mutable const void* CachePtr = nullptr;
  mutable int CacheIndex = -1;
  mutable unsigned CacheUserGen = 0;  // a user variable's id: the host's list it came from
};
using TScriptExprPtr = std::unique_ptr<TScriptExpr>;

enum class TStmtKind {
  Empty,
  Block,
  Assign,
  Call,
  If,
  For,
  While,
  Repeat,
  Case,
  Exit,
  Break,
  Continue,
  TryExcept,
  TryFinally,
  Raise
};

struct TScriptStmt;
using TScriptStmtPtr = std::unique_ptr<TScriptStmt>;

struct TScriptCaseLabel {
  TScriptExprPtr Low, High;  // High empty unless a range
};

struct TScriptCaseBranch {
  std::vector<TScriptCaseLabel> Labels;
  TScriptStmtPtr Body;
};

// "on E: EClass do ..." of an except part; an empty class name catches all.
struct TScriptExceptHandler {
  int Slot = -1;  // the slot of E, -1 without a name
  std::string ClassName;
  TScriptStmtPtr Body;
};

struct TScriptStmt {
  TStmtKind Kind = TStmtKind::Empty;
  int Line = 0;
  int Column = 0;
  TScriptExprPtr Target;  // Assign, For: the variable
  TScriptExprPtr Value;   // Assign, Call, If/While/Repeat condition, For start, Case selector, Raise
  TScriptExprPtr Value2;  // For end
  bool Downto = false;
  std::vector<TScriptStmtPtr> Body;     // Block, Repeat, try part
  std::vector<TScriptStmtPtr> Handler;  // except/finally part, case else
  TScriptStmtPtr Then, Else;            // If; For/While body in Then
  std::vector<TScriptCaseBranch> Branches;
  std::vector<TScriptExceptHandler> OnHandlers;
  bool HasCaseElse = false;
};

struct TScriptParamDecl {
  std::string Name;
  bool IsVar = false;
};

struct TScriptRoutine {
  std::string Name;
  std::string Key;
  bool IsFunction = false;
  int Line = 0;
  int Column = 0;
  std::vector<TScriptParamDecl> Params;  // slots 0..n-1
  int ResultSlot = -1;
  int SlotCount = 0;
  std::vector<std::pair<int, TScriptValue>> SlotInit;  // typed locals start as 0, '' or False
  std::vector<std::pair<int, TScriptExprPtr>> ConstInit;
  std::vector<TScriptStmtPtr> Body;
};

struct TScriptGlobalDecl {
  std::string Name;
  bool IsConst = false;
  TScriptValue Init;
  TScriptExprPtr InitExpr;
  int Line = 0;
  int Column = 0;
};

struct TScriptProgram {
  std::vector<std::unique_ptr<TScriptRoutine>> Routines;
  std::unordered_map<std::string, TScriptRoutine*> RoutineMap;
  std::vector<TScriptGlobalDecl> Globals;
  std::unordered_map<std::string, int> GlobalIndex;
  TScriptRoutine Main;
  bool HasMain = false;
};

// Deepest nesting of expressions and statements the reader accepts.
constexpr int kScriptMaxNesting = 200;

// Lowest stack address that reading and running scripts may reach on the
// calling thread, leaving room below it for host routines and for raising
// the error; nullptr when the thread's stack is unknown. Looked up once per
// thread.
const char* ScriptStackLimit();
// True when the caller's frame lies below `limit` (never for nullptr).
inline bool ScriptStackExhausted(const char* limit) {
  return limit && static_cast<const char*>(__builtin_frame_address(0)) < limit;
}

// Parses a whole script; raises EScriptError with line and column.
std::shared_ptr<TScriptProgram> ParseScript(const std::string& text);
// Parses one expression text (the whole text must be the expression).
TScriptExprPtr ParseScriptExpression(const std::string& text);

// A reserved word of the language; Key in upper case (ScriptKey).
bool IsScriptReservedWord(const std::string& Key);

}  // namespace kl
