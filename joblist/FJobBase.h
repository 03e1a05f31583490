// The operator panel with the machine's actual values: positions, feed,
// speed, tool, mode indicators and the vacuum warning in one panel; machine
// coordinates, distance to go, the current program and the status texts in
// the other. The values arrive as machine messages from the link; the
// status texts come from the language's MMC file.
#pragma once
#include <QLineEdit>
#include <string>
#include <vector>
#include "joblist/FSoftkey.h"

class QAction;
class QFrame;
class QLabel;

namespace kl {

class TAttachedLabel;

// A read-only value field with a picture mask ("#####.##"): the value shown
// with as many decimals as the mask has after its point.
class TPictureField : public QLineEdit {
public:
  explicit TPictureField(QWidget* Parent = nullptr);
  void SetPictureMask(const std::string& Mask);
  const std::string& PictureMask() const { return FMask; }
  void SetValue(Extended Value);
  Extended Value() const { return FValue; }

private:
  void ShowValue();
  std::string FMask = "#####.##";
  Extended FValue = 0;
};

// The status texts shared by every window: stop conditions 0..33, channel
// states 0..2, program states 0..5 and operation modes 0..2.
struct TJobStatusTexts {
  std::vector<std::string> StopCondition = std::vector<std::string>(34);
  std::vector<std::string> ChannelStatus = std::vector<std::string>(3);
  std::vector<std::string> ProgramStatus = std::vector<std::string>(6);
  std::vector<std::string> OperationMode = std::vector<std::string>(3);
};
TJobStatusTexts& JobStatusTexts();
// Entry Index of Table; empty outside its range.
std::string StatusText(const std::vector<std::string>& Table, Integer Index);
// Reads the four sections of an MMC status file over Texts; what the file
// lacks keeps its entry.
void ReadStatusTexts(const std::string& FileName, TJobStatusTexts& Texts);

// The program name of a kind 24 message as shown ("_N_MAIN_MPF" gives
// "MAIN.MPF").
std::string ProgramDisplayName(const std::string& Text);

class TJobBaseForm : public TSoftKeyForm {
public:
  explicit TJobBaseForm(QWidget* Parent = nullptr, TTimerPool::TClockFunc Clock = {});

  void FormCreate() override;

  // Hooks of this window, after the panel's.
  virtual void ShowActualValues(bool Value);
  virtual void ShowAdditionalInfo(bool Value);

  void MachineMessage(Integer Kind, const std::string& Text) override;
  void PrecisionChanged(Integer Digits) override;
  void UnitsChanged() override;
  void LanguageChanged(const std::string& Text) override;
  void SingleBlockChanged(bool Value) override;
  void VacuumCircuitChanged(Integer N, bool Value) override;
  void LinkNotify(Integer Code) override;

  // Switches the program's length unit between mm and inch.
  void UnitLabelDblClick();
  // Sends the single-block command.
  void LbSBLDblClick();

  QFrame* PnlActualValues() const { return FPnlActualValues; }
  QFrame* PnlAdditionalInfo() const { return FPnlAdditionalInfo; }
  // Axis 0..3 = X, Y, Z, C.
  TPictureField* FldActPos(Integer Axis) const { return FActPos[Axis]; }
  TPictureField* FldMKSPos(Integer Axis) const { return FMKSPos[Axis]; }
  TPictureField* FldDistToGo(Integer Axis) const { return FDistToGo[Axis]; }
  TPictureField* FldCmdFeedRate() const { return FFldCmdFeedRate; }
  TPictureField* FldActFeedRate() const { return FFldActFeedRate; }
  TPictureField* FldCmdSpeed() const { return FFldCmdSpeed; }
  TPictureField* FldActSpeed() const { return FFldActSpeed; }
  QLineEdit* FldActTNumber() const { return FFldActTNumber; }
  QLabel* LbWarning() const { return FLbWarning; }
  QLabel* LbBetriebsart() const { return FLbBetriebsart; }
  TAttachedLabel* LbSBL() const { return FLbSBL; }
  QLabel* LbROV() const { return FLbROV; }
  QLabel* LbSKP() const { return FLbSKP; }
  QLabel* LbFeedDim() const { return FLbFeedDim; }
  QLabel* FldActProgram() const { return FFldActProgram; }
  QLineEdit* FldProgLine(Integer N) const { return FProgLines[N - 1]; }
  QLabel* LbStopCond() const { return FLbStopCond; }
  QLabel* LbProgStatus() const { return FLbProgStatus; }
  QLabel* LbChanStatus() const { return FLbChanStatus; }
  // The six labels of the length unit.
  const std::vector<TAttachedLabel*>& UnitLabels() const { return FUnitLabels; }
  QLabel* LbPosC() const { return FLbPosC; }
  QLabel* LbC() const { return FLbC; }
  QAction* MShowActualValues() const { return FMShowActualValues; }
  QAction* MShowAdditionalInfo() const { return FMShowAdditionalInfo; }

  Integer ToolNumber() const { return FT; }
  Integer EdgeNumber() const { return FD; }
  Extended ToolDiameter() const { return FDiameter; }
  Integer Kind34Value() const { return FKind34; }
  // The machine position of messages 27 to 30: X, Y, Z (0..2) and C (3).
  Extended MachinePosition(Integer Axis) const { return Axis >= 0 && Axis <= 3 ? FMachinePos[Axis] : 0; }

private:
  void ShowTool();
  void ShowValues();
  // Text as a number: blanks trimmed, the locale's separator read as "."; the
  // old value when it is none.
  static Extended TextAsNumber(const std::string& Text, Extended Old);

  QFrame* FPnlActualValues;
  QFrame* FPnlAdditionalInfo;
  TPictureField* FActPos[4];
  TPictureField* FMKSPos[4];
  TPictureField* FDistToGo[4];
  TPictureField* FFldCmdFeedRate;
  TPictureField* FFldActFeedRate;
  TPictureField* FFldCmdSpeed;
  TPictureField* FFldActSpeed;
  QLineEdit* FFldActTNumber;
  QLabel* FLbWarning;
  QLabel* FLbBetriebsart;
  TAttachedLabel* FLbSBL;
  QLabel* FLbROV;
  QLabel* FLbSKP;
  QLabel* FLbFeedDim;
  QLabel* FFldActProgram;
  QLineEdit* FProgLines[3];
  QLabel* FLbStopCond;
  QLabel* FLbProgStatus;
  QLabel* FLbChanStatus;
  QLabel* FLbPosC;
  QLabel* FLbC;
  std::vector<QWidget*> FCAxisWidgets;
  std::vector<TAttachedLabel*> FUnitLabels;
  QAction* FMShowActualValues;
  QAction* FMShowAdditionalInfo;

  Extended FMachinePos[4] = {0, 0, 0, 0};
  Extended FActualPos[4] = {0, 0, 0, 0};
  Extended FDistance[4] = {0, 0, 0, 0};
  Extended FCmdFeed = 0, FActFeed = 0;
  Integer FCmdSpeed = 0, FActSpeed = 0;
  Integer FT = 0, FD = 0;
  Extended FDiameter = 0;
  Integer FKind34 = 0;
};

}  // namespace kl
