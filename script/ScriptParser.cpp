/*
 * Turns the text of a script, or of a single expression, into the syntax tree that is run later;
 * nothing is evaluated here. The lexer hands out one token at a time, and a recursive-descent
 * parser looks at that single token to choose the rule that reads on. Parameters, locals and
 * handler variables are resolved to slot numbers during the parse, while other identifiers stay as
 * names to be looked up later. The first error ends the parse with an EScriptError of class
 * EParserError that carries a line and column. Nesting is bounded twice, by a level count and by
 * the stack left on the current thread, because both the parser and its trees are recursive.
 */
#include "script/ScriptParser.h"

#include <pthread.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include "platform/SysUtils.h"
#include "script/ScriptRegistry.h"

namespace kl {

namespace {

// Reserved words have no kind of their own: they come as Ident, and the parser tells them apart by
// the upper-case key.
enum class TTok { Ident, Int, Real, Str, Sym, End };

// Kind decides which of the value fields mean something. Line and Column give the token's first
// character, and an End token carries the position where the text stops.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;  // identifier as written, symbol text, string value
  std::string Key;   // identifier upper case
  Int64 IntValue = 0;
  Extended RealValue = 0;
  int Line = 1;
  int Column = 1;
};

// Words that may not name anything in a script. EXIT, BREAK, CONTINUE, ON, OUT, TRUE and FALSE are
// not listed: they are plain identifiers to the lexer, and the parser gives them their meaning at
// the places where it tests for them. Adding a word here makes ExpectIdent refuse it as a name.
const char* const kReserved[] = {
    "AND",  "ARRAY",     "BEGIN",   "CASE",  "CONST",  "DIV",      "DO",    "DOWNTO", "ELSE",
    "END",  "EXCEPT",    "FINALLY", "FOR",   "FUNCTION", "IF",     "MOD",   "NIL",    "NOT",
    "OF",   "OR",        "PROCEDURE", "PROGRAM", "RAISE", "REPEAT", "SHL",  "SHR",    "THEN",
    "TO",   "TRY",       "UNTIL",   "USES",  "VAR",    "WHILE",    "WITH",  "XOR",    "RECORD",
    "TYPE", "UNIT",      "INTERFACE", "IMPLEMENTATION"};

// The comparison is exact, so the key must already be in upper case, as ScriptKey gives it.
bool IsReserved(const std::string& key) {
  for (const char* r : kReserved)
    if (key == r) return true;
  return false;
}

// Reads the text strictly forward. Callers get End again and again once the text is used up, so
// the parser may keep asking after the last token.
class TLexer {
public:
  explicit TLexer(const std::string& text) : s_(text) {}

  TToken Next() {
    SkipBlanks();
    TToken t;
    t.Line = line_;
    t.Column = col_;
    // The token still has its initial kind, End, at this point.
    if (p_ >= s_.size()) return t;
    char c = s_[p_];
    if (IsIdentStart(c)) {
      size_t b = p_;
      while (p_ < s_.size() && IsIdentChar(s_[p_])) Advance();
      t.Kind = TTok::Ident;
      t.Text = s_.substr(b, p_ - b);
      t.Key = ScriptKey(t.Text);
      return t;
    }
    if (IsDigit(c) || c == '$') return Number(t);
    if (c == '\'' || c == '#') return String(t);
    // Two-character symbols are tried before single ones; otherwise ":=" would come out as ":" and
    // "=". On the last character of the text, compare sees a shorter piece and simply does not
    // match.
    static const char* const two[] = {":=", "<>", "<=", ">=", ".."};
    for (const char* op : two) {
      if (s_.compare(p_, 2, op) == 0) {
        Advance();
        Advance();
        t.Kind = TTok::Sym;
        t.Text = op;
        return t;
      }
    }
    if (std::string("+-*/=<>()[],;:.@^").find(c) != std::string::npos) {
      Advance();
      t.Kind = TTok::Sym;
      t.Text = std::string(1, c);
      return t;
    }
    throw EScriptError(std::string("Illegal character in input file: '") + c + "'", line_, col_,
                       "EParserError");
  }

private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // Bytes above 127 count as letters: variable names of the globals file
  // may hold umlauts.
  static bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  // Digits may continue an identifier but not begin one, since a leading digit starts a number.
  static bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

  // The position moves through here only, which keeps line_ and col_ in step with p_. Callers must
  // have checked that p_ is inside the text. Columns count bytes, so a letter stored in two bytes
  // takes two columns.
  void Advance() {
    if (s_[p_] == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
    ++p_;
  }

  // Loops because blanks and comments may follow each other in any mix. The cast to unsigned char
  // matters: with a signed char, letters above 127 would be negative and be skipped as blanks.
  // Comments do not nest; the first closing mark ends them.
  void SkipBlanks() {
    for (;;) {
      while (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) <= ' ') Advance();
      if (p_ >= s_.size()) return;
      // Remembered so that an unterminated comment is reported where it opens and not at the end
      // of the text.
      int l = line_, c = col_;
      if (s_.compare(p_, 2, "//") == 0) {
        while (p_ < s_.size() && s_[p_] != '\n') Advance();
      } else if (s_[p_] == '{') {
        while (p_ < s_.size() && s_[p_] != '}') Advance();
        if (p_ >= s_.size()) throw EScriptError("Unterminated comment", l, c, "EParserError");
        Advance();
      } else if (s_.compare(p_, 2, "(*") == 0) {
        // Both opening characters are passed before the search for the end, so that the star of
        // "(*)" does not also count as part of the closing mark.
        Advance();
        Advance();
        while (p_ < s_.size() && s_.compare(p_, 2, "*)") != 0) Advance();
        if (p_ >= s_.size()) throw EScriptError("Unterminated comment", l, c, "EParserError");
        Advance();
        Advance();
      } else {
        return;
      }
    }
  }

