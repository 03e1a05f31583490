// The small calculator of the formula fields: a four-function engine and the
// dialog that drives it.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include "platform/Types.h"

class QLineEdit;

namespace kl {

class TMultLang;

// Immediate-execution calculator as on a desk: an operator applies the
// pending one first.
class TCalcEngine {
public:
  explicit TCalcEngine(Integer Decimals = 3) : FDecimals(Decimals) {}

  void Digit(char D);       // '0'..'9'
  void Point();             // decimal separator
  void Operator(char Op);   // '+', '-', '*', '/'
  void Equals();
  void Clear();             // everything
  void ClearEntry();        // the number being typed
  void Back();              // last typed character
  void ChangeSign();
  // Feeds a key: digits, ".", ",", operators, "=", Enter is "=", Escape is C.
  // False for a character the calculator does not take.
  bool Key(char C);

  // The display: the number being typed, or the last result with at most
  // Decimals decimals; "Error" after a division by zero.
  std::string Display() const;
  Extended Value() const { return FEntryActive ? EntryValue() : FAccu; }
  bool Error() const { return FError; }
  void SetValue(Extended V);

private:
  Extended EntryValue() const;
  void Apply();

  Integer FDecimals;
  std::string FEntry;  // typed text with "." as separator
  bool FEntryActive = false;
  Extended FAccu = 0;
  char FPending = 0;
  bool FError = false;
};

class TCalculatorDlg : public QDialog {
public:
  TCalculatorDlg(QWidget* Owner, Integer Decimals);
  ~TCalculatorDlg() override;
  TCalcEngine& Engine() { return FEngine; }
  Extended Value() const { return FEngine.Value(); }

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void Refresh();
  TCalcEngine FEngine;
  QLineEdit* FDisplay;
  std::unique_ptr<TMultLang> FMultLang;
};

// Shows the calculator modally; true and the value when confirmed.
bool ExecuteCalculator(QWidget* Owner, Integer Decimals, Extended& Value);

}  // namespace kl
