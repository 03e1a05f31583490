// The current-element windows: a small stay-on-top tool window that shows
// the technology values a construction tool gives the items it builds (Z or
// depth, diameter, radius or distance, feed, tool type, correction, cycle
// and the reference types). One window class; the variants differ only in
// which values they show and how they name them.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include "editor/ExpUpdate.h"
#include "platform/Types.h"

class QLabel;
class QSpinBox;

namespace kl {

class TMultLang;
class TRadioGroup;

enum class TAktuellKind {
  Aktuell,   // every value
  Start,     // groove, contour start
  Abstand,   // parallel: only the distance
  Radius,    // fillet
  KonEl,     // line, arcs, tangent line
  Bohrung,   // vertical drilling: depth and cycle
};

// The variant's class and form names ("TAktuellStart", "AktuellStart").
std::string AktuellClassName(TAktuellKind Kind);
std::string AktuellFormName(TAktuellKind Kind);

class TAktuell : public QWidget {
public:
  explicit TAktuell(TAktuellKind Kind = TAktuellKind::Aktuell, QWidget* Parent = nullptr);
  ~TAktuell() override;

  TAktuellKind Kind() const { return FKind; }

  // The values assigned to the items built, formula and all.
  TExpDouble* ZValue() const { return FZ.get(); }
  TExpDouble* DValue() const { return FD.get(); }

  Integer GetFeed() const;
  void SetFeed(Integer V);
  Integer GetToolType() const;
  void SetToolType(Integer V);
  Integer GetKorrektur() const;
  void SetKorrektur(Integer V);
  Integer GetRegionX() const;
  void SetRegionX(Integer V);
  Integer GetRegionY() const;
  void SetRegionY(Integer V);
  Integer GetRefZ() const;
  void SetRefZ(Integer V);
  Integer GetCycle() const;
  void SetCycle(Integer V);

  // Set by the active tool (to the document's evaluation); without it an
  // expression is its own value.
  TEvaluateEvent OnEvaluate;
  // Set by the editor: Escape in the window is the editor's Escape.
  std::function<void(TAktuell* Sender, Integer Key)> OnEscape;

  TFormelLengField* FldAktZ() const { return FFldAktZ; }
  TFormelLengField* FldAktD() const { return FFldAktD; }
  QSpinBox* FldAktF() const { return FFldAktF; }
  QSpinBox* FldAktT() const { return FFldAktT; }
  TRadioGroup* FldAktK() const { return FFldAktK; }
  TRegionPanel* FldAktRef() const { return FFldAktRef; }
  TRefZPanel* FldAktRefZ() const { return FFldAktRefZ; }
  QSpinBox* FldCycle() const { return FFldCycle; }
  // The control that gets the focus when the window opens.
  QWidget* ActiveControl() const { return FActiveControl; }
  TMultLang& MultLang1() const { return *FMultLang; }

  // Enter and Escape as the window handles them (key preview).
  bool HandleKey(QWidget* Control, Integer Key);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  std::string Evaluate(const std::string& Text);
  std::vector<QWidget*> TabChain() const;

  TAktuellKind FKind;
  std::unique_ptr<TExpDouble> FZ, FD;
  TUpdateList FUpdates;
  TExpLengUpdate* FZUpdate = nullptr;
  TExpLengUpdate* FDUpdate = nullptr;
  TFormelLengField* FFldAktZ;
  TFormelLengField* FFldAktD;
  QSpinBox* FFldAktF;
  QSpinBox* FFldAktT;
  TRadioGroup* FFldAktK;
  TRegionPanel* FFldAktRef;
  TRefZPanel* FFldAktRefZ;
  QSpinBox* FFldCycle;
  QWidget* FActiveControl = nullptr;
  std::unique_ptr<TMultLang> FMultLang;
};

}  // namespace kl
