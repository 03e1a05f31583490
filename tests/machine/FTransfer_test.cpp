#include "machine/FTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kl {
namespace {

class RecordingView : public ITransferView {
public:
  std::vector<std::string> Calls;
  void SetCaption(const std::string& Text) override { Calls.push_back("caption " + Text); }
  void SetFileNameText(const std::string& Text) override { Calls.push_back("file " + Text); }
  void SetProgressPosition(Integer P) override { Calls.push_back("progress " + std::to_string(P)); }
  void Repaint() override { Calls.push_back("repaint"); }
  void SetVisible(bool V) override { Calls.push_back(V ? "show" : "hide"); }
};

TEST(TransferForm, ShowsFileAndProgressAndPaintsAtOnce) {
  RecordingView view;
  TTransferForm form(&view);
  EXPECT_EQ(view.Calls, (std::vector<std::string>{"caption Transfer", "file  ", "progress 0",
                                                  "hide"}));
  view.Calls.clear();
  form.Show();
  form.SetFileName("copy_machine_data");
  form.SetProgress(40);
  form.SetProgress(140);
  form.Hide();
  EXPECT_EQ(view.Calls,
            (std::vector<std::string>{"show", "file copy_machine_data", "progress 40", "repaint",
                                      "progress 100", "repaint", "hide"}));
  EXPECT_EQ(form.Progress(), 100);
  EXPECT_EQ(form.FileNameText(), "copy_machine_data");

  TTransferForm headless;
  EXPECT_NO_THROW(headless.SetProgress(5));
  EXPECT_EQ(headless.Caption(), "Transfer");
}

}  // namespace
}  // namespace kl
