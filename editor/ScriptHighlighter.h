// Syntax colouring of the script language in a text editor: reserved words
// bold, comments ("//" to the line end, "{ }" and "(* *)" over several
// lines), strings and numbers each in their colour.
#pragma once
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <string>
#include <vector>

class QTextDocument;

namespace kl {

// The kind of a run of text.
enum class TScriptTokenKind { Text, Reserved, Comment, String, Number };

struct TScriptToken {
  int Start = 0;   // 0-based, in bytes of the line
  int Length = 0;
  TScriptTokenKind Kind = TScriptTokenKind::Text;
};

// Splits one line into coloured runs (plain text is not reported). State is
// the open comment carried over from the line before: 0 none, 1 "{", 2
// "(*"; on return it is the state at the end of this line.
std::vector<TScriptToken> ScanScriptLine(const std::string& Line, int& State);

class TScriptHighlighter : public QSyntaxHighlighter {
public:
  explicit TScriptHighlighter(QTextDocument* Document);

protected:
  void highlightBlock(const QString& Text) override;

private:
  QTextCharFormat FReserved, FComment, FString, FNumber;
};

}  // namespace kl
