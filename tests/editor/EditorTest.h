// Shared set-up of the GUI tests: one application object for the program and
// a stand-in for the document's evaluation of expressions.
#pragma once
#include <QApplication>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "geometry/BaseObjs.h"
#include "geometry/LengUnits.h"
#include "platform/SysUtils.h"

namespace kl::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "editor_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Base of the fixtures with widgets: the application exists before the
// fixture's members.
struct QtFixture : ::testing::Test {
  QtFixture() { App(); }
};

// Plain numbers evaluate to themselves, known formulas to their table
// value, anything else to nothing.
struct FakeEvaluator {
  std::map<std::string, std::string> Results;
  int Calls = 0;
  std::string operator()(const std::string& Text) {
    ++Calls;
    Extended v;
    if (TextToReal(Text, v) && !Trim(Text).empty()) return Text;
    auto it = Results.find(Trim(Text));
    return it == Results.end() ? std::string() : it->second;
  }
};

// A root object standing for the document: parameters made with it as parent
// evaluate through the fake evaluator.
struct FakeDoc {
  FakeEvaluator Eval;
  TChangingObject Root;
  FakeDoc() {
    Root.OnEvaluate = [this](const std::string& t) { return Eval(t); };
  }
};

// Installs the application's unit-change handler on the main unit and puts
// the unit back to mm afterwards.
class UnitGuard {
public:
  explicit UnitGuard(Integer Id = 0) {
    MainLengUnit().SetOnChange([](TLengUnit* U) { LengUnitChanged(U); });
    MainLengUnit().SetUnitId(Id);
  }
  ~UnitGuard() {
    MainLengUnit().SetUnitId(0);
    MainLengUnit().SetOnChange(nullptr);
  }
};

class SeparatorGuard {
public:
  explicit SeparatorGuard(char Decimal) : saved_(FormatSettings()) {
    FormatSettings().DecimalSeparator = Decimal;
    if (Decimal == ',') FormatSettings().ListSeparator = ';';
  }
  ~SeparatorGuard() { FormatSettings() = saved_; }

private:
  TFormatSettings saved_;
};

}  // namespace kl::test