  // Fills the token that Next has prepared with its position. Signs are not part of a number; the
  // parser reads them as unary or binary operators.
  TToken Number(TToken& t) {
    size_t b = p_;
    if (s_[p_] == '$') {
      Advance();
      Int64 v = 0;
      size_t d = p_;
      while (p_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[p_]))) {
        char h = s_[p_];
        int x = IsDigit(h) ? h - '0' : (std::tolower(h) - 'a' + 10);
        // Tested before the multiplication, so that v * 16 + x cannot overflow: $7FFFFFFFFFFFFFFF
        // is still accepted, while one more digit after it, or $8000000000000000, is refused.
        if (v > (std::numeric_limits<Int64>::max() >> 4))
          throw EScriptError("Integer constant too large", t.Line, t.Column, "EParserError");
        v = v * 16 + x;
        Advance();
      }
      // A "$" needs at least one hexadecimal digit after it.
      if (p_ == d) throw EScriptError("Illegal hexadecimal constant", t.Line, t.Column, "EParserError");
      t.Kind = TTok::Int;
      t.IntValue = v;
      return t;
    }
    bool real = false;
    while (p_ < s_.size() && IsDigit(s_[p_])) Advance();
    // The point belongs to the number only when a digit follows. In the case label "1..5" the
    // lexer therefore gives 1, ".." and 5 instead of taking "1." as a real.
    if (p_ + 1 < s_.size() && s_[p_] == '.' && IsDigit(s_[p_ + 1])) {
      real = true;
      Advance();
      while (p_ < s_.size() && IsDigit(s_[p_])) Advance();
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      // q looks past the "e" and an optional sign without consuming them. Only when a digit
      // follows is this an exponent; in "2else" the number ends at 2 and "else" becomes the next
      // token.
      size_t q = p_ + 1;
      if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
      if (q < s_.size() && IsDigit(s_[q])) {
        real = true;
        while (p_ < q) Advance();
        while (p_ < s_.size() && IsDigit(s_[p_])) Advance();
      }
    }
    std::string text = s_.substr(b, p_ - b);
    t.Text = text;
    // Any number of 18 digits fits into 64 bits, so stoll cannot fail here. Longer digit strings
    // are read as reals, even without a point or exponent.
    if (!real && text.size() <= 18) {
      t.Kind = TTok::Int;
      t.IntValue = std::stoll(text);
      return t;
    }
    t.Kind = TTok::Real;
    // Script text always writes "." whatever the locale.
    Extended r = 0;
    if (!TryStrToFloat(text, r, InvariantFormat()))
      throw EScriptError("Invalid number '" + text + "'", t.Line, t.Column, "EParserError");
    t.RealValue = r;
    return t;
  }

  // Quoted parts and #n characters that touch each other form one constant: 'a'#9'b' is a single
  // string of three characters. A blank between two parts ends the token.
  TToken String(TToken& t) {
    std::string v;
    for (;;) {
      if (p_ < s_.size() && s_[p_] == '\'') {
        Advance();
        for (;;) {
          // A string may not run over the end of its line, which keeps a forgotten quote from
          // swallowing the rest of the script.
          if (p_ >= s_.size() || s_[p_] == '\n' || s_[p_] == '\r')
            throw EScriptError("Unterminated string", t.Line, t.Column, "EParserError");
          if (s_[p_] == '\'') {
            // Two quotes in a row inside a string stand for one: 'It''s' gives It's. This has to
            // be looked at before a quote is taken as the end.
            if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
              v += '\'';
              Advance();
              Advance();
              continue;
            }
            Advance();
            break;
          }
          v += s_[p_];
          Advance();
        }
      } else if (p_ < s_.size() && s_[p_] == '#') {
        Advance();
        int code = 0;
        size_t d = p_;
        while (p_ < s_.size() && IsDigit(s_[p_])) {
          code = code * 10 + (s_[p_] - '0');
          // Checked at each digit, so code stays small however many digits follow, and the result
          // fits into one byte.
          if (code > 255) throw EScriptError("Illegal character constant", t.Line, t.Column, "EParserError");
          Advance();
        }
        if (p_ == d) throw EScriptError("Illegal character constant", t.Line, t.Column, "EParserError");
        v += static_cast<char>(code);
      } else {
        break;
      }
    }
    t.Kind = TTok::Str;
    t.Text = v;
    return t;
  }

  // A reference, not a copy: the text passed in must live as long as the lexer.
  const std::string& s_;
  size_t p_ = 0;
  int line_ = 1;
  int col_ = 1;
};

// Recursive descent with one token of lookahead: tok_ is the next token not yet used, and each
// rule leaves it on the first token it does not own. One object parses one text, on the thread
// that created it, since the stack limit belongs to that thread.
class TParser {
public:
  explicit TParser(const std::string& text) : lex_(text) { Read(); }

  // Declarations may come in any order and number before the main block. The main block itself is
  // optional, so a script may consist of routines and globals alone.
  std::shared_ptr<TScriptProgram> Program() {
    auto prog = std::make_shared<TScriptProgram>();
    prog_ = prog.get();
    prog_->Main.Name = "main";
    if (IsKey("PROGRAM")) {
      Read();
      ExpectIdent();
      Expect(";");
    }
    if (IsKey("USES")) Uses();
    for (;;) {
      if (IsKey("VAR")) {
        Read();
        GlobalVars();
      } else if (IsKey("CONST")) {
        Read();
        GlobalConsts();
      } else if (IsKey("PROCEDURE") || IsKey("FUNCTION")) {
        Routine();
      } else if (IsKey("USES")) {
        Uses();
      } else {
        break;
      }
    }
    if (IsKey("BEGIN")) {
      prog_->HasMain = true;
      prog_->Main.Line = tok_.Line;
      prog_->Main.Column = tok_.Column;
      // The main block is treated as a routine too: exception variables of its handlers need a
      // routine to take their slots from.
      routine_ = &prog_->Main;
      scope_.clear();
      Read();
      StatementList(prog_->Main.Body, {"END"});
      Expect("END");
      routine_ = nullptr;
      // The final point may be left out, but nothing except blanks and comments may follow the
      // block.
      if (IsSym(".")) Read();
    }
    if (tok_.Kind != TTok::End) Unexpected("end of script");
    return prog;
  }

