// The recalculation of a document's variables: the globals lines, the
// panel's sizes and offsets and the parameter lines, each evaluated with the
// values of the definitions it reads, whatever the order of the lines.
//
// What it guarantees:
// - A name read by a line has the value of the last definition of that name
//   above the line, else of its last definition of all; a name read by a
//   panel size has that of its last definition of all.
// - Definitions that read themselves, directly or through others, make a
//   circle: its lines are not evaluated and keep the values they held, a
//   panel size in one keeps its stored value, and each circle is told once.
// - A line that gives no number sets its name's value text and leaves the
//   name the value of the definition of that name before it; it makes no
//   variable of its name.
// - A name gets a variable where a definition gives it a number or an
//   evaluation reads it: one that gives a number reads what it met, one
//   that gives none every variable its text shows. The variables the rounds
//   before the last made and the last one does not need go again, so that
//   which names have a variable depends neither on the rounds nor on the
//   engine's way through a formula.
//
// Why its rounds end: a round links the definitions and evaluates each
// once. Another round follows only when a definition learned a name it
// reads (of the finitely many the definitions give), when what was seen of
// one of its names moved on (TVarDefinition::TSeen), or when a line's mark
// as one that gives no number moved on (unmarked, maybe, not-maybe, sure).
// Each of these only moves forward, so the rounds are finitely many.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include "document/VarDefinitions.h"
#include "platform/Types.h"
#include "script/ScriptExprHint.h"

namespace kl {

class TStringList;

// The panel's names, in the order of a recalculation.
extern const char* const PanelNames[6];
// A globals or parameter line that defines a variable: one with a name.
bool SplitDefinition(const std::string& Line, std::string& Name, std::string& Text);
// Which of the panel's names lines define, bit k for PanelNames[k].
unsigned PanelNamesDefined(const TStringList& Lines);

// What the evaluations of a recalculation read, noted by the host while it
// evaluates a definition.
struct TEvalNotes {
  // The names the evaluation read, in order; the solver empties it.
  std::vector<std::string> Read;
  // The variables made by the recalculation start here (-1 none).
  int MadeFrom = -1;
  // Those of them that the round's evaluations read or set.
  std::vector<int> Used;
  void Use(int At) {
    if (MadeFrom >= 0 && At >= MadeFrom) Used.push_back(At);
  }
};

// A name and the value text a line gives it.
struct TValueText {
  const std::string& Name;
  const std::string& Text;
};

// What the solver needs of the document.
class TVarSolverHost {
public:
  virtual ~TVarSolverHost() = default;
  // Panel size or offset Panel (0..5): whether the panel has it, and its
  // formula (empty without one).
  virtual bool PanelFormula(int Panel, std::string& Text) const = 0;
  // Its stored value.
  virtual Extended PanelStored(int Panel) const = 0;
  // A held size keeps its stored value.
  virtual void HoldPanel(int Panel, bool Held) = 0;
  // The text the engine evaluates for a formula, and the names it reads.
  virtual std::string EngineText(const std::string& Text) = 0;
  virtual std::vector<std::string> NamesIn(const std::string& EngineText) = 0;
  // A line's formula, or panel size Panel's, evaluated to its value text;
  // what the evaluation reads is noted in Notes.
  virtual std::string EvaluateLine(const std::string& Text, TScriptExprHint& Hint, TEvalNotes& Notes) = 0;
  virtual std::string EvaluatePanel(int Panel, const std::string& Text, TEvalNotes& Notes) = 0;
  // A formula that gave no number: every variable its text shows is made
  // with 0 where it has none, and noted as used.
  virtual void MakeVariablesShown(const std::string& Text, TEvalNotes& Notes) = 0;
  // The variables.
  virtual int VarCount() const = 0;
  virtual const std::string& VarName(int At) const = 0;
  virtual int FindVar(const std::string& Name) const = 0;
  virtual Extended VarValue(int At) const = 0;
  virtual void SetVarValue(int At, Extended V) = 0;
  virtual int AddVar(const std::string& Name, Extended V) = 0;
  // Takes out the variables from From on that Keep (by place from From)
  // does not hold.
  virtual void DropVars(int From, const std::vector<bool>& Keep) = 0;
  // Sets the value texts of the lines, in line order: an empty text takes
  // the name's value text away.
  virtual void SetValueTexts(const std::vector<TValueText>& Lines) = 0;
  // Whether anybody hears of circles, and the message telling them.
  virtual bool HearsCircles() const = 0;
  virtual void TellCircles(const std::string& Message) = 0;
};

// What each definition gives in a recalculation: Val once Has (it was
// evaluated or held), and the value text of its formula.
struct TVarValues {
  std::vector<Extended> Val;
  std::vector<bool> Has;
  // The line gave a number (a line of a circle holds one).
  std::vector<bool> Gave;
  std::vector<std::string> Expr;
  // Each line's entry in the variables, -1 before it wrote one: a
  // recalculation writes a name many times.
  std::vector<int> At;
  // How many lines of the same name and formula stand above each line
  // (empty without circles).
  std::vector<int> Nth;
};

// The solver of one document; what it keeps from one recalculation to the
// next only saves work, except the values circles hold and the circles told.
class TVarSolver {
public:
  explicit TVarSolver(TVarSolverHost& Host) : FHost(Host) {}
  TVarSolver(const TVarSolver&) = delete;
  TVarSolver& operator=(const TVarSolver&) = delete;

