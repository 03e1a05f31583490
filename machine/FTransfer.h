// The small window that shows the progress of a data transfer. What it
// shows lives here; the window itself is drawn by the GUI through
// ITransferView.
#pragma once
#include <memory>
#include <string>
#include "platform/Types.h"

namespace kl {

// What the GUI offers the transfer window.
class ITransferView {
public:
  virtual ~ITransferView() = default;
  virtual void SetCaption(const std::string& Text) = 0;
  virtual void SetFileNameText(const std::string& Text) = 0;
  virtual void SetProgressPosition(Integer Position) = 0;
  // Paints the window at once, without waiting for the event loop.
  virtual void Repaint() = 0;
  virtual void SetVisible(bool Visible) = 0;
};

class TTransferForm {
public:
  // The view may be none (nothing is shown then); it must outlive the form.
  explicit TTransferForm(ITransferView* View = nullptr);

  void SetView(ITransferView* View);
  void SetCaption(const std::string& Text);
  void SetFileName(const std::string& Text);
  // 0..100; other values are brought into that range.
  void SetProgress(Integer Percent);
  void Show();
  void Hide();

  const std::string& Caption() const { return FCaption; }
  const std::string& FileNameText() const { return FFileName; }
  Integer Progress() const { return FProgress; }
  bool Visible() const { return FVisible; }

private:
  void ShowAll();

  ITransferView* FView = nullptr;
  std::string FCaption = "Transfer";
  std::string FFileName = " ";
  Integer FProgress = 0;
  bool FVisible = false;
};

// The program-wide transfer window; created with the program's forms.
extern std::unique_ptr<TTransferForm> TransferForm;

}  // namespace kl