  // No routine and no scope are set here, so each identifier in an expression text other than TRUE
  // and FALSE becomes a Name node, never a Local.
  TScriptExprPtr ExpressionText() {
    TScriptExprPtr e = Expression();
    if (tok_.Kind != TTok::End) Unexpected("end of expression");
    return e;
  }

private:
  // --- tokens ---------------------------------------------------------------
  void Read() { tok_ = lex_.Next(); }
  // The kind is tested as well as the text, so that a string constant holding "+" is not taken for
  // the operator.
  bool IsSym(const char* s) const { return tok_.Kind == TTok::Sym && tok_.Text == s; }
  bool IsKey(const char* k) const { return tok_.Kind == TTok::Ident && tok_.Key == k; }

  // Words the current token for an error message; reserved words are shown bare, to tell them from
  // identifiers.
  std::string Describe() const {
    switch (tok_.Kind) {
      case TTok::End:
        return "end of text";
      case TTok::Ident:
        return IsReserved(tok_.Key) ? "'" + tok_.Text + "'" : "identifier '" + tok_.Text + "'";
      case TTok::Str:
        return "string constant";
      case TTok::Int:
      case TTok::Real:
        return "number";
      default:
        return "'" + tok_.Text + "'";
    }
  }

  [[noreturn]] void Unexpected(const std::string& what) const {
    throw EScriptError(what + " expected but " + Describe() + " found", tok_.Line, tok_.Column,
                       "EParserError");
  }

  // A first character from A to Z marks s as a keyword, anything else as a symbol, so keywords
  // must be passed in upper case. The token is consumed on success.
  void Expect(const char* s) {
    bool ok = (s[0] >= 'A' && s[0] <= 'Z') ? IsKey(s) : IsSym(s);
    if (!ok) Unexpected(std::string("'") + s + "'");
    Read();
  }

  // Returns the name as written and moves on; a caller that needs its position must save it first.
  std::string ExpectIdent() {
    if (tok_.Kind != TTok::Ident || IsReserved(tok_.Key)) Unexpected("Identifier");
    std::string n = tok_.Text;
    Read();
    return n;
  }

  // Counts one level for as long as it lives. Expression and Factor each hold one, so a pair of
  // parentheses costs two: "1" reaches level 2 and "((1))" level 6. The stack is looked at as
  // well, because a small thread stack can run out before the count does.
  struct TDepth {
    explicit TDepth(TParser& p) : p_(p) {
      if (++p_.depth_ > kScriptMaxNesting || ScriptStackExhausted(p_.stackLimit_))
        throw EScriptError("Script nested too deeply", p_.tok_.Line, p_.tok_.Column,
                           "EParserError");
    }
    ~TDepth() { --p_.depth_; }
    TParser& p_;
  };

  // Member, call and index chains build left-deep trees; each link counts
  // as one level of nesting.
  struct TLinkDepth {
    explicit TLinkDepth(TParser& p) : p_(p) {}
    ~TLinkDepth() { p_.depth_ -= n_; }
    // n_ is raised before the check, so that the destructor also gives back the link that failed.
    void Add() {
      ++n_;
      if (++p_.depth_ > kScriptMaxNesting)
        throw EScriptError("Expression too long or nested too deeply", p_.tok_.Line,
                           p_.tok_.Column, "EParserError");
    }
    TParser& p_;
    int n_ = 0;
  };

  // --- declarations ---------------------------------------------------------
  void Uses() {
    // Every registered name is visible anyway; the unit list is accepted.
    Read();
    ExpectIdent();
    while (IsSym(",")) {
      Read();
      ExpectIdent();
    }
    Expect(";");
  }

  // A type after ':'; every value is a variant, the type only gives the
  // initial value of a variable.
  TScriptValue Type() {
    // Refused here by name to give a clearer message than the one about a missing identifier.
    if (IsKey("ARRAY") || IsKey("RECORD"))
      throw EScriptError("Arrays and record types are not supported in scripts", tok_.Line,
                         tok_.Column, "EParserError");
    std::string name = ExpectIdent();
    // In a qualified type such as Unit.Type only the last part counts.
    while (IsSym(".")) {
      Read();
      name = ExpectIdent();
    }
    std::string k = ScriptKey(name);
    if (k == "INTEGER" || k == "LONGINT" || k == "CARDINAL" || k == "WORD" || k == "BYTE" ||
        k == "SMALLINT" || k == "SHORTINT" || k == "INT64" || k == "LONGWORD")
      return TScriptValue(0);
    if (k == "REAL" || k == "DOUBLE" || k == "EXTENDED" || k == "SINGLE")
      return TScriptValue(static_cast<Extended>(0));
    if (k == "CURRENCY") return TScriptValue::CurrencyScaled(0);
    if (k == "STRING" || k == "ANSISTRING" || k == "WIDESTRING" || k == "CHAR" ||
        k == "SHORTSTRING") {
      if (IsSym("[")) {  // string[n]
        Read();
        // The length is parsed and dropped: a string[n] variable starts as an empty string, like
        // any other string.
        Expression();
        Expect("]");
      }
      return TScriptValue(std::string());
    }
    if (k == "BOOLEAN" || k == "WORDBOOL" || k == "BYTEBOOL" || k == "LONGBOOL")
      return TScriptValue(false);
    // Other type names, such as classes, are not checked; the variable starts with an empty value.
    return TScriptValue();
  }

  // Keeps the position of each name, so that a redeclaration is reported at the name itself and
  // not at the start of the list.
  std::vector<std::pair<std::string, std::pair<int, int>>> IdentList() {
    std::vector<std::pair<std::string, std::pair<int, int>>> names;
    for (;;) {
      int l = tok_.Line, c = tok_.Column;
      names.push_back({ExpectIdent(), {l, c}});
      if (!IsSym(",")) break;
      Read();
    }
    return names;
  }

