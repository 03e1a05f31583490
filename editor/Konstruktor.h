// The construction tools of the drawing area: each collects points or
// picked display objects through its handler chain, previews the result on
// the viewport and hands the item it builds (or the elements it changes) to
// the document.
#pragma once
#include <memory>
#include "editor/PickBase.h"

namespace kl {

class TDispCir;

// Tool types (the tags of the editor's toolbar buttons).
enum : Integer {
  conLine2P = 1,
  conArc3P = 2,
  conArcMPP = 3,
  conArcTPP = 4,
  conLineTT = 5,
  conGroove = 8,
  conVB = 9,
  conStart = 10,
  conTrim1 = 11,
  conTrim2 = 12,
  conFillet = 13,
  conParallel = 14,
};

// The tool of the type with Sender (the toolbar button) as its owner;
// none for any other type.
std::unique_ptr<TConstructor> CreateConstructor(void* Sender, Integer Type);

class TLinePPConstructor : public TPointConstructor {
public:
  using TPointConstructor::TPointConstructor;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TGroovePPConstructor : public TPointConstructor {
public:
  using TPointConstructor::TPointConstructor;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TArcPPPConstructor : public TPointConstructor {
public:
  using TPointConstructor::TPointConstructor;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TArcMPPConstructor : public TPointConstructor {
public:
  using TPointConstructor::TPointConstructor;
  // The latched sweep direction: -1 clockwise, 1 counter-clockwise, 0 free.
  Integer Direction = 0;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;

private:
  // The signed sweep (radians) from the start to P about the centre.
  Extended SweepTo(const TVektor& P);
};

class TVBConstructor : public TPointConstructor {
public:
  using TPointConstructor::TPointConstructor;
  void ChildDone(TPickBase* AChild) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TStartPConstructor : public TPointConstructor {
public:
  using TPointConstructor::TPointConstructor;
  void Init() override;
  void ChildDone(TPickBase* AChild) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

// Base of the tools whose first input is a display object.
class TObjectConstructor : public TConstructor {
public:
  using TConstructor::TConstructor;
  void Init() override;
};

class TArcTPPConstructor : public TObjectConstructor {
public:
  using TObjectConstructor::TObjectConstructor;
  TDispBase* Element = nullptr;
  Extended TangentAngle = 0;
  void SetStep(Integer S) override;
  void Constrain(TVektor& P) override;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TLineTTConstructor : public TObjectConstructor {
public:
  using TObjectConstructor::TObjectConstructor;
  TVektor Center1, Center2;
  Extended Radius1 = 0, Radius2 = 0;
  void ChildDone(TPickBase* AChild) override;
  void Track(const TVektor& P) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TTrimConstructor : public TObjectConstructor {
public:
  using TObjectConstructor::TObjectConstructor;
  TDispBase* Element1 = nullptr;
  TDispBase* Element2 = nullptr;
  bool TrimBoth = false;
  void ChildDone(TPickBase* AChild) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

class TFilletConstructor : public TObjectConstructor {
public:
  using TObjectConstructor::TObjectConstructor;
  TDispBase* Element1 = nullptr;
  TDispBase* Element2 = nullptr;
  void ChildDone(TPickBase* AChild) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;

private:
  void Fillet();
};

class TParallelConstructor : public TObjectConstructor {
public:
  using TObjectConstructor::TObjectConstructor;
  TDispBase* Element = nullptr;
  void ChildDone(TPickBase* AChild) override;
  void GetPromptText(Integer Step, std::string& Text) override;
  TAktuell* GetAktuell() override;
};

}  // namespace kl
