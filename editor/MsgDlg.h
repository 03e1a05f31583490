// Message boxes with the standard captions and buttons in the current
// language: the language text file translates them under the run-time's
// resource names (SMsgDlgWarning ... SMsgDlgYesToAll); untranslated ones keep
// the run-time's English texts.
#pragma once
#include <string>
#include "editor/UiServices.h"

namespace kl {

// The caption of a box of Type ("Warning", ...).
std::string MsgDlgCaption(TMsgDlgType Type);
// The text of one button ("&Yes", ...), with "&" before its access key.
std::string MsgDlgButtonText(TMsgDlgBtn Button);
// The result a button gives.
TModalResult MsgDlgButtonResult(TMsgDlgBtn Button);

// Through the installed UI services.
Integer MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons,
                   Integer HelpCtx = 0);
void ShowMessage(const std::string& Msg);
// A box naming a file: each "%s" of Msg stands for FileName, shown as the
// file system spells it.
Integer FileMessageDlg(const std::string& Msg, const std::string& FileName, TMsgDlgType Type,
                       TMsgDlgButtons Buttons);
// Asks whether the existing FileName is to be replaced ("file_exists_replace",
// which names the file); true for Yes.
bool ConfirmReplace(const std::string& FileName);

}  // namespace kl