  // Globals, constants and routines share one namespace. GlobalIndex maps a name to its place in
  // Globals, so entries must only be appended: removing or reordering one would make the stored
  // indexes wrong.
  void AddGlobal(TScriptGlobalDecl d) {
    std::string key = ScriptKey(d.Name);
    if (prog_->GlobalIndex.count(key) || prog_->RoutineMap.count(key))
      throw EScriptError("Identifier redeclared: '" + d.Name + "'", d.Line, d.Column,
                         "EParserError");
    prog_->GlobalIndex[key] = static_cast<int>(prog_->Globals.size());
    prog_->Globals.push_back(std::move(d));
  }

  // Reads declarations until a reserved word or another token that cannot start a name, so one VAR
  // covers several lines.
  void GlobalVars() {
    do {
      auto names = IdentList();
      TScriptValue init;
      if (IsSym(":")) {
        Read();
        init = Type();
      }
      TScriptExprPtr initExpr;
      if (IsSym("=")) {
        // An initial value is allowed for a single name only: "a, b = 1" is refused at the equals
        // sign. This is also why the expression can be moved into the declaration inside the loop
        // below.
        if (names.size() != 1) Unexpected("';'");
        Read();
        initExpr = Expression();
      }
      Expect(";");
      for (auto& n : names) {
        TScriptGlobalDecl d;
        d.Name = n.first;
        d.Line = n.second.first;
        d.Column = n.second.second;
        d.Init = init;
        d.InitExpr = std::move(initExpr);
        AddGlobal(std::move(d));
      }
    } while (tok_.Kind == TTok::Ident && !IsReserved(tok_.Key));
  }

  void GlobalConsts() {
    do {
      TScriptGlobalDecl d;
      d.Line = tok_.Line;
      d.Column = tok_.Column;
      d.Name = ExpectIdent();
      if (IsSym(":")) {
        Read();
        Type();
      }
      Expect("=");
      // The tree is kept and not evaluated here. A type given before it is only checked for its
      // form.
      d.InitExpr = Expression();
      d.IsConst = true;
      Expect(";");
      AddGlobal(std::move(d));
    } while (tok_.Kind == TTok::Ident && !IsReserved(tok_.Key));
  }

  // Slots are numbered in order of declaration within a routine. For "function F(a; var b):
  // Integer; var c: Integer;" a gets 0, b gets 1, Result gets 2 and c gets 3.
  int NewSlot(TScriptRoutine& r, const std::string& name, int line, int col) {
    std::string key = ScriptKey(name);
    if (scope_.count(key))
      throw EScriptError("Identifier redeclared: '" + name + "'", line, col, "EParserError");
    int slot = r.SlotCount++;
    scope_[key] = slot;
    return slot;
  }

  // Reads the heading, registers the routine and then reads its locals and body. scope_ and
  // routine_ describe the routine being read and must be emptied again at the end.
  void Routine() {
    bool isFunction = IsKey("FUNCTION");
    auto r = std::make_unique<TScriptRoutine>();
    r->IsFunction = isFunction;
    r->Line = tok_.Line;
    r->Column = tok_.Column;
    Read();
    r->Name = ExpectIdent();
    r->Key = ScriptKey(r->Name);
    if (prog_->RoutineMap.count(r->Key) || prog_->GlobalIndex.count(r->Key))
      throw EScriptError("Identifier redeclared: '" + r->Name + "'", r->Line, r->Column,
                         "EParserError");
    scope_.clear();
    routine_ = r.get();
    if (IsSym("(")) {
      Read();
      if (!IsSym(")")) {
        for (;;) {
          bool isVar = false;
          if (IsKey("VAR") || IsKey("OUT")) {
            isVar = true;
            Read();
          } else if (IsKey("CONST")) {
            Read();
          }
          auto names = IdentList();
          TScriptValue init;
          if (IsSym(":")) {
            Read();
            init = Type();
          }
          for (auto& n : names) {
            // Parameters have to take their slots before Result and the locals: Designator
            // recognises a parameter by a slot number below the parameter count. A CONST parameter
            // is treated like one passed by value.
            NewSlot(*r, n.first, n.second.first, n.second.second);
            r->Params.push_back({n.first, isVar});
          }
          if (!IsSym(";")) break;
          Read();
        }
      }
      Expect(")");
    }
    if (isFunction) {
      if (IsSym(":")) {
        Read();
        TScriptValue init = Type();
        // Result is an ordinary name in the scope, so a parameter or local also called Result is
        // refused as redeclared.
        r->ResultSlot = NewSlot(*r, "Result", r->Line, r->Column);
        r->SlotInit.push_back({r->ResultSlot, init});
      } else {
        // A function may leave out its result type; Result then gets a slot but no initial value
        // entry.
        r->ResultSlot = NewSlot(*r, "Result", r->Line, r->Column);
      }
    }
    Expect(";");
    // Registered before the body so that it may call itself.
    TScriptRoutine* raw = r.get();
    prog_->RoutineMap[r->Key] = raw;
    // Routines takes ownership here and r is empty afterwards, hence the use of raw below. The
    // map's pointer stays good when the vector grows, because the routine itself does not move.
    prog_->Routines.push_back(std::move(r));
    for (;;) {
      if (IsKey("VAR")) {
        Read();
        do {
          auto names = IdentList();
          TScriptValue init;
          if (IsSym(":")) {
            Read();
            init = Type();
          }
          Expect(";");
          for (auto& n : names) {
            int s = NewSlot(*raw, n.first, n.second.first, n.second.second);
            raw->SlotInit.push_back({s, init});
          }
        } while (tok_.Kind == TTok::Ident && !IsReserved(tok_.Key));
      } else if (IsKey("CONST")) {
        Read();
        do {
          int l = tok_.Line, c = tok_.Column;
          std::string n = ExpectIdent();
          if (IsSym(":")) {
            Read();
            Type();
          }
          Expect("=");
          // Read before the constant gets its slot, so in "const n = n + 1" the n on the right is
          // not the new constant but whatever the name means outside the routine.
          TScriptExprPtr e = Expression();
          Expect(";");
          int s = NewSlot(*raw, n, l, c);
          raw->ConstInit.push_back({s, std::move(e)});
        } while (tok_.Kind == TTok::Ident && !IsReserved(tok_.Key));
      } else if (IsKey("PROCEDURE") || IsKey("FUNCTION")) {
        throw EScriptError("Nested routines are not supported", tok_.Line, tok_.Column,
                           "EParserError");
      } else {
        break;
      }
    }
    // The body must follow directly; there is no forward declaration. None is needed to call a
    // routine declared further down, since an identifier not in scope simply becomes a Name node.
    Expect("BEGIN");
    StatementList(raw->Body, {"END"});
    Expect("END");
    Expect(";");
    routine_ = nullptr;
    scope_.clear();
  }

