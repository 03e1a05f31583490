// Shared set-up of the GUI tests: one application object for the program and
// the switch of the main length unit.
#pragma once
#include <QApplication>
#include <gtest/gtest.h>
#include <string>
#include "geometry/BaseObjs.h"
#include "geometry/LengUnits.h"
#include "platform/SysUtils.h"
#include "tests/support/FakeDocument.h"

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

}  // namespace kl::test
