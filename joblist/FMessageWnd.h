// The message window of the operator panel: machine messages in large type
// above every other window, with C-style escape sequences decoded. There is
// at most one; it is made on first use and kept.
#pragma once
#include <QDialog>
#include <string>

class QLabel;

namespace kl {

class TMessageWindow : public QDialog {
public:
  TMessageWindow();
  QLabel* Label1() const { return FLabel; }
  // The window as large as its text, at least MinWidth x MinHeight.
  void FitToText();
  static constexpr int MinWidth = 100, MinHeight = 50;
  // The panel's border around the label.
  static constexpr int Border = 10;

private:
  QLabel* FLabel;
};

// Shows Text in the message window; an empty Text closes it.
void ShowMessageWindow(const std::string& Text);
// Text with its escape sequences (\n, \t, \x41, \101, \\ ...) replaced.
std::string DecodeEscapes(const std::string& Text);
// The window, nil before its first use.
TMessageWindow* MessageWindow();
// Shut-down: frees the window.
void DoneMessageWindow();

}  // namespace kl