  // Recalculates the variables and value texts from the globals, the
  // panel's sizes and the parameter lines; holds the panel sizes in
  // circles and tells the circles not told before.
  void Recalculate(const TStringList& Globals, const TStringList& Params);
  // The message naming the circle that panel size Index given the formula
  // Text would close; empty when it closes none.
  std::string PanelFormulaCircle(const TStringList& Globals, const TStringList& Params, int Index,
                                 const std::string& Text);
  // The message naming each circle that runs through one of Params, with
  // its lines; empty when there is none.
  std::string LinesCircle(const TStringList& Globals, const TStringList& Params);
  // The circles' lines hold no values any more.
  void ForgetHeldLines() { KeepHeldLines({}); }
  // A circle is told again.
  void ForgetToldCircles() { FToldCircles.clear(); }

private:
  class TSettling;
  // What a recalculation took of the names known from the look before:
  // the text each formula was evaluated as, and how many names it read.
  struct TNamesTaken {
    std::string Evaluated;
    std::size_t Count = 0;
  };
  // The values the lines of circles keep, by name, formula and how many
  // such lines stand above.
  struct THeldLine {
    std::string Name;  // upper case; empty where the line was not held
    std::string Text;
    int Nth = 0;
    Extended Value = 0;
  };

  // The definitions, in the order of a recalculation, each with the names
  // its formula reads; panel size TypedPanel (0..5) with TypedText in
  // place of its own formula. With Taken, the names known from the look
  // before are moved into the definitions, and Taken says what to give
  // back (GiveNamesBack).
  std::vector<TVarDefinition> Definitions(const TStringList& Globals, const TStringList& Params,
                                          int TypedPanel = -1, const std::string& TypedText = {},
                                          std::vector<TNamesTaken>* Taken = nullptr);
  // Keeps the names the definitions' formulas read for the next look.
  void GiveNamesBack(std::vector<TVarDefinition>& Defs, std::vector<TNamesTaken>& Taken);
  // Links the definitions and evaluates them in rounds until the links
  // stand (TSettling); Defs learn what they were seen to read.
  TVarLinks Settle(std::vector<TVarDefinition>& Defs, TVarValues& Out);
  // Writes the values and value texts a recalculation settled on, and
  // keeps what circle lines hold.
  void WriteBack(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links, TVarValues& V);
  // Writes V into the variable of line i's name, through Out.At. Without
  // Make a name that has no variable gets none for 0: a line that gives no
  // number makes none, and a read makes one with 0.
  void SetLineVariable(const std::string& Name, std::size_t i, Extended V, TVarValues& Out, bool Make);
  // The entry of Name's variable, -1 without one; looked for first at
  // Hint, which a routine of the functions script may have moved.
  int VarOf(const std::string& Name, int Hint) const;
  // A held line's value: that of the recalculation before, else Else.
  Extended HeldValue(const std::vector<TVarDefinition>& Defs, std::size_t i, int Nth, Extended Else);
  // Keeps what a recalculation's circle lines hold, for the next one.
  void KeepHeldLines(std::vector<THeldLine> Held);
  // Tells the host about the circles that were not there at the
  // recalculation before.
  void TellCircles(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links);

  TVarSolverHost& FHost;
  // The text each definition's formula was evaluated as at the last look,
  // and the names it reads, by the definition's place.
  std::vector<std::pair<std::string, std::vector<std::string>>> FFormulaNames;
  // Where the last recalculation left each definition's variable.
  std::vector<int> FLineVarAt;
  // The engine's hint of where each line's formula was found before.
  std::vector<TScriptExprHint> FLineHints;
  // The circles told ("ZZ -> YY -> ZZ"), so that each is told once.
  std::set<std::string> FToldCircles;
  // What the lines of circles hold: by the line's place, and by name,
  // formula and count (made at the first line not found at its place).
  std::vector<THeldLine> FHeld;
  std::optional<std::unordered_map<std::string, Extended>> FHeldByKey;
};

}  // namespace kl
