/*
 * Builds and runs a small modal window that asks for two numbers. What is typed into a field goes
 * through Evaluate into FValue1 or FValue2, and the update objects in FUpdates tie each of these
 * values to its field. The event filter steers the keyboard: Enter moves from the first field to
 * the second and then accepts, Escape goes back or cancels. Execute reads the values after an
 * accepted run, so a cancelled one leaves the caller's point as it was.
 */
#include "editor/Koordinaten.h"
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include "editor/MultLang.h"
#include "geometry/Global.h"

namespace kl {

TKoordinatenBase::TKoordinatenBase(const char* FormName, const char* Kind, bool Angle,
                                   QWidget* Parent)
    : QDialog(Parent),
      FValue1(std::make_unique<TExpDouble>()),
      FValue2(std::make_unique<TExpDouble>()),
      FLbKind(new QLabel(Kind, this)),
      FLb1(new QLabel(Angle ? "Lg:" : "X:", this)),
      FLb2(new QLabel(Angle ? "<°:" : "Y:", this)),
      FFld1(new TFormelLengField(this)) {
  setObjectName(FormName);
  setWindowTitle("Koordinaten");
  FLbKind->setObjectName("LbKind");
  FLb1->setObjectName("Lb1");
  FLb2->setObjectName("Lb2");
  FFld1->setObjectName("Fld1");
  auto* unit1 = new TAttachedLabel("mm", this);
  unit1->setObjectName("LblUnit1");
  FFld1->SetAttachedLabel(unit1);
  TAttachedLabel* unit2;
  if (Angle) {
    FFld2 = new TFormelField(this);
    FFld2->setObjectName("Fld2Angle");
    FFld2->FormatString = "##0.###";
    unit2 = new TAttachedLabel("°", this);
  } else {
    FFld2 = new TFormelLengField(this);
    FFld2->setObjectName("Fld2Leng");
    unit2 = new TAttachedLabel("mm", this);
  }
  unit2->setObjectName("LblUnit2");
  FFld2->SetAttachedLabel(unit2);

  auto* grid = new QGridLayout(this);
  grid->addWidget(FLbKind, 0, 0, 1, 3);
  grid->addWidget(FLb1, 1, 0);
  grid->addWidget(FFld1, 1, 1);
  grid->addWidget(unit1, 1, 2);
  grid->addWidget(FLb2, 2, 0);
  grid->addWidget(FFld2, 2, 1);
  grid->addWidget(unit2, 2, 2);

  FValue1->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  FValue2->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  // The first number is a length in both variants; the second is tied as a plain number when it is
  // an angle, so that no length handling touches the degrees.
  FUpdates.Add(NewUpdate<TExpLengUpdate>(FValue1.get(), static_cast<TFormelField*>(FFld1)));
  if (Angle)
    FUpdates.Add(NewUpdate<TExpDblUpdate>(FValue2.get(), FFld2));
  else
    FUpdates.Add(NewUpdate<TExpLengUpdate>(FValue2.get(), FFld2));
  FFld1->installEventFilter(this);
  FFld2->installEventFilter(this);

  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetInheritedForms(Angle ? std::vector<std::string>{"KoordinatenBase"}
                                     : std::vector<std::string>{"KoordinatenAbs", "KoordinatenBase"});
  FMultLang->SetLanguage(SystemRec.Language);
}

// The values are released by hand because members are destroyed in reverse order of declaration:
// FUpdates would otherwise go before the values its updates were made for.
TKoordinatenBase::~TKoordinatenBase() {
  FValue1.reset();
  FValue2.reset();
}

std::string TKoordinatenBase::Evaluate(const std::string& Expression) {
  return OnEvaluate ? OnEvaluate(Expression) : Expression;
}

// FValue1 and FValue2 live as long as the window, so the next call starts with the numbers of the
// last one.
bool TKoordinatenBase::Execute(TVektor& Point) {
  if (exec() != QDialog::Accepted) return false;
  Point.x = FValue1->Value();
  Point.y = FValue2->Value();
  return true;
}

void TKoordinatenBase::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FFld1->setFocus(Qt::OtherFocusReason);
  FFld1->selectAll();
}

bool TKoordinatenBase::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return QDialog::eventFilter(Watched, Event);
  const int key = static_cast<QKeyEvent*>(Event)->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (Watched == FFld1) {
    if (enter) {
      // LeaveField returns false when the field does not take its text; the focus then stays, and
      // the key is swallowed either way so that the dialog's own Enter handling does not run.
      if (FFld1->LeaveField()) FFld2->setFocus(Qt::TabFocusReason);
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
  } else if (Watched == FFld2) {
    if (enter) {
      if (FFld2->LeaveField()) {
        // The focus returns to the first field before the window closes.
        FFld1->setFocus(Qt::TabFocusReason);
        accept();
      }
      return true;
    }
    if (key == Qt::Key_Escape) {
      // Escape in the second field steps back to the first; a second Escape there cancels.
      FFld1->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace kl