  // --- statements -----------------------------------------------------------
  bool AtAny(std::initializer_list<const char*> keys) const {
    for (const char* k : keys)
      if (IsKey(k)) return true;
    return false;
  }

  // Reads statements separated by ";" up to one of the enders, which is left for the caller to
  // consume. The ";" before an ender is optional, and empty statements are dropped. A word that
  // ends some other construct, such as a stray ELSE, yields an empty statement and then the error
  // that ";" was expected.
  void StatementList(std::vector<TScriptStmtPtr>& out, std::initializer_list<const char*> enders) {
    for (;;) {
      if (AtAny(enders)) return;
      TScriptStmtPtr s = Statement();
      if (s->Kind != TStmtKind::Empty) out.push_back(std::move(s));
      if (IsSym(";")) {
        Read();
        continue;
      }
      if (AtAny(enders)) return;
      Unexpected("';'");
    }
  }

  // Takes the position of the current token, so it must be called before the statement's first
  // word is read.
  TScriptStmtPtr NewStmt(TStmtKind k) {
    auto s = std::make_unique<TScriptStmt>();
    s->Kind = k;
    s->Line = tok_.Line;
    s->Column = tok_.Column;
    return s;
  }

  TScriptStmtPtr Statement() {
    TDepth depth(*this);
    // An empty statement consumes nothing; the caller deals with the token that ended it.
    if (IsSym(";") || IsKey("END") || IsKey("UNTIL") || IsKey("EXCEPT") || IsKey("FINALLY") ||
        IsKey("ELSE"))
      return NewStmt(TStmtKind::Empty);
    if (IsKey("BEGIN")) {
      auto s = NewStmt(TStmtKind::Block);
      Read();
      StatementList(s->Body, {"END"});
      Expect("END");
      return s;
    }
    if (IsKey("IF")) {
      auto s = NewStmt(TStmtKind::If);
      Read();
      s->Value = Expression();
      Expect("THEN");
      s->Then = Statement();
      // An ELSE goes to the nearest IF still open, because the inner statement sees it first.
      // After "if a then b;" the semicolon has closed the IF, and a following ELSE is no longer
      // its own.
      if (IsKey("ELSE")) {
        Read();
        s->Else = Statement();
      }
      return s;
    }
    if (IsKey("WHILE")) {
      auto s = NewStmt(TStmtKind::While);
      Read();
      s->Value = Expression();
      Expect("DO");
      s->Then = Statement();
      return s;
    }
    if (IsKey("REPEAT")) {
      auto s = NewStmt(TStmtKind::Repeat);
      Read();
      StatementList(s->Body, {"UNTIL"});
      Expect("UNTIL");
      s->Value = Expression();
      return s;
    }
    if (IsKey("FOR")) {
      auto s = NewStmt(TStmtKind::For);
      Read();
      s->Target = Designator();
      // Only a plain identifier may count the loop; a member or an indexed element is refused.
      if (s->Target->Kind != TExprKind::Local && s->Target->Kind != TExprKind::Name)
        throw EScriptError("For loop control variable must be a simple variable",
                           s->Target->Line, s->Target->Column, "EParserError");
      Expect(":=");
      s->Value = Expression();
      if (IsKey("DOWNTO")) {
        s->Downto = true;
        Read();
      } else {
        Expect("TO");
      }
      s->Value2 = Expression();
      Expect("DO");
      s->Then = Statement();
      return s;
    }
    if (IsKey("CASE")) return CaseStatement();
    if (IsKey("TRY")) return TryStatement();
    if (IsKey("RAISE")) {
      auto s = NewStmt(TStmtKind::Raise);
      Read();
      // Without an expression Value stays null, which marks a bare "raise". The tokens tested are
      // those that can end a statement.
      if (!IsSym(";") && !IsKey("END") && !IsKey("ELSE") && !IsKey("EXCEPT") &&
          !IsKey("FINALLY") && !IsKey("UNTIL"))
        s->Value = Expression();
      return s;
    }
    if (IsKey("WITH"))
      throw EScriptError("'with' is not supported in scripts", tok_.Line, tok_.Column,
                         "EParserError");
    // Tested ahead of Designator because EXIT is not reserved and would otherwise be read as an
    // ordinary name.
    if (IsKey("EXIT")) {
      auto s = NewStmt(TStmtKind::Exit);
      Read();
      if (IsSym("(")) {
        Read();
        if (!IsSym(")")) {
          // A value needs a Result to go to, so it is refused in procedures and in the main block;
          // "Exit()" with nothing inside is accepted everywhere.
          if (!routine_ || routine_->ResultSlot < 0)
            throw EScriptError("Exit with a value outside a function", s->Line, s->Column,
                               "EParserError");
          s->Value = Expression();
        }
        Expect(")");
      }
      return s;
    }
    if (IsKey("BREAK") || IsKey("CONTINUE")) {
      auto s = NewStmt(IsKey("BREAK") ? TStmtKind::Break : TStmtKind::Continue);
      Read();
      return s;
    }
    // A reserved word that starts no statement, such as THEN, is reported here as a missing
    // statement instead of a missing identifier.
    if (tok_.Kind == TTok::Ident && IsReserved(tok_.Key)) Unexpected("Statement");
    int line = tok_.Line, col = tok_.Column;
    // Whether this is an assignment or a call shows only after the whole designator, so it is read
    // first and its position kept; the statement nodes made afterwards would otherwise point
    // behind it.
    TScriptExprPtr target = Designator(true);
    if (IsSym(":=")) {
      auto s = NewStmt(TStmtKind::Assign);
      s->Line = line;
      s->Column = col;
      Read();
      if (target->Kind == TExprKind::Call || target->Kind == TExprKind::Literal ||
          target->Kind == TExprKind::AddrOf)
        throw EScriptError("Left side cannot be assigned to", line, col, "EParserError");
      s->Target = std::move(target);
      s->Value = Expression();
      return s;
    }
    // Any designator without ":=" is a call statement, also a bare name without parentheses. Value
    // then holds a Name or Member node instead of a Call node.
    auto s = NewStmt(TStmtKind::Call);
    s->Line = line;
    s->Column = col;
    s->Value = std::move(target);
    return s;
  }

