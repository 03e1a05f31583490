// The user-interface services that logic calls: message boxes and the file,
// colour, font and print dialogs. Logic asks UiServices(), so tests install
// a scripted stand-in and nothing waits in a modal loop.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, as bits of TMsgDlgButtons.
enum TMsgDlgBtn : Cardinal {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
};
using TMsgDlgButtons = Cardinal;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// The answers, with the run-time's numbers.
enum TModalResult : Integer {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

struct TFileDialogParams {
  std::string Title;
  // "Description|*.ext;*.ext2|Description|*.*"
  std::string Filter;
  Integer FilterIndex = 1;  // 1-based; the chosen one on return
  std::string InitialDir;
  std::string DefaultExt;  // without the dot
  std::string FileName;    // proposed, and the chosen one on return
  bool MultiSelect = false;
  std::vector<std::string> Files;  // every chosen file with MultiSelect
  // For a save dialog: the name the caller writes for a chosen name and
  // filter (a forced extension, say); empty when it writes nothing. The
  // dialog asks about replacing that file and returns its name in FileName.
  // None: the chosen name is written.
  std::function<std::string(const std::string& FileName, Integer FilterIndex)> WrittenName;
};

struct TFontSpec {
  std::string Name = "Arial";
  Integer Size = 10;  // points
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  Integer Color = 0;  // 0x00BBGGRR
};

struct TPrintParams {
  std::string PrinterName;
  // The file the dialog prints into (a host path; PDF), empty for the
  // printer itself.
  std::string OutputFileName;
  // The paper chosen, in millimetres; 0: the printer's own.
  Double PaperWidth = 0, PaperHeight = 0;
  Integer Copies = 1;
  Integer MinPage = 1, MaxPage = 1;
  Integer FromPage = 0, ToPage = 0;  // 0: every page
  bool Landscape = false;
};

class TCanvas;

// The preview of the open dialog: the owner loads the selected file and
// draws it.
struct TOpenPreview {
  // The size of the enlarged preview window; 0 keeps its default.
  Integer Width = 0, Height = 0;
  // The selection changed to FileName ("" for none): true when the file has
  // a preview, with Label the text shown above it.
  std::function<bool(const std::string& FileName, std::string& Label)> SelectionChange;
  // Draws the preview of the selected file onto a canvas of that size.
  std::function<void(TCanvas& Canvas, Integer Width, Integer Height)> Draw;
  // The dialog closed.
  std::function<void()> Close;
};

class IUiServices {
public:
  virtual ~IUiServices() = default;
  // The TModalResult of the button pressed.
  virtual Integer MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons,
                             Integer HelpCtx) = 0;
  // A box whose text names a file: each "%s" of Msg stands for FileName,
  // a name as the program keeps it, which the box shows as the file system
  // spells it. Without a box of its own, MessageDlg with the name in the
  // program's text.
  virtual Integer FileMessageDlg(const std::string& Msg, const std::string& FileName, TMsgDlgType Type,
                                 TMsgDlgButtons Buttons);
  virtual bool OpenFileDialog(TFileDialogParams& Params) = 0;
  // An open dialog with a preview beside the list; without its own the
  // plain open dialog.
  virtual bool OpenPreviewDialog(TFileDialogParams& Params, TOpenPreview& Preview) {
    const bool ok = OpenFileDialog(Params);
    if (Preview.Close) Preview.Close();
    return ok;
  }
  // Chooses a folder, starting at Folder; the chosen one on return. Without
  // a dialog of its own the choice is cancelled.
  virtual bool FolderDialog(std::string& /*Folder*/) { return false; }
  virtual bool SaveFileDialog(TFileDialogParams& Params) = 0;
  // Color is 0x00BBGGRR in and out; CustomColors (up to 16) may be changed.
  virtual bool ColorDialog(Integer& Color, std::vector<Integer>* CustomColors) = 0;
  virtual bool FontDialog(TFontSpec& Font) = 0;
  virtual bool PrintDialog(TPrintParams& Params) = 0;
};

// The installed services; the Qt dialogs unless replaced.
IUiServices& UiServices();
// Installs Services (none: the Qt dialogs again) and returns the previous.
std::unique_ptr<IUiServices> SetUiServices(std::unique_ptr<IUiServices> Services);

// The services on Qt's standard dialogs.
class TQtUiServices : public IUiServices {
public:
  Integer MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons,
                     Integer HelpCtx) override;
  Integer FileMessageDlg(const std::string& Msg, const std::string& FileName, TMsgDlgType Type,
                         TMsgDlgButtons Buttons) override;
  bool OpenFileDialog(TFileDialogParams& Params) override;
  bool OpenPreviewDialog(TFileDialogParams& Params, TOpenPreview& Preview) override;
  bool FolderDialog(std::string& Folder) override;
  bool SaveFileDialog(TFileDialogParams& Params) override;
  bool ColorDialog(Integer& Color, std::vector<Integer>* CustomColors) override;
  bool FontDialog(TFontSpec& Font) override;
  bool PrintDialog(TPrintParams& Params) override;

protected:
  // The message box itself, with its text as shown; both kinds of message
  // come here.
  virtual Integer ShowBox(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);
};

// "Text|*.txt|All|*.*" as Qt's "Text (*.txt);;All (*.*)".
std::string QtFileFilter(const std::string& Filter);

}  // namespace kl
