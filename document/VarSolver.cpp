#include "document/VarSolver.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

const char* const PanelNames[6] = {"DX", "DY", "DZ", "OX", "OY", "OZ"};

bool SplitDefinition(const std::string& Line, std::string& Name, std::string& Text) {
  return SplitGlobalLine(Line, Name, Text) && !Name.empty();
}

// One look at each line.
unsigned PanelNamesDefined(const TStringList& Lines) {
  unsigned Mask = 0;
  std::string N, T;
  for (int i = 0; i < Lines.Count(); ++i)
    if (SplitGlobalLine(Lines[i], N, T) && N.size() == 2)
      for (unsigned k = 0; k < 6; ++k)
        if (SameText(N, PanelNames[k])) Mask |= 1u << k;
  return Mask;
}

namespace {

// A circle as the messages name it.
std::string CircleText(const std::string& Path) { return TextLookup("circular_definition") + ": " + Path; }

// What identifies a line of a circle from one recalculation to the next is
// its name, its formula and how many such lines stand above it: that count
// for each line. Only a name given more than once can have such lines.
std::vector<int> HeldCounts(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links) {
  std::vector<int> Nth(Defs.size(), 0);
  std::unordered_map<std::string, int> Seen;
  for (std::size_t i = 0; i < Defs.size(); ++i)
    if (Defs[i].Panel < 0 && Links.Before[i] >= 0) Nth[i] = Seen[AnsiUpperCase(Defs[i].Name) + '=' + Defs[i].Text]++;
  return Nth;
}

std::string HeldKey(const std::string& UpperName, const std::string& Text, int Nth) {
  return UpperName + '=' + Text + '#' + std::to_string(Nth);
}

// A line of a circle: it is not evaluated and keeps its value.
bool HeldLine(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links, std::size_t i) {
  return Links.InCircle[i] && Defs[i].Panel < 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// One settling of the definitions: rounds of linking them and evaluating
// each once, after the ones it reads, until the links stand.

class TVarSolver::TSettling {
public:
  TSettling(TVarSolver& Solver, std::vector<TVarDefinition>& Defs, TVarValues& Out)
      : FSolver(Solver), FHost(Solver.FHost), FDefs(Defs), FOut(Out), N(Defs.size()) {}

  // The rounds; the links the last one stood on.
  TVarLinks Settle() {
    TakeOldValues();
    for (;;) {
      RunRound();
      // The links stand when every evaluation read what it was linked to
      // and the lines of each circle read one another: each line then had
      // the values of the lines that give what it reads.
      if (FRelink) continue;
      if (!MarkLinesGivingNoNumber()) break;
    }
    KeepVariablesUsed();
    return std::move(FLinks);
  }

private:
  using TSeen = TVarDefinition::TSeen;
  // How a line came to count as one that gives no number: for a failure of
  // its own, or with the ones it reads that did (Maybe), which a number it
  // then gives takes back once (NotMaybe). A long chain of such lines thus
  // takes a few rounds, not one round each.
  enum TMark : unsigned char { Unmarked, Maybe, NotMaybe, Sure };

  // Notes what each name had before the recalculation.
  void TakeOldValues();
  // Links the definitions and evaluates each once, after the ones it reads.
  void RunRound();
  // Links the definitions as they read now and starts the round's values.
  void Link();
  // Evaluates every definition after the ones it reads, a circle's lines
  // probed first.
  void EvaluateInOrder();
  // Evaluates definition i outside a circle and leaves its value in its
  // variable.
  void EvaluateDefinition(std::size_t I);
  // Evaluates definition i, noting what it reads: whether its formula
  // gives a number, and that number as Val.
  bool Evaluate(int i, bool Probing, bool Final, Extended& Val, std::string& Expr);
  // Compares what line i's evaluation read with its links.
  void NoteReads(int i, bool Probing, bool Gave, bool Final);
  // Evaluates circle c's lines once in line order, from the values they
  // hold, to see what they read.
  void Probe(std::size_t c);
  // Marks the lines found to give no number for a failure of their own;
  // whether there was any (another round then follows).
  bool MarkLinesGivingNoNumber();
  // Takes out the variables the rounds made that the last one does not
  // need.
  void KeepVariablesUsed();
  // Whether a definition gives Name (upper case or not).
  bool IsGiven(const std::string& Name);

  TVarSolver& FSolver;
  TVarSolverHost& FHost;
  std::vector<TVarDefinition>& FDefs;
  TVarValues& FOut;
  const std::size_t N;

  // What each name had before: a line of a circle keeps it (0 for a name
  // that had none), and so does a line that gives no number where no other
  // line gives its name.
  std::vector<Extended> FOldValue;
  // The names the definitions give, upper case, made at the first need:
  // only a read of one of them links lines.
  std::optional<std::unordered_set<std::string>> FGiven;
  // Each line's mark as one that gives no number.
  std::vector<TMark> FMark;
  // What the evaluations read, and the variables made from here on that
  // the round used.
  TEvalNotes FNotes;

  // --- the round's ---
  TVarLinks FLinks;
  // The links change when an evaluation read a name its line is not
  // linked to (a routine of the functions script reads names its formula
  // does not show), or when a line of a circle did not read a name it is
  // linked to.
  bool FRelink = false;
  // Each definition's circle (-1 none), and which circles were probed.
  std::vector<int> FCircleOf;
  std::vector<bool> FProbed;
  // A line reads one that may still change, or the value a circle holds.
  std::vector<bool> FUnsure, FReadsHeld;
  // The lines that gave no number: for a failure of their own, the same
  // reading a held value, and those that may have.
  std::vector<int> FGivesNone, FGivesNoneWithHeld, FGivesNoneMaybe;
};

void TVarSolver::TSettling::TakeOldValues() {
  FOut.At.assign(N, -1);
  FSolver.FLineHints.resize(N);
  FOldValue.assign(N, 0);
  for (std::size_t i = 0; i < N; ++i) {
    // Mostly where the recalculation before found it.
    const int At = FSolver.VarOf(FDefs[i].Name, i < FSolver.FLineVarAt.size() ? FSolver.FLineVarAt[i] : -1);
    FOut.At[i] = At;
    if (At >= 0) FOldValue[i] = FHost.VarValue(At);
  }
  FMark.assign(N, Unmarked);
  // The variables made from here on.
  FNotes.MadeFrom = FHost.VarCount();
}

bool TVarSolver::TSettling::IsGiven(const std::string& Name) {
  if (!FGiven) {
    FGiven.emplace();
    for (const TVarDefinition& D : FDefs) FGiven->insert(AnsiUpperCase(D.Name));
  }
  return FGiven->count(AnsiUpperCase(Name)) > 0;
}

void TVarSolver::TSettling::RunRound() {
  Link();
  EvaluateInOrder();
}

void TVarSolver::TSettling::Link() {
  FNotes.Used.clear();
  FLinks = LinkDefinitions(FDefs);
  if (!FLinks.Circles.empty() && FOut.Nth.empty()) FOut.Nth = HeldCounts(FDefs, FLinks);
  FOut.Val.assign(N, 0);
  FOut.Has.assign(N, false);
  FOut.Gave.assign(N, false);
  FOut.Expr.assign(N, std::string());
  FRelink = false;
  FProbed.assign(FLinks.Circles.size(), false);
  FCircleOf.assign(FLinks.Circles.empty() ? 0 : N, -1);
  for (std::size_t c = 0; c < FLinks.Circles.size(); ++c)
    for (const int D : FLinks.Circles[c]) FCircleOf[static_cast<std::size_t>(D)] = static_cast<int>(c);
  FUnsure.assign(N, false);
  FReadsHeld.assign(N, false);
  FGivesNone.clear();
  FGivesNoneWithHeld.clear();
  FGivesNoneMaybe.clear();
}

// A probe that gave a number unlinks the names given by lines that it did
// not read: the circle may close only through an operand of "and" or "or"
// never evaluated. One that failed may have read any name it shows, had it
// gone on. Final: the lines it reads had their values (none was held in a
// circle or may still change).
void TVarSolver::TSettling::NoteReads(int i, bool Probing, bool Gave, bool Final) {
  TVarDefinition& D = FDefs[i];
  // Which of its names it read, where that decides anything.
  std::vector<bool> Met(Probing ? (Gave ? D.Reads.size() : 0) : D.Seen.size(), false);
  for (std::string& R : FNotes.Read) {
    const auto It = std::find_if(D.Reads.begin(), D.Reads.end(), [&](const std::string& X) { return SameText(X, R); });
    if (It == D.Reads.end()) {
      if (IsGiven(R)) {
        D.Reads.push_back(std::move(R));
        FRelink = true;
      }
    } else if (const auto k = static_cast<std::size_t>(It - D.Reads.begin()); k < Met.size()) {
      Met[k] = true;
    }
  }
  FNotes.Read.clear();
  if (!Probing) {
    for (std::size_t k = 0; k < D.Seen.size(); ++k)
      if (!D.Linked(k) && Met[k]) {
        D.Seen[k] = Final || D.Seen[k] == TSeen::UnreadAgain ? TSeen::Read : TSeen::Relinked;
        FRelink = true;
      }
    return;
  }
  for (std::size_t k = 0; k < Met.size(); ++k) {
    if (Met[k] || !D.Linked(k) || (k < D.Seen.size() && D.Seen[k] == TSeen::Read) || !IsGiven(D.Reads[k]))
      continue;
    D.Seen.resize(D.Reads.size(), TSeen::Unknown);
    D.Seen[k] = D.Seen[k] == TSeen::Relinked ? TSeen::UnreadAgain : TSeen::Unread;
    FRelink = true;
  }
}

bool TVarSolver::TSettling::Evaluate(int i, bool Probing, bool Final, Extended& Val, std::string& Expr) {
  const TVarDefinition& D = FDefs[static_cast<std::size_t>(i)];
  bool Gave = false;
  const std::size_t Used = FNotes.Used.size();
  if (D.Panel >= 0) {
    Extended Value = 0;
    Gave = TextToReal(FHost.EvaluatePanel(D.Panel, D.Text, FNotes), Value);
    if (Gave) Val = static_cast<Double>(Value);
  } else {
    Expr = FHost.EvaluateLine(D.Text, FSolver.FLineHints[static_cast<std::size_t>(i)], FNotes);
    Gave = IsPlainNumber(Expr) && TextToReal(Expr, Val);
  }
  NoteReads(i, Probing, Gave, Final);
  if (!Gave) {
    // What a failing evaluation met on its way depends on the engine's
    // way through it: it counts as reading every variable it shows.
    FNotes.Used.resize(Used);
    FHost.MakeVariablesShown(D.Text, FNotes);
  }
  if (Gave && FMark[static_cast<std::size_t>(i)] == Maybe) {
    FDefs[static_cast<std::size_t>(i)].Number = true;
    FMark[static_cast<std::size_t>(i)] = NotMaybe;
    FRelink = true;
  }
  return Gave;
}

// As a pass over them would, from the values they hold and those of the
// lines they read outside it: what they read shows whether they read one
// another at all. Starting from the held values, the same lines give the
// same answer at every recalculation.
void TVarSolver::TSettling::Probe(std::size_t c) {
  const std::vector<int>& Circle = FLinks.Circles[c];
  std::vector<Extended> Now(Circle.size());
  const auto Place = [&](int j) { return std::lower_bound(Circle.begin(), Circle.end(), j) - Circle.begin(); };
  for (std::size_t k = 0; k < Circle.size(); ++k) {
    const auto i = static_cast<std::size_t>(Circle[k]);
    Now[k] = FDefs[i].Panel >= 0 ? FHost.PanelStored(FDefs[i].Panel)
                                 : FSolver.HeldValue(FDefs, i, FOut.Nth[i], FOldValue[i]);
  }
  for (std::size_t k = 0; k < Circle.size(); ++k) {
    const int i = Circle[k];
    const TVarDefinition& D = FDefs[static_cast<std::size_t>(i)];
    for (const int j : FLinks.Uses[static_cast<std::size_t>(i)])
      if (FCircleOf[static_cast<std::size_t>(j)] == static_cast<int>(c))
        FSolver.SetLineVariable(FDefs[j].Name, static_cast<std::size_t>(j), Now[static_cast<std::size_t>(Place(j))], FOut,
                                false);
      else if (FOut.Has[j])
        FSolver.SetLineVariable(FDefs[j].Name, static_cast<std::size_t>(j), FOut.Val[j], FOut, FOut.Gave[j]);
    if (D.Itself || D.Text.empty()) continue;
    std::string Expr;
    (void)Evaluate(i, true, false, Now[k], Expr);
  }
}

void TVarSolver::TSettling::EvaluateInOrder() {
  for (const int i : FLinks.Order) {
    const auto I = static_cast<std::size_t>(i);
    if (FLinks.InCircle[I] && !FProbed[static_cast<std::size_t>(FCircleOf[I])]) {
      Probe(static_cast<std::size_t>(FCircleOf[I]));
      FProbed[static_cast<std::size_t>(FCircleOf[I])] = true;
    }
    if (HeldLine(FDefs, FLinks, I)) {
      // Held still: the value the line kept at the recalculations before,
      // else its name's value when the circle came.
      FOut.Val[I] = FSolver.HeldValue(FDefs, I, FOut.Nth[I], FOldValue[I]);
      FOut.Has[I] = true;
      FOut.Gave[I] = true;
      continue;
    }
    EvaluateDefinition(I);
  }
}

// A line that gives no number leaves its name the value of the line of that
// name before it, to which it is then linked. It counts as one only for a
// failure of its own: where a line it reads may still change (one that
// failed in this round and is not linked yet, or one reading such a line),
// it waits for the next round. One that reads the value a circle holds
// waits until the circles stand.
void TVarSolver::TSettling::EvaluateDefinition(std::size_t I) {
  const int i = static_cast<int>(I);
  const TVarDefinition& D = FDefs[I];
  bool Doubt = false;
  for (const int j : FLinks.Uses[I]) {
    const auto J = static_cast<std::size_t>(j);
    Doubt = Doubt || FUnsure[J];
    FReadsHeld[I] = FReadsHeld[I] || FReadsHeld[J] || FLinks.InCircle[J];
    if (FOut.Has[j]) FSolver.SetLineVariable(FDefs[j].Name, J, FOut.Val[j], FOut, FOut.Gave[j]);
  }
  FUnsure[I] = Doubt;
  const bool Final = !Doubt && !FReadsHeld[I];
  if (D.Panel >= 0) {
    // A size in a circle, or named by its own name, keeps its stored
    // value. Its formula's value text reads as a real parameter's: the
    // empty text as 0; another text that is no number leaves the stored
    // value.
    Extended V = FHost.PanelStored(D.Panel);
    if (!FLinks.InCircle[I] && !D.Itself && !D.Text.empty()) {
      std::string Expr;
      (void)Evaluate(i, false, Final, V, Expr);
    }
    FOut.Val[I] = V;
    FOut.Has[I] = true;
    FOut.Gave[I] = true;
    FOut.Expr[I] = FloatToStr(static_cast<Double>(V));
  } else {
    const bool Gave = Evaluate(i, false, Final, FOut.Val[I], FOut.Expr[I]);
    const int B = FLinks.Before[I];
    if (!Gave && FMark[I] == Maybe && Final) FMark[I] = Sure;
    if (!Gave && D.Number && B >= 0) {
      if (!Doubt)
        (FReadsHeld[I] ? FGivesNoneWithHeld : FGivesNone).push_back(i);
      else if (FMark[I] == Unmarked)
        FGivesNoneMaybe.push_back(i);
      // Its value is already the one it leaves where the line before it
      // has its value.
      FUnsure[I] = Doubt || !FOut.Has[B] || FUnsure[static_cast<std::size_t>(B)];
    }
    // A value that is no number leaves the name the value it had: that of
    // the line of the name before this one, else the variable's (0 where
    // there was none). The lines after it read that value, not one a round
    // before left.
    if (!Gave && B >= 0 && FOut.Has[B]) {
      FOut.Val[I] = FOut.Val[B];
      FReadsHeld[I] =
          FReadsHeld[I] || FReadsHeld[static_cast<std::size_t>(B)] || FLinks.InCircle[static_cast<std::size_t>(B)];
    } else if (!Gave) {
      FOut.Val[I] = FOldValue[I];
    }
    FOut.Has[I] = true;
    FOut.Gave[I] = Gave;
  }
  // One that gives no number leaves its name's variable as it was: it
  // makes none.
  FSolver.SetLineVariable(D.Name, I, FOut.Val[I], FOut, FOut.Gave[I]);
}

// Those that read a held value count only when no other line failed.
bool TVarSolver::TSettling::MarkLinesGivingNoNumber() {
  if (FGivesNone.empty()) FGivesNone = std::move(FGivesNoneWithHeld);
  if (FGivesNone.empty()) return false;
  for (const int i : FGivesNone) {
    FDefs[static_cast<std::size_t>(i)].Number = false;
    FMark[static_cast<std::size_t>(i)] = Sure;
  }
  for (const int i : FGivesNoneMaybe) {
    FDefs[static_cast<std::size_t>(i)].Number = false;
    FMark[static_cast<std::size_t>(i)] = Maybe;
  }
  return true;
}

// Those that no definition gives a number and no evaluation of the last
// round used: an earlier round may have given or read what the last one
// does not. One that gave no number used the variables its text shows, not
// what it met before it failed, which depends on the engine's way through
// it.
void TVarSolver::TSettling::KeepVariablesUsed() {
  const int MadeFrom = FNotes.MadeFrom;
  const int Count = FHost.VarCount();
  if (MadeFrom < 0 || Count <= MadeFrom) return;
  std::vector<bool> Keep(static_cast<std::size_t>(Count - MadeFrom), false);
  for (const int At : FNotes.Used)
    if (At < Count) Keep[static_cast<std::size_t>(At - MadeFrom)] = true;
  for (std::size_t i = 0; i < N; ++i) {
    if (!FOut.Gave[i]) continue;
    // Mostly where the line wrote it.
    const int At = FSolver.VarOf(FDefs[i].Name, FOut.At[i]);
    if (At >= MadeFrom) Keep[static_cast<std::size_t>(At - MadeFrom)] = true;
  }
  FHost.DropVars(MadeFrom, Keep);
}

// ---------------------------------------------------------------------------
// The solver

std::vector<TVarDefinition> TVarSolver::Definitions(const TStringList& Globals, const TStringList& Params,
                                                    int TypedPanel, const std::string& TypedText,
                                                    std::vector<TNamesTaken>* Taken) {
  std::vector<TVarDefinition> Defs;
  Defs.reserve(static_cast<std::size_t>(Globals.Count() + 6 + Params.Count()));
  const auto AddLines = [&](const TStringList& Lines) {
    for (int i = 0; i < Lines.Count(); ++i) {
      TVarDefinition D;
      if (SplitDefinition(Lines[i], D.Name, D.Text)) Defs.push_back(std::move(D));
    }
  };
  AddLines(Globals);
  const unsigned Followed = PanelNamesDefined(Globals) | PanelNamesDefined(Params);
  for (int k = 0; k < 6; ++k) {
    std::string Formula;
    // A size the globals or a line define follows their variable: it
    // defines none, whatever was typed.
    if (!FHost.PanelFormula(k, Formula) || (Followed >> k & 1u)) continue;
    TVarDefinition D;
    D.Name = PanelNames[k];
    D.Panel = k;
    D.Text = k == TypedPanel ? TypedText : std::move(Formula);
    D.Itself = SameText(Trim(D.Text), D.Name);
    Defs.push_back(std::move(D));
  }
  AddLines(Params);
  // A recalculation after an edit mostly meets the lines of the one before
  // at their places: their names are taken over without a parse.
  std::vector<std::pair<std::string, std::vector<std::string>>> Known(Taken ? 0 : Defs.size());
  if (Taken) Taken->assign(Defs.size(), {});
  for (std::size_t i = 0; i < Defs.size(); ++i) {
    TVarDefinition& D = Defs[i];
    if (D.Itself || D.Text.empty() || IsPlainNumber(D.Text)) continue;
    std::string Evaluated = FHost.EngineText(D.Text);
    const bool Seen = i < FFormulaNames.size() && FFormulaNames[i].first == Evaluated;
    if (Taken) {
      D.Reads = Seen ? std::move(FFormulaNames[i].second) : FHost.NamesIn(Evaluated);
      (*Taken)[i] = {std::move(Evaluated), D.Reads.size()};
    } else {
      D.Reads = Seen ? FFormulaNames[i].second : FHost.NamesIn(Evaluated);
      Known[i] = {std::move(Evaluated), D.Reads};
    }
  }
  // Taken, they are all given back after the recalculation, or none are.
  FFormulaNames = std::move(Known);
  return Defs;
}

void TVarSolver::GiveNamesBack(std::vector<TVarDefinition>& Defs, std::vector<TNamesTaken>& Taken) {
  FFormulaNames.resize(Defs.size());
  for (std::size_t i = 0; i < Defs.size(); ++i) {
    // What an evaluation was seen to read came after the formula's names.
    Defs[i].Reads.resize(std::min(Taken[i].Count, Defs[i].Reads.size()));
    FFormulaNames[i] = {std::move(Taken[i].Evaluated), std::move(Defs[i].Reads)};
  }
}

int TVarSolver::VarOf(const std::string& Name, int Hint) const {
  if (Hint >= 0 && Hint < FHost.VarCount() && SameText(FHost.VarName(Hint), Name)) return Hint;
  return FHost.FindVar(Name);
}

Extended TVarSolver::HeldValue(const std::vector<TVarDefinition>& Defs, std::size_t i, int Nth, Extended Else) {
  const std::string Name = AnsiUpperCase(Defs[i].Name);
  // Mostly at its place of the recalculation before.
  if (i < FHeld.size()) {
    const THeldLine& H = FHeld[i];
    if (H.Nth == Nth && H.Name == Name && H.Text == Defs[i].Text) return H.Value;
  }
  if (!FHeldByKey) {
    FHeldByKey.emplace();
    for (const THeldLine& H : FHeld)
      if (!H.Name.empty()) FHeldByKey->emplace(HeldKey(H.Name, H.Text, H.Nth), H.Value);
  }
  const auto Kept = FHeldByKey->find(HeldKey(Name, Defs[i].Text, Nth));
  return Kept != FHeldByKey->end() ? Kept->second : Else;
}

void TVarSolver::KeepHeldLines(std::vector<THeldLine> Held) {
  FHeld = std::move(Held);
  FHeldByKey.reset();
}

void TVarSolver::SetLineVariable(const std::string& Name, std::size_t i, Extended V, TVarValues& Out, bool Make) {
  int& At = Out.At[i];
  At = VarOf(Name, At);
  if (At >= 0)
    FHost.SetVarValue(At, V);
  else if (Make || V != 0)
    At = FHost.AddVar(Name, V);
}

TVarLinks TVarSolver::Settle(std::vector<TVarDefinition>& Defs, TVarValues& Out) {
  return TSettling(*this, Defs, Out).Settle();
}

void TVarSolver::TellCircles(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links) {
  std::set<std::string> Now;
  std::string New;
  for (const std::vector<int>& C : Links.Circles) {
    const std::string Path = CirclePath(Defs, Links, C, C[0]);
    Now.insert(Path);
    if (!FToldCircles.count(Path))
      New += (New.empty() ? "" : "\n") + CircleText(Path);
  }
  if (!FHost.HearsCircles()) {
    // Nobody listens: a circle still counts as untold, one mended is
    // forgotten.
    std::erase_if(FToldCircles, [&](const std::string& P) { return !Now.count(P); });
    return;
  }
  // A circle mended and made again is told again.
  FToldCircles = std::move(Now);
  if (!New.empty()) FHost.TellCircles(New + "\n" + TextLookup("circular_values_held"));
}

void TVarSolver::WriteBack(const std::vector<TVarDefinition>& Defs, const TVarLinks& Links, TVarValues& V) {
  const std::size_t N = Defs.size();
  // Each name ends with its last line's value, as a pass in line order
  // leaves it.
  std::vector<THeldLine> Held(Links.Circles.empty() ? 0 : N);
  // A circle's lines keep their value texts as they keep their values.
  std::vector<TValueText> Texts;
  Texts.reserve(N);
  for (std::size_t i = 0; i < N; ++i) {
    if (HeldLine(Defs, Links, i))
      Held[i] = {AnsiUpperCase(Defs[i].Name), Defs[i].Text, V.Nth[i], V.Val[i]};
    else
      Texts.push_back({Defs[i].Name, V.Expr[i]});
    if (V.Has[i]) SetLineVariable(Defs[i].Name, i, V.Val[i], V, V.Gave[i]);
  }
  FHost.SetValueTexts(Texts);
  KeepHeldLines(std::move(Held));
  FLineVarAt = std::move(V.At);
}

void TVarSolver::Recalculate(const TStringList& Globals, const TStringList& Params) {
  // Each definition is evaluated once, after the ones it reads, with the
  // value of the line that gives each name it reads (one name may have
  // several lines); a pass in line order would need as many passes as
  // lines read ones below them.
  std::vector<TNamesTaken> Taken;
  std::vector<TVarDefinition> Defs = Definitions(Globals, Params, -1, {}, &Taken);
  TVarValues V;
  const TVarLinks Links = Settle(Defs, V);
  for (std::size_t i = 0; i < Defs.size(); ++i)
    if (Defs[i].Panel >= 0) FHost.HoldPanel(Defs[i].Panel, Links.InCircle[i] || Defs[i].Itself);
  TellCircles(Defs, Links);
  WriteBack(Defs, Links, V);
  GiveNamesBack(Defs, Taken);
}

std::string TVarSolver::PanelFormulaCircle(const TStringList& Globals, const TStringList& Params, int Index,
                                           const std::string& Text) {
  std::vector<TVarDefinition> Defs = Definitions(Globals, Params, Index, Text);
  TVarValues V;
  const TVarLinks Links = Settle(Defs, V);
  for (const std::vector<int>& C : Links.Circles)
    for (int D : C)
      if (Defs[D].Panel == Index) return CircleText(CirclePath(Defs, Links, C, D));
  return {};
}

std::string TVarSolver::LinesCircle(const TStringList& Globals, const TStringList& Params) {
  std::vector<TVarDefinition> Defs = Definitions(Globals, Params);
  TVarValues V;
  const TVarLinks Links = Settle(Defs, V);
  // The parameter lines' definitions come last.
  std::size_t FirstParam = Defs.size();
  std::string Name, Text;
  for (int i = 0; i < Params.Count(); ++i)
    if (SplitDefinition(Params[i], Name, Text)) --FirstParam;
  std::string Message;
  for (const std::vector<int>& C : Links.Circles) {
    // A circle of the globals and the panel's sizes alone is mended in the
    // globals file and the panel bar.
    const auto Line = std::find_if(C.begin(), C.end(), [&](int D) { return static_cast<std::size_t>(D) >= FirstParam; });
    if (Line == C.end()) continue;
    if (!Message.empty()) Message += "\n\n";
    Message += CircleText(CirclePath(Defs, Links, C, *Line));
    for (int D : C) Message += "\n" + Defs[D].Name + "=" + Defs[D].Text;
  }
  return Message;
}

}  // namespace kl
