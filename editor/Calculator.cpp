/*
 * Runs a four-function calculator and wraps it in a modal dialog. Typed characters collect as text
 * in the entry; an operator, the equals key or OK folds the entry into the accumulator through
 * Apply, using the operator stored earlier. Keypad and keyboard drive the same engine. A division
 * by zero locks the engine until it is cleared, and ExecuteCalculator then returns no value.
 */
#include "editor/Calculator.h"
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"
#include "platform/SysUtils.h"

namespace kl {

void TCalcEngine::Digit(char D) {
  if (FError || D < '0' || D > '9') return;
  if (!FEntryActive) {
    FEntry.clear();
    FEntryActive = true;
  }
  // A lone zero is replaced, so 0 then 5 gives "5", while "0." keeps its zero.
  if (FEntry == "0") FEntry.clear();
  // Further digits are dropped silently once the entry has 18 characters, the point included.
  if (FEntry.size() < 18) FEntry.push_back(D);
}

void TCalcEngine::Point() {
  if (FError) return;
  if (!FEntryActive) {
    FEntry = "0";
    FEntryActive = true;
  }
  if (FEntry.empty()) FEntry = "0";
  if (FEntry.find('.') == std::string::npos) FEntry.push_back('.');
}

Extended TCalcEngine::EntryValue() const {
  Extended v = 0;
  // An empty entry counts as 0, so 8, "/", CE, "=" is a division by zero. The invariant format
  // fits the "." kept in the entry whatever the locale.
  if (FEntry.empty() || !TryStrToFloat(FEntry, v, InvariantFormat())) return 0;
  return v;
}

// There is no operator precedence: for 2 + 3 * 4 = the "+" loads 2, the "*" makes 5 and the "="
// makes 20.
void TCalcEngine::Apply() {
  const Extended x = EntryValue();
  switch (FPending) {
    case '+': FAccu += x; break;
    case '-': FAccu -= x; break;
    case '*': FAccu *= x; break;
    case '/':
      if (x == 0) {
        FError = true;
        FAccu = 0;
      } else {
        FAccu /= x;
      }
      break;
    default: FAccu = x; break;
  }
  FEntryActive = false;
}

void TCalcEngine::Operator(char Op) {
  if (FError) return;
  // Without a new entry only the pending operator changes, so 5 + - 2 = gives 3.
  if (FEntryActive) Apply();
  FPending = Op;
}

void TCalcEngine::Equals() {
  if (FError) return;
  if (FEntryActive) Apply();
  // With no operator pending, the next number typed replaces the result instead of being combined
  // with it.
  FPending = 0;
}

void TCalcEngine::Clear() {
  FEntry.clear();
  FEntryActive = false;
  FAccu = 0;
  FPending = 0;
  FError = false;
}

void TCalcEngine::ClearEntry() {
  if (FError) return Clear();
  FEntry.clear();
  // An active but empty entry shows 0 and leaves accumulator and pending operator alone, so the
  // second operand can be typed again.
  FEntryActive = true;
}

void TCalcEngine::Back() {
  // Only typed text can be shortened; a result stays as it is.
  if (FError || !FEntryActive || FEntry.empty()) return;
  FEntry.pop_back();
  if (FEntry == "-") FEntry.clear();
}

void TCalcEngine::ChangeSign() {
  if (FError) return;
  if (FEntryActive) {
    if (!FEntry.empty() && FEntry[0] == '-')
      FEntry.erase(0, 1);
    else if (!FEntry.empty())
      FEntry.insert(0, "-");
  } else {
    // Right after an operator this negates the first operand, as nothing has been typed yet.
    FAccu = -FAccu;
  }
}

void TCalcEngine::SetValue(Extended V) {
  Clear();
  FAccu = V;
}

// True means the character belongs to the calculator, even if its state made it ignore the key.
bool TCalcEngine::Key(char C) {
  if (C >= '0' && C <= '9') {
    Digit(C);
  } else if (C == '.' || C == ',') {
    Point();
  } else if (C == '+' || C == '-' || C == '*' || C == '/') {
    Operator(C);
  } else if (C == '=' || C == '\r' || C == '\n') {
    Equals();
  } else if (C == 27) {
    Clear();
  } else if (C == 8) {
    Back();
  } else {
    return false;
  }
  return true;
}

std::string TCalcEngine::Display() const {
  if (FError) return "Error";
  if (FEntryActive) {
    std::string s = FEntry.empty() ? "0" : FEntry;
    const auto p = s.find('.');
    if (p != std::string::npos) s[p] = FormatSettings().DecimalSeparator;
    return s;
  }
  // Three decimals give the pattern "0.###", which shows 2.5 without trailing zeros.
  return FormatFloat("0." + std::string(FDecimals > 0 ? FDecimals : 0, '#'), FAccu);
}

// ---------------------------------------------------------------------------

TCalculatorDlg::TCalculatorDlg(QWidget* Owner, Integer Decimals)
    : QDialog(Owner), FEngine(Decimals), FDisplay(new QLineEdit(this)) {
  setObjectName("OvcCalculatorDialog");
  setWindowTitle("Rechner");
  FDisplay->setReadOnly(true);
  FDisplay->setAlignment(Qt::AlignRight);
  FDisplay->setFocusPolicy(Qt::NoFocus);
  auto* grid = new QGridLayout;
  static const char* const keys[5][4] = {{"C", "CE", "<", "/"},
                                         {"7", "8", "9", "*"},
                                         {"4", "5", "6", "-"},
                                         {"1", "2", "3", "+"},
                                         {"\xB1", "0", ",", "="}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c) {
      const std::string k = keys[r][c];
      auto* b = new QPushButton(ToQ(k), this);
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoDefault(false);
      grid->addWidget(b, r, c);
      connect(b, &QPushButton::clicked, this, [this, k] {
        // These four keys are handled by name, since Key would refuse their characters.
        if (k == "C") FEngine.Clear();
        else if (k == "CE") FEngine.ClearEntry();
        else if (k == "<") FEngine.Back();
        else if (k == "\xB1") FEngine.ChangeSign();
        else FEngine.Key(k[0]);
        Refresh();
      });
    }
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Abbrechen", this);
  ok->setObjectName("OkBtn");
  cancel->setObjectName("CancelBtn");
  connect(ok, &QPushButton::clicked, this, [this] {
    // Finishes a pending operation first, so 5 + 3 and OK returns 8.
    FEngine.Equals();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(ok, 5, 0, 1, 2);
  grid->addWidget(cancel, 5, 2, 1, 2);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(FDisplay);
  lay->addLayout(grid);
  Refresh();
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
}

TCalculatorDlg::~TCalculatorDlg() = default;

void TCalculatorDlg::Refresh() { FDisplay->setText(ToQ(FEngine.Display())); }

void TCalculatorDlg::keyPressEvent(QKeyEvent* Event) {
  const QString t = Event->text();
  // Enter and Escape are caught before Key sees them; it would only calculate or clear, while here
  // they close the dialog.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    FEngine.Equals();
    accept();
    return;
  }
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (Event->key() == Qt::Key_Backspace) {
    FEngine.Back();
  } else if (t.size() != 1 || !FEngine.Key(t.at(0).toLatin1())) {
    QDialog::keyPressEvent(Event);
    return;
  }
  Refresh();
}

bool ExecuteCalculator(QWidget* Owner, Integer Decimals, Extended& Value) {
  TCalculatorDlg dlg(Owner, Decimals);
  // Value stays untouched after a cancel or an error.
  if (dlg.exec() != QDialog::Accepted || dlg.Engine().Error()) return false;
  Value = dlg.Value();
  return true;
}

}  // namespace kl
