/*
 * Implements line edits that accept a number or an expression, and a variant for lengths in the
 * current unit. On entry the field shows its text with the evaluated result as the hint; on
 * leaving, LeaveField validates the text, rewrites a plain number in the display format and calls
 * OnExit, or brings the focus back on an error. Evaluation goes through DoEvaluate, whose result
 * TextToFloat turns into a number. TFormelLengField has its own versions of the conversion, format
 * and hint steps to bring in the length unit.
 */
#include "editor/FormelField.h"
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include "editor/Calculator.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/LengUnits.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {
// Name of the widget property that SetValidationExempt writes and focusOutEvent reads.
const char* const ExemptProperty = "klValidationExempt";
}

// Reads plain numbers, not expressions, and leaves Value at 0 on failure. With "," as separator
// "12,5" is read as "12.5" and an unfinished "12," as "12", while a lone "," becomes empty and
// fails.
bool TryParseNumber(const std::string& Text, Extended& Value) {
  Value = 0;
  std::string s = TrimRight(Text);
  if (s.empty()) return false;
  const auto p = s.find(FormatSettings().DecimalSeparator);
  if (p != std::string::npos) {
    if (p + 1 == s.size())
      s.erase(p);
    else
      s[p] = '.';
  }
  if (s.empty()) return false;
  Extended v = 0;
  if (!TryStrToFloat(s, v, InvariantFormat())) return false;
  Value = v;
  return true;
}

// ---------------------------------------------------------------------------

TAttachedLabel::TAttachedLabel(const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {}

void TAttachedLabel::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (OnDblClick)
    OnDblClick();
  else
    QLabel::mouseDoubleClickEvent(Event);
}

// ---------------------------------------------------------------------------

TFormelField::TFormelField(QWidget* Parent) : QLineEdit(Parent) { setMaxLength(250); }

TFormelField::~TFormelField() = default;

std::string TFormelField::Text() const { return FromQ(text()); }
std::string TFormelField::Hint() const { return FromQ(toolTip()); }
void TFormelField::SetHint(const std::string& H) { setToolTip(ToQ(H)); }

void TFormelField::SetRawText(const std::string& T) { setText(ToQ(T)); }

void TFormelField::SetAttachedLabel(TAttachedLabel* Label) {
  FLabel = Label;
  if (FLabel) FLabel->setBuddy(this);
  UpdateUnitLabel();
}

QWidget* TFormelField::CreateSpinner(Extended Step) {
  auto* box = new QWidget(parentWidget());
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  auto* up = new QToolButton(box);
  auto* down = new QToolButton(box);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  up->setAutoRepeat(true);
  down->setAutoRepeat(true);
  up->setFocusPolicy(Qt::NoFocus);
  down->setFocusPolicy(Qt::NoFocus);
  lay->addWidget(up);
  lay->addWidget(down);
  // The field takes the focus first, so that leaving it stores the new
  // value as a typed one would be.
  auto step = [this](Extended Delta) {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    IncreaseValue(Delta);
  };
  QObject::connect(up, &QToolButton::clicked, this, [step, Step] { step(Step); });
  QObject::connect(down, &QToolButton::clicked, this, [step, Step] { step(-Step); });
  // Derived from the field's object name, which therefore has to be set before this call.
  box->setObjectName(objectName() + "Spin");
  return box;
}

void TFormelField::DoEvaluate(const std::string& Expression, std::string& Value) {
  // Without an evaluator the text passes through unchanged, so plain numbers still work.
  Value = OnEvaluate ? OnEvaluate(Expression) : Expression;
}

void TFormelField::SetAsFloat(Extended Value) {
  UpdateFormat();
  SetRawText(FormatFloat(FormatString, Value));
  SetHint({});
}

void TFormelField::BuildHint(std::string& Text) {
  // A result equal to the field's own text would tell the user nothing.
  if (Text == this->Text()) Text.clear();
}

bool TFormelField::TextToFloat(const std::string& Text, Extended& Value) {
  return TryParseNumber(Text, Value);
}

// Empty in the plain field, which has no unit; TFormelLengField fills in both.
void TFormelField::UpdateUnitLabel() {}
void TFormelField::UpdateFormat() {}

// With an evaluator that returns "6" for "2*3", the field keeps "2*3" and the hint reads "2*3 =
// 6". For a typed "6" BuildHint clears the result and the hint stays empty.
void TFormelField::SetAsString(const std::string& Text) {
  SetRawText(Text);
  std::string v;
  DoEvaluate(Text, v);
  std::string h = v;
  BuildHint(h);
  if (v != Text && !Text.empty() && !h.empty()) h = Text + " = " + h;
  SetHint(h);
}