  // Labels are full expressions, not only constants, and a branch may list several. High is set
  // only for a range: "1, 3..5:" gives one label with Low 1 and another with Low 3 and High 5.
  TScriptStmtPtr CaseStatement() {
    auto s = NewStmt(TStmtKind::Case);
    Read();
    s->Value = Expression();
    Expect("OF");
    while (!IsKey("END") && !IsKey("ELSE")) {
      TScriptCaseBranch b;
      for (;;) {
        TScriptCaseLabel l;
        l.Low = Expression();
        if (IsSym("..")) {
          Read();
          l.High = Expression();
        }
        b.Labels.push_back(std::move(l));
        if (!IsSym(",")) break;
        Read();
      }
      Expect(":");
      b.Body = Statement();
      s->Branches.push_back(std::move(b));
      // The semicolon may be missing only after the last branch, before ELSE or END.
      if (IsSym(";")) {
        Read();
      } else if (!IsKey("END") && !IsKey("ELSE")) {
        Unexpected("';'");
      }
    }
    if (IsKey("ELSE")) {
      Read();
      // Set apart from the list because the ELSE part may be empty, which is not the same as
      // having none.
      s->HasCaseElse = true;
      StatementList(s->Handler, {"END"});
    }
    Expect("END");
    return s;
  }

  TScriptStmtPtr TryStatement() {
    // The kind is provisional: which of the two forms it is shows only after the body, when EXCEPT
    // or FINALLY is reached. One statement cannot have both parts.
    auto s = NewStmt(TStmtKind::TryExcept);
    Read();
    StatementList(s->Body, {"EXCEPT", "FINALLY"});
    if (IsKey("FINALLY")) {
      s->Kind = TStmtKind::TryFinally;
      Read();
      StatementList(s->Handler, {"END"});
      Expect("END");
      return s;
    }
    Expect("EXCEPT");
    // With ON clauses the handlers go to OnHandlers and an ELSE part to Handler; without them the
    // whole except part is Handler, and HasCaseElse is not set here.
    if (IsKey("ON")) {
      while (IsKey("ON")) {
        Read();
        TScriptExceptHandler h;
        int l = tok_.Line, c = tok_.Column;
        // The first identifier is the variable in "on E: EAbort do" but the class in "on EAbort
        // do"; only the colon after it tells which.
        std::string first = ExpectIdent();
        if (IsSym(":")) {
          Read();
          h.ClassName = ExpectIdent();
          if (!routine_) throw EScriptError("'on' outside a block", l, c, "EParserError");
          // The slot must exist before the body is parsed, so that the variable's name resolves to
          // it there.
          h.Slot = OnSlot(first);
        } else {
          h.ClassName = first;
        }
        Expect("DO");
        h.Body = Statement();
        s->OnHandlers.push_back(std::move(h));
        if (IsSym(";")) Read();
      }
      if (IsKey("ELSE")) {
        Read();
        s->HasCaseElse = true;
        StatementList(s->Handler, {"END"});
      }
    } else {
      StatementList(s->Handler, {"END"});
    }
    Expect("END");
    return s;
  }

  // The variable of an "on E: X do" gets a slot of its own, visible by that
  // name in the handler only.
  int OnSlot(const std::string& name) {
    std::string key = ScriptKey(name);
    // Unlike NewSlot this refuses no repeated name, as several handlers of a routine may each call
    // their variable E. Nodes already built keep the slot number they were given.
    int slot = routine_->SlotCount++;
    scope_[key] = slot;  // the latest handler's variable wins
    return slot;
  }

  // --- expressions ----------------------------------------------------------
  TScriptExprPtr NewExpr(TExprKind k, int line, int col) {
    auto e = std::make_unique<TScriptExpr>();
    e->Kind = k;
    e->Line = line;
    e->Column = col;
    return e;
  }

  // The three operator tests only look: they consume nothing, and op is written only when they
  // return true.
  bool RelOp(TScriptOp& op) const {
    if (tok_.Kind != TTok::Sym) return false;
    const std::string& t = tok_.Text;
    if (t == "=") op = TScriptOp::Eq;
    else if (t == "<>") op = TScriptOp::Ne;
    else if (t == "<") op = TScriptOp::Lt;
    else if (t == "<=") op = TScriptOp::Le;
    else if (t == ">") op = TScriptOp::Gt;
    else if (t == ">=") op = TScriptOp::Ge;
    else return false;
    return true;
  }

  bool AddOp(TScriptOp& op) const {
    if (IsSym("+")) op = TScriptOp::Add;
    else if (IsSym("-")) op = TScriptOp::Sub;
    else if (IsKey("OR")) op = TScriptOp::Or;
    else if (IsKey("XOR")) op = TScriptOp::Xor;
    else return false;
    return true;
  }

