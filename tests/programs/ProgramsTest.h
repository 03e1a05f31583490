// The one application object of the program-shell tests.
#pragma once
#include <QApplication>

namespace kl::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "programs_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace kl::test