// Returns 0 for text that gives no number too; Validate tells an error from a real zero.
Extended TFormelField::GetAsFloat() {
  std::string v;
  DoEvaluate(Text(), v);
  Extended x = 0;
  return TextToFloat(v, x) ? x : 0;
}

Integer TFormelField::GetAsInteger() {
  std::string v;
  DoEvaluate(Text(), v);
  Integer i = 0;
  // The result must be a whole number: 2.5 is not rounded but gives 0.
  return TryStrToInt(Trim(v), i) ? i : 0;
}

// A blank field is valid. An empty result from the evaluator means a syntax error; otherwise
// OnCheck has the last word and receives the expression, not its value.
Integer TFormelField::Validate(std::string& ErrorText) {
  ErrorText.clear();
  const std::string t = Trim(Text());
  if (t.empty()) return 0;
  std::string v;
  DoEvaluate(t, v);
  if (v.empty())
    ErrorText = "syntax error: '" + t + "'";
  else if (OnCheck)
    ErrorText = OnCheck(t);
  return ErrorText.empty() ? 0 : ErrSyntax;
}

void TFormelField::ShowError(const std::string& Text) {
  // The controller's error display: the text at the field until it is fixed.
  SetHint(Text);
  if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(0, height())), ToQ(Text), this);
}

// An expression stays as typed, since TryParseNumber rejects it. The modified flag is saved around
// SetAsFloat because setText clears it, and OnExit may need to know about an edit.
void TFormelField::DoExitHandling() {
  FInExit = true;
  Extended v = 0;
  if (TryParseNumber(Text(), v)) {
    const bool modified = Modified();
    SetAsFloat(v);
    SetModified(modified);
  }
  FInExit = false;
  if (OnExit) OnExit(this);
}

bool TFormelField::LeaveField() {
  std::string error;
  if (Validate(error) != 0) {
    FLastError = error;
    ShowError(error);
    return false;
  }
  FLastError.clear();
  DoExitHandling();
  return true;
}

// Meant for a control that must be reachable with a wrong entry in the field. Moving the focus to
// it skips the validation and also OnExit.
void TFormelField::SetValidationExempt(QWidget* Control, bool Exempt) {
  if (Control) Control->setProperty(ExemptProperty, Exempt);
}

void TFormelField::focusInEvent(QFocusEvent* Event) {
  QLineEdit::focusInEvent(Event);
  // On the way back from a failed validation SetAsString would replace the error text that
  // ShowError put into the hint.
  if (FRefocusing) return;
  const bool modified = Modified();
  // Setting the same text again would drop the selection the field was
  // entered with, and what the user then types would be appended to the
  // old value instead of replacing it.
  const QString before = text();
  const int start = selectionStart(), length = static_cast<int>(selectedText().size());
  const int cursor = cursorPosition();
  SetAsString(Trim(Text()));
  if (text() == before) {
    if (start >= 0)
      setSelection(start, length);
    else
      setCursorPosition(cursor);
  }
  SetModified(modified);
}

void TFormelField::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  // Focus lost to another window or a popup menu is no leave of the field.
  if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason)
    return;
  // By now this is the widget that receives the focus, or null if none does; in that case the
  // field is validated as well.
  QWidget* next = QApplication::focusWidget();
  if (next && next->property(ExemptProperty).toBool()) return;
  if (!LeaveField()) {
    // Qt cannot veto the change: the focus comes back once it has moved.
    FRefocusing = true;
    // Runs once the current focus change is done. The flag falls after setFocus, whose
    // focusInEvent tests it, and with this as context the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
      setFocus(Qt::OtherFocusReason);
      FRefocusing = false;
    });
  }
}

