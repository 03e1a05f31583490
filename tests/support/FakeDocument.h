// Stand-ins for the document in tests of the layers below it: an evaluator
// of expression texts and a root object that evaluates through it; and a
// guard for the process-wide number separators.
// Header-only, so that test programs without the support sources use it too.
#pragma once
#include <map>
#include <string>
#include "geometry/BaseObjs.h"
#include "platform/SysUtils.h"

namespace kl {

// Numbers come back unchanged, known expressions give their value text,
// anything else the empty text.
struct FakeEvaluator {
  std::map<std::string, std::string> Results;
  int Calls = 0;
  std::string operator()(const std::string& Text) {
    ++Calls;
    Extended v;
    if (TextToReal(Text, v)) return Text;
    auto it = Results.find(Text);
    return it == Results.end() ? std::string() : it->second;
  }
};

// A root that knows a document: its OnEvaluate is the fake evaluator.
struct FakeDoc {
  FakeEvaluator Eval;
  TChangingObject Root;
  FakeDoc() {
    Root.OnEvaluate = [this](const std::string& t) { return Eval(t); };
  }
};

class SeparatorsGuard {
public:
  SeparatorsGuard(char Decimal, char List) : saved_(FormatSettings()) {
    FormatSettings().DecimalSeparator = Decimal;
    FormatSettings().ListSeparator = List;
  }
  ~SeparatorsGuard() { FormatSettings() = saved_; }

private:
  TFormatSettings saved_;
};

}  // namespace kl
