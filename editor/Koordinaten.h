// The coordinate input windows of the snap modes absolute, relative and
// polar: two numbers (formulas allowed) in a small modal window that keeps
// its last values between uses.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include "editor/ExpUpdate.h"
#include "geometry/Geobase.h"

class QLabel;

namespace kl {

class TMultLang;

class TKoordinatenBase : public QDialog {
public:
  ~TKoordinatenBase() override;

  // Shows the window modally; on OK Point.x is the first number (mm) and
  // Point.y the second (mm or degrees); Point.z stays. False when cancelled.
  bool Execute(TVektor& Point);
  // The evaluation hook when set, else the expression itself.
  std::string Evaluate(const std::string& Expression);

  // Set by the editor to the document's evaluation before each use.
  TEvaluateEvent OnEvaluate;

  TExpDouble* Value1() const { return FValue1.get(); }
  TExpDouble* Value2() const { return FValue2.get(); }
  QLabel* LbKind() const { return FLbKind; }
  QLabel* Lb1() const { return FLb1; }
  QLabel* Lb2() const { return FLb2; }
  TFormelLengField* Fld1() const { return FFld1; }
  // The variant's second field.
  TFormelField* Fld2() const { return FFld2; }
  TMultLang& MultLang1() const { return *FMultLang; }

protected:
  // Angle: the second number is an angle in degrees, else a length.
  TKoordinatenBase(const char* FormName, const char* Kind, bool Angle, QWidget* Parent);
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  std::unique_ptr<TExpDouble> FValue1, FValue2;
  TUpdateList FUpdates;
  QLabel* FLbKind;
  QLabel* FLb1;
  QLabel* FLb2;
  TFormelLengField* FFld1;
  TFormelField* FFld2;
  std::unique_ptr<TMultLang> FMultLang;
};

class TKoordinatenAbs : public TKoordinatenBase {
public:
  explicit TKoordinatenAbs(QWidget* Parent = nullptr)
      : TKoordinatenBase("KoordinatenAbs", "Absolut:", false, Parent) {}
  TFormelLengField* Fld2Leng() const { return static_cast<TFormelLengField*>(Fld2()); }

protected:
  TKoordinatenAbs(const char* FormName, const char* Kind, QWidget* Parent)
      : TKoordinatenBase(FormName, Kind, false, Parent) {}
};

class TKoordinatenRel : public TKoordinatenAbs {
public:
  explicit TKoordinatenRel(QWidget* Parent = nullptr)
      : TKoordinatenAbs("KoordinatenRel", "Relativ:", Parent) {}
};

class TKoordinatenPol : public TKoordinatenBase {
public:
  explicit TKoordinatenPol(QWidget* Parent = nullptr)
      : TKoordinatenBase("KoordinatenPol", "Polar:", true, Parent) {}
  TFormelField* Fld2Angle() const { return Fld2(); }
};

}  // namespace kl