void TFormelField::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F9) {
    // F9 evaluates, Ctrl+F9 opens the calculator; the key does not reach QLineEdit.
    ProcessCommand(Event->modifiers() & Qt::ControlModifier ? ccCalculator : ccEvaluate);
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TFormelField::ProcessCommand(Integer Command) {
  if (Command == ccEvaluate) {
    std::string v;
    // Replaces the expression by its result: a number in the display format, other text as it is.
    // The flag is set afterwards, because setting the text clears it.
    DoEvaluate(Trim(Text()), v);
    Extended x = 0;
    if (TextToFloat(v, x))
      SetAsFloat(x);
    else
      SetAsString(v);
    update();
    SetModified(true);
  } else if (Command == ccCalculator) {
    // The selection is noted before the modal calculator opens and restored after it, so that
    // paste replaces the same part of the text. The result goes through the clipboard and
    // overwrites its content.
    const int selStart = selectionStart();
    const int selLength = selectedText().size();
    Extended value = 0;
    const bool ok = ExecuteCalculator(parentWidget() ? parentWidget()->window() : nullptr, 3, value);
    if (selStart >= 0) setSelection(selStart, selLength);
    if (ok) {
      QApplication::clipboard()->setText(ToQ(FormatFloat(FormatString, value)));
      paste();
    }
  }
}

void TFormelField::IncreaseValue(Extended Delta) {
  // A number field counts from the text as shown, and from 0 if that is not a number. A string
  // field evaluates its expression first and stays unchanged if no number results.
  if (DataType != TDataType::String) {
    Extended x = 0;
    TryParseNumber(Text(), x);
    SetAsFloat(x + Delta);
    SetModified(true);
    return;
  }
  std::string v;
  DoEvaluate(Text(), v);
  Extended n = 0;
  if (TextToFloat(v, n)) {
    SetAsFloat(n + Delta);
    SetModified(true);
  }
}

// ---------------------------------------------------------------------------

TFormelLengField::TFormelLengField(QWidget* Parent) : TFormelField(Parent) { UpdateFormat(); }

void TFormelLengField::UpdateFormat() { FormatString = MainLengUnit().GetDisplayFormat(); }

void TFormelLengField::UpdateUnitLabel() {
  TAttachedLabel* label = AttachedLabel();
  if (!label || label->isHidden()) return;
  SetNoTranslate(label);  // the unit name is the program's, not the form's
  label->setText(ToQ(MainLengUnit().GetName()));
  label->OnDblClick = [] {
    TLengUnit& u = MainLengUnit();
    // Switches between the units 0 and 1: 1 - 0 = 1 and 1 - 1 = 0.
    u.SetUnitId(1 - u.UnitId());
  };
}

void TFormelLengField::SetAsString(const std::string& Text) {
  TFormelField::SetAsString(Text);
  UpdateUnitLabel();
}

void TFormelLengField::SetAsFloat(Extended Value) {
  UpdateFormat();
  SetAsString(FormatFloat(FormatString, Value));
  // Must follow SetAsString, which sets a hint of its own. With unit 1 a value of 2 is shown as 2
  // * 25.4 = 50.8 in the hint.
  if (MainLengUnit().UnitId() == 1 && Value != 0)
    SetHint(FormatFloat("0.###", Value * 25.4L) + "mm");
  else
    SetHint({});
}

bool TFormelLengField::TextToFloat(const std::string& Text, Extended& Value) {
  const bool ok = TFormelField::TextToFloat(Text, Value);
  // The evaluated text is in millimetres and becomes the main unit here: with a factor of 25.4,
  // 50.8 gives 2. After a failure Value is 0 and stays so.
  Value = Value / MainLengUnit().GetFactor();
  return ok;
}

// Turns a result in millimetres into text with its unit. If the main unit is not unit 0, the
// millimetre value follows after " = "; a part that the field already shows is left out.
void TFormelLengField::BuildHint(std::string& Text) {
  const std::string field = this->Text();
  if (Text.empty()) return;
  if (Text == field) {
    Text.clear();
    return;
  }
  // Cleared when the field already shows it, with or without the unit.
  auto shown = [&field](std::string S, const std::string& Name) {
    if (S == field || S + Name == field) return std::string();
    return S + Name;
  };
  Extended mm = 0;
  if (TryParseNumber(Text, mm)) {
    const TLengUnit& main = MainLengUnit();
    std::string s = shown(FormatFloat(main.GetEditFormat(), mm / main.GetFactor()), main.GetName());
    if (main.UnitId() != 0) {
      const TLengUnit& m = MmLengUnit();
      const std::string second = shown(FormatFloat(m.GetEditFormat(), mm), m.GetName());
      if (!second.empty()) s = s.empty() ? second : s + " = " + second;
    }
    Text = s;
  } else {
    // Text that is not a plain number cannot be converted, so it is just marked with the unit it
    // is in.
    Text += "[mm]";
  }
  if (Text == field) Text.clear();
}

}  // namespace kl
