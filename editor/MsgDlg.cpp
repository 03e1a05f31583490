/*
 * Supplies the captions, button texts and button results of message boxes and hands the boxes
 * themselves to the UI services. Captions and button texts share one lookup with an English
 * fallback. A button's text and its result come from the same table row, so what is shown and what
 * is answered stay matched. ConfirmReplace builds its question first and then goes through
 * FileMessageDlg.
 */
#include "editor/MsgDlg.h"
#include "geometry/Global.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// An answer equal to the key counts as untranslated, so Default is used then.
std::string Translated(const std::string& Key, const std::string& Default) {
  const std::string t = TextLookup(Key);
  return t == Key ? Default : t;
}

struct TButtonText {
  TMsgDlgBtn Button;
  const char* Key;
  const char* Default;
  TModalResult Result;
};

// mbHelp gives mrNone, the same value MsgDlgButtonResult answers for a button that has no row
// here.
const TButtonText ButtonTexts[] = {
    {mbYes, "SMsgDlgYes", "&Yes", mrYes},
    {mbNo, "SMsgDlgNo", "&No", mrNo},
    {mbOK, "SMsgDlgOK", "OK", mrOk},
    {mbCancel, "SMsgDlgCancel", "Cancel", mrCancel},
    {mbAbort, "SMsgDlgAbort", "&Abort", mrAbort},
    {mbRetry, "SMsgDlgRetry", "&Retry", mrRetry},
    {mbIgnore, "SMsgDlgIgnore", "&Ignore", mrIgnore},
    {mbAll, "SMsgDlgAll", "&All", mrAll},
    {mbNoToAll, "SMsgDlgNoToAll", "N&o to All", mrNoToAll},
    {mbYesToAll, "SMsgDlgYesToAll", "Yes to &All", mrYesToAll},
    {mbHelp, "SMsgDlgHelp", "&Help", mrNone},
};

}  // namespace

std::string MsgDlgCaption(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning: return Translated("SMsgDlgWarning", "Warning");
    case TMsgDlgType::mtError: return Translated("SMsgDlgError", "Error");
    case TMsgDlgType::mtInformation: return Translated("SMsgDlgInformation", "Information");
    case TMsgDlgType::mtConfirmation: return Translated("SMsgDlgConfirm", "Confirm");
    // A custom box has no standard caption; the result is empty.
    case TMsgDlgType::mtCustom: break;
  }
  return {};
}

std::string MsgDlgButtonText(TMsgDlgBtn Button) {
  for (const TButtonText& b : ButtonTexts)
    if (b.Button == Button) return Translated(b.Key, b.Default);
  return {};
}

TModalResult MsgDlgButtonResult(TMsgDlgBtn Button) {
  for (const TButtonText& b : ButtonTexts)
    if (b.Button == Button) return b.Result;
  return mrNone;
}

Integer MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons,
                   Integer HelpCtx) {
  return UiServices().MessageDlg(Msg, Type, Buttons, HelpCtx);
}

void ShowMessage(const std::string& Msg) {
  UiServices().MessageDlg(Msg, TMsgDlgType::mtCustom, mbOK, 0);
}

Integer FileMessageDlg(const std::string& Msg, const std::string& FileName, TMsgDlgType Type,
                       TMsgDlgButtons Buttons) {
  return UiServices().FileMessageDlg(Msg, FileName, Type, Buttons);
}

bool ConfirmReplace(const std::string& FileName) {
  std::string text = TextLookup("file_exists_replace");
  // Pos answers 0 when nothing is found. A translation without the placeholder gets a first line
  // for it: "Replace?" becomes "%s\nReplace?", so the box still names the file.
  if (Pos("%s", text) == 0) text = "%s\n" + text;
  return FileMessageDlg(text, FileName, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

}  // namespace kl
