// The NC workpiece of one generation: the NC objects built from the items'
// parameter records, the panels they belong to, and the steps that turn the
// objects into a machine program on a machine.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Reflists.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TNC_Obj;
class TK_Element;
class TWorkPieceData;

class TNC_WP : public TPersistent {
public:
  // Expanding the multi-tool lists never makes more objects than this; a
  // work list that would is refused with ENcError.
  static constexpr Integer MaxMultiToolObjects = 100000;

  TNC_WP();
  ~TNC_WP() override;
  TNC_WP(const TNC_WP&) = delete;
  TNC_WP& operator=(const TNC_WP&) = delete;
  std::string ClassName() const override { return "TNC_WP"; }

  // Item id, copy number and error code of each object that failed.
  std::function<void(Cardinal ItemId, Integer CopyNr, Integer Code)> ErrorCallback;
  std::string Name;
  bool HasPanel = false;
  Integer ErrorCount = 0;
  Integer WorstError = 0;
  TRefList Objects;        // of TNC_Obj
  TRefList LooseElements;  // of TK_Element
  std::string OutputName;

  // SetWorkpieceText (OutputName), OpenOutput (Name), BeginProgram (Name).
  virtual void BeginOutput(TMachine* Machine);
  // Ends the program and saves the program lines to the machine's output
  // file when it has one.
  virtual void EndOutput(TMachine* Machine);
  virtual void ReportError(Cardinal ItemId, Integer CopyNr, Integer Code);
  // Each object present when the walk begins splits itself; the operations
  // a split puts behind its object are kept as they are.
  virtual void SplitLeftRight();
  virtual void ApplyMultiTools();
  // Axis 1 X, 2 Y, 3 Z.
  virtual void TranslateAxis(Integer Axis, Extended Value);
  virtual void Translate(const TVektor& V);
  // Tool positions of every object; objects that end without one are
  // reported. maxErrors -1 checks every object, else the walk ends when
  // ErrorCount exceeds it.
  virtual void CheckObjects(TMachine* Machine, Integer MaxErrors);
  virtual void OrderSteps(TMachine* Machine);
  virtual void OrderPoints(TMachine* Machine);
  virtual void SelectTools(TMachine* Machine);
  // Writes every object between the program's beginning and end; false
  // when stopped on the way (then the program has no end and no file is
  // saved). An object whose item cannot be done with its tool (ENcItemError)
  // is reported, counted in ErrorCount and left out.
  virtual bool WriteProgram(TMachine* Machine);

  // Appends; none is ignored.
  void AddObject(std::unique_ptr<TNC_Obj> Obj);
  void AddLooseElement(std::unique_ptr<TK_Element> E);
  void SetName(const std::string& AName);
  void AddWorkPiece(std::unique_ptr<TWorkPieceData> Data);
  // None outside 0..count-1.
  TWorkPieceData* GetWorkPiece(Integer Index) const;
  Integer WorkPieceCount() const { return static_cast<Integer>(FPanels.size()); }
  TNC_Obj* FirstObj() const;
  Integer ObjectCount() const { return Objects.Size(); }
  // Each object prepares itself (taking loose elements), objects marked
  // for removal go, then each object's after-preparation.
  void Prepare();
  // May be called from another thread than the one generating.
  void Stop() { FStopped.store(true); }
  bool Stopped() const { return FStopped.load(); }

  // The generation pipeline on Machine; true only when the whole program
  // was written.
  bool Generate(TMachine* Machine);

private:
  std::vector<std::unique_ptr<TWorkPieceData>> FPanels;
  std::atomic<bool> FStopped{false};
};

}  // namespace kl