  bool MulOp(TScriptOp& op) const {
    if (IsSym("*")) op = TScriptOp::Mul;
    else if (IsSym("/")) op = TScriptOp::Divide;
    else if (IsKey("DIV")) op = TScriptOp::IntDiv;
    else if (IsKey("MOD")) op = TScriptOp::Mod;
    else if (IsKey("AND")) op = TScriptOp::And;
    else if (IsKey("SHL")) op = TScriptOp::Shl;
    else if (IsKey("SHR")) op = TScriptOp::Shr;
    else return false;
    return true;
  }

  // A run of operators of one precedence level is read in a loop into one
  // Chain node: a long flat formula neither nests nor recurses, however many
  // terms it has.
  using TOpTest = bool (TParser::*)(TScriptOp&) const;
  using TOperand = TScriptExprPtr (TParser::*)();

  // Args always holds one entry more than Ops, and Ops[i] stands between Args[i] and Args[i + 1]:
  // "a - b + c" gives the operands a, b, c and the operators Sub, Add. A single operand is
  // returned as it is, without a Chain around it. Each operator keeps its own position.
  TScriptExprPtr Chain(TOpTest isOp, TOperand operand) {
    TScriptExprPtr first = (this->*operand)();
    TScriptOp op;
    if (!(this->*isOp)(op)) return first;
    auto e = NewExpr(TExprKind::Chain, tok_.Line, tok_.Column);
    e->Args.push_back(std::move(first));
    do {
      e->Ops.push_back({static_cast<int>(op), tok_.Line, tok_.Column});
      Read();
      e->Args.push_back((this->*operand)());
    } while ((this->*isOp)(op));
    return e;
  }

  // Relations bind weakest, as in Pascal, then the additive operators with OR and XOR, then the
  // multiplicative ones with AND. "x > 1 and y < 2" is therefore read as x > (1 and y) < 2, and
  // conditions joined by AND need parentheses.
  TScriptExprPtr Expression() {
    TDepth depth(*this);
    return Chain(&TParser::RelOp, &TParser::Simple);
  }

  TScriptExprPtr Simple() { return Chain(&TParser::AddOp, &TParser::Term); }

  TScriptExprPtr Term() { return Chain(&TParser::MulOp, &TParser::Factor); }

  TScriptExprPtr Factor() {
    TDepth depth(*this);
    int line = tok_.Line, col = tok_.Column;
    // A sign or NOT binds tighter than any binary operator: "-a * b" is (-a) * b, and "not a = b"
    // is (not a) = b. Op holds the characters '-', '+' or 'n' here, not a TScriptOp.
    if (IsSym("-") || IsSym("+") || IsKey("NOT")) {
      int op = IsSym("-") ? '-' : (IsSym("+") ? '+' : 'n');
      Read();
      auto e = NewExpr(TExprKind::Unary, line, col);
      e->Op = op;
      e->Left = Factor();
      return e;
    }
    switch (tok_.Kind) {
      case TTok::Int: {
        auto e = NewExpr(TExprKind::Literal, line, col);
        // An integer constant too large for Integer becomes a real: with 32 bits 2147483647 stays
        // an integer, and 2147483648 does not.
        if (tok_.IntValue <= std::numeric_limits<Integer>::max())
          e->Value = TScriptValue(static_cast<int>(tok_.IntValue));
        else
          e->Value = TScriptValue(static_cast<Extended>(tok_.IntValue));
        Read();
        return e;
      }
      case TTok::Real: {
        auto e = NewExpr(TExprKind::Literal, line, col);
        e->Value = TScriptValue(tok_.RealValue);
        Read();
        return e;
      }
      case TTok::Str: {
        auto e = NewExpr(TExprKind::Literal, line, col);
        e->Value = TScriptValue(tok_.Text);
        Read();
        // Strings and parenthesised expressions may be followed by an index or a member, as in
        // 'abc'[1]; numbers may not.
        return Postfix(std::move(e));
      }
      default:
        break;
    }
    if (IsSym("(")) {
      Read();
      TScriptExprPtr e = Expression();
      Expect(")");
      return Postfix(std::move(e));
    }
    if (IsSym("[")) {
      auto e = NewExpr(TExprKind::ArrayLit, line, col);
      Read();
      if (!IsSym("]")) {
        for (;;) {
          e->Args.push_back(Expression());
          if (!IsSym(",")) break;
          Read();
        }
      }
      Expect("]");
      return e;
    }
    if (IsSym("@")) {
      Read();
      auto e = NewExpr(TExprKind::AddrOf, line, col);
      // Only a plain identifier may follow "@". It is kept by name and not looked up among the
      // locals.
      e->Name = ExpectIdent();
      e->Key = ScriptKey(e->Name);
      return e;
    }
    if (IsKey("NIL")) {
      Read();
      auto e = NewExpr(TExprKind::Literal, line, col);
      e->Value = TScriptValue::Null();
      return e;
    }
    if (tok_.Kind == TTok::Ident && !IsReserved(tok_.Key)) return Designator();
    Unexpected("Expression");
  }

  // An identifier with its member accesses, calls and indexes.
  TScriptExprPtr Designator(bool statement = false) {
    int line = tok_.Line, col = tok_.Column;
    if (tok_.Kind != TTok::Ident || IsReserved(tok_.Key)) Unexpected("Identifier");
    TScriptExprPtr e;
    // Tested before the scope, so a variable named True or False could never be reached by its
    // name.
    if (tok_.Key == "TRUE" || tok_.Key == "FALSE") {
      e = NewExpr(TExprKind::Literal, line, col);
      e->Value = TScriptValue(tok_.Key == "TRUE");
      Read();
      return e;
    }
    // Parameters and locals are looked up first and so hide globals, routines and host names.
    auto it = scope_.find(tok_.Key);
    if (it != scope_.end()) {
      e = NewExpr(TExprKind::Local, line, col);
      e->Slot = it->second;
      // True for var parameters. With the parameters (a; var b) and a local c the slots are 0, 1
      // and 2: b passes as 1 < 2 and is marked IsVar, while c fails the range test.
      e->ByRef = routine_ && it->second < static_cast<int>(routine_->Params.size()) &&
                 routine_->Params[static_cast<std::size_t>(it->second)].IsVar;
    } else if (statement && routine_ && routine_->ResultSlot >= 0 && tok_.Key == routine_->Key) {
      // The function's own name as assignment target stands for Result.
      e = NewExpr(TExprKind::Local, line, col);
      e->Slot = routine_->ResultSlot;
      e->Name = tok_.Text;
      e->Key = tok_.Key;
      Read();
      // Only a direct ":=" means the result. In any other use, such as "F(n - 1);", the node is
      // turned back into a Name, so that it refers to the routine itself and allows recursion.
      if (IsSym(":=")) return e;
      e->Kind = TExprKind::Name;
      e->Slot = -1;
      return Postfix(std::move(e));
    } else {
      e = NewExpr(TExprKind::Name, line, col);
    }
    e->Name = tok_.Text;
    e->Key = tok_.Key;
    Read();
    return Postfix(std::move(e));
  }

