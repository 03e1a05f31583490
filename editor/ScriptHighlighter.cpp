/*
 * Splits script text into runs one line at a time and gives each run its format. highlightBlock
 * fetches the comment state that the block before ended with, passes it through ScanScriptLine and
 * stores the result for the next block, so a comment can span lines. The scanner itself knows
 * nothing of Qt and can be called with any line and state.
 */
#include "editor/ScriptHighlighter.h"
#include <QFont>
#include <QTextDocument>
#include <cctype>
#include "script/ScriptParser.h"
#include "script/ScriptRegistry.h"

namespace kl {

namespace {

// The character functions are undefined for negative values, which a plain char above 127 may
// have; hence the cast.
bool IdentStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; }
bool IdentChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }
bool Digit(char C) { return std::isdigit(static_cast<unsigned char>(C)) != 0; }

}  // namespace

std::vector<TScriptToken> ScanScriptLine(const std::string& Line, int& State) {
  std::vector<TScriptToken> R;
  const int N = static_cast<int>(Line.size());
  int I = 0;
  auto Add = [&](int Start, int End, TScriptTokenKind Kind) {
    // Empty runs are dropped, such as an open comment carried over an empty line.
    if (End > Start) R.push_back({Start, End - Start, Kind});
  };
  // The end of an open comment of State from I on; N when it runs on.
  auto CommentEnd = [&](int From) {
    // State changes only when the closing mark is found. Otherwise it stays set, and the next line
    // begins inside the comment.
    if (State == 1) {
      const auto P = Line.find('}', static_cast<std::size_t>(From));
      if (P == std::string::npos) return N;
      State = 0;
      return static_cast<int>(P) + 1;
    }
    const auto P = Line.find("*)", static_cast<std::size_t>(From));
    if (P == std::string::npos) return N;
    State = 0;
    return static_cast<int>(P) + 2;
  };
  if (State != 0) {
    const int E = CommentEnd(0);
    Add(0, E, TScriptTokenKind::Comment);
    I = E;
  }
  while (I < N) {
    const char C = Line[static_cast<std::size_t>(I)];
    const char Next = I + 1 < N ? Line[static_cast<std::size_t>(I + 1)] : '\0';
    if (C == '/' && Next == '/') {
      Add(I, N, TScriptTokenKind::Comment);
      break;
    }
    if (C == '{' || (C == '(' && Next == '*')) {
      State = C == '{' ? 1 : 2;
      // The search starts behind the opening mark, so the star in "(*)" doesn't count as part of a
      // closing one.
      const int E = CommentEnd(I + (State == 1 ? 1 : 2));
      Add(I, E, TScriptTokenKind::Comment);
      I = E;
      continue;
    }
    if (C == '\'') {
      int E = I + 1;
      while (E < N) {
        if (Line[static_cast<std::size_t>(E)] == '\'') {
          // A doubled quote belongs to the string: 'It''s' is one run of 7 characters. A string
          // without a closing quote ends with the line and isn't carried over.
          if (E + 1 < N && Line[static_cast<std::size_t>(E + 1)] == '\'') {
            E += 2;
            continue;
          }
          ++E;
          break;
        }
        ++E;
      }
      Add(I, E, TScriptTokenKind::String);
      I = E;
      continue;
    }
    if (IdentStart(C)) {
      int E = I + 1;
      while (E < N && IdentChar(Line[static_cast<std::size_t>(E)])) ++E;
      if (IsScriptReservedWord(ScriptKey(Line.substr(static_cast<std::size_t>(I),
                                                     static_cast<std::size_t>(E - I)))))
        Add(I, E, TScriptTokenKind::Reserved);
      // Names that aren't reserved are stepped over whole, so the digits in X10 are not taken for
      // a number.
      I = E;
      continue;
    }
    // A "$" counts as a number only with a hex digit right after it; otherwise it is plain text.
    if (Digit(C) || (C == '$' && std::isxdigit(static_cast<unsigned char>(Next)))) {
      const bool Hex = C == '$';
      int E = I + 1;
      while (E < N) {
        const unsigned char D = static_cast<unsigned char>(Line[static_cast<std::size_t>(E)]);
        if (!(Hex ? std::isxdigit(D) : (std::isdigit(D) || D == '.'))) break;
        ++E;
      }
      Add(I, E, TScriptTokenKind::Number);
      I = E;
      continue;
    }
    ++I;
  }
  return R;
}

TScriptHighlighter::TScriptHighlighter(QTextDocument* Document) : QSyntaxHighlighter(Document) {
  FReserved.setFontWeight(QFont::Bold);
  FComment.setForeground(Qt::darkGreen);
  FComment.setFontItalic(true);
  FString.setForeground(Qt::blue);
  FNumber.setForeground(Qt::darkMagenta);
}

void TScriptHighlighter::highlightBlock(const QString& Text) {
  // Qt gives -1 for a block with no state yet or no block before it; that counts as no open
  // comment.
  int State = previousBlockState() < 0 ? 0 : previousBlockState();
  // Positions are counted on the Latin-1 form, one byte per character.
  const std::string Line = Text.toLatin1().toStdString();
  for (const TScriptToken& T : ScanScriptLine(Line, State)) {
    const QTextCharFormat* F = &FReserved;
    switch (T.Kind) {
      case TScriptTokenKind::Comment: F = &FComment; break;
      case TScriptTokenKind::String: F = &FString; break;
      case TScriptTokenKind::Number: F = &FNumber; break;
      default: break;
    }
    setFormat(T.Start, T.Length, *F);
  }
  // When this differs from the block's former state, Qt highlights the next block again, so
  // opening or closing a comment recolours the lines below.
  setCurrentBlockState(State);
}

}  // namespace kl