  // Each step wraps what was read so far as the Left of a new node, so the last access ends up on
  // top: "a.b(1)[2]" is an Index over a Call over a Member over a.
  TScriptExprPtr Postfix(TScriptExprPtr e) {
    TLinkDepth chain(*this);
    for (;;) {
      int line = tok_.Line, col = tok_.Column;
      if (IsSym(".")) {
        chain.Add();
        Read();
        auto m = NewExpr(TExprKind::Member, line, col);
        if (tok_.Kind != TTok::Ident) Unexpected("Identifier");
        m->Name = tok_.Text;  // reserved words are fine after a dot
        m->Key = tok_.Key;
        // Errors on a member should point at its name, not at the dot where the node was created.
        m->Line = tok_.Line;
        m->Column = tok_.Column;
        Read();
        m->Left = std::move(e);
        e = std::move(m);
      } else if (IsSym("(")) {
        // Call nodes are built only on names and members, so the result of an index or of another
        // call cannot be called in turn.
        if (e->Kind != TExprKind::Name && e->Kind != TExprKind::Member)
          Unexpected("Operator or semicolon");
        chain.Add();
        auto c = NewExpr(TExprKind::Call, e->Line, e->Column);
        Read();
        // "f()" becomes a Call without arguments, while a bare "f" stays a Name.
        if (!IsSym(")")) {
          for (;;) {
            c->Args.push_back(Expression());
            if (!IsSym(",")) break;
            Read();
          }
        }
        Expect(")");
        c->Left = std::move(e);
        e = std::move(c);
      } else if (IsSym("[")) {
        chain.Add();
        // "a[i, j]" is one Index with two arguments; "a[i][j]" is two Index nodes, one inside the
        // other.
        auto x = NewExpr(TExprKind::Index, line, col);
        Read();
        for (;;) {
          x->Args.push_back(Expression());
          if (!IsSym(",")) break;
          Read();
        }
        Expect("]");
        x->Left = std::move(e);
        e = std::move(x);
      } else if (IsSym("^")) {
        Read();  // dereference of an object reference: the same value
      } else {
        return e;
      }
    }
  }

  TLexer lex_;
  TToken tok_;
  // Not owned: Program holds the shared pointer while the parse runs. Null when only an expression
  // is parsed.
  TScriptProgram* prog_ = nullptr;
  // The routine whose declaration or body is being read, or the main block; null elsewhere.
  TScriptRoutine* routine_ = nullptr;
  // Maps upper-case names to slots of the current routine; empty while global declarations are
  // read, so their expressions contain no Local nodes.
  std::unordered_map<std::string, int> scope_;
  int depth_ = 0;
  const char* stackLimit_ = ScriptStackLimit();
};

// Finds the lowest address the recursion on this thread may reach; the stack grows downwards
// towards it. Returns null when the thread library gives no usable answer.
const char* ComputeStackLimit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  void* addr = nullptr;
  size_t size = 0;
  // The result is examined only after the attributes are released, so they are freed on failure
  // too.
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || !addr || size == 0) return nullptr;
  // The block the thread library reports also holds what it keeps above the
  // stack (thread-local storage, large under ThreadSanitizer): what is left
  // is measured from the frame running now down to the block's low end.
  const char* low = static_cast<const char*>(addr);
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  // The running frame can lie outside the reported block, for example on a separately allocated
  // stack; no limit can be derived then.
  if (here <= low || here >= low + size) return nullptr;
  const size_t left = static_cast<size_t>(here - low);
  // A quarter of it, at least 64 KiB (raising an error and the sanitizers'
  // run time need that much) but at most half of a small stack, and at most
  // 1 MiB of a large one.
  size_t reserve = std::min<size_t>(std::max<size_t>(left / 4, 64 * 1024), 1024 * 1024);
  // With 8 MiB left, a quarter would be 2 MiB and is cut to 1 MiB. With 256 KiB left, 64 KiB are
  // reserved. With 100 KiB left, the 64 KiB minimum is more than half, so 50 KiB are reserved.
  reserve = std::min(reserve, left / 2);
  return low + reserve;
}

}  // namespace

// Each thread has its own limit, computed at its first call and kept until the thread ends. The
// result must not be handed to another thread, and the size of the reserve depends on how deep
// that first call was.
const char* ScriptStackLimit() {
  // The main thread's answer comes from reading the process's memory map,
  // so it is asked once.
  thread_local const char* limit = ComputeStackLimit();
  return limit;
}

// Raises EScriptError at the first error; no partial program is returned.
std::shared_ptr<TScriptProgram> ParseScript(const std::string& text) {
  TParser p(text);
  return p.Program();
}

// The text must be one complete expression: anything left over after it is an error, and so is an
// empty text.
TScriptExprPtr ParseScriptExpression(const std::string& text) {
  TParser p(text);
  return p.ExpressionText();
}

// Expects the key in upper case. Words with a meaning only in certain places, such as EXIT or ON,
// are not reported as reserved.
bool IsScriptReservedWord(const std::string& Key) { return IsReserved(Key); }

}  // namespace kl
