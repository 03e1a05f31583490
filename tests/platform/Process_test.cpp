#include "platform/Process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "platform/Clock.h"

namespace kl {
namespace {

TEST(Process, StartsWithoutShellAndReportsExitCode) {
  int code = -1;
  EXPECT_TRUE(StartProgram("sh", {"-c", "exit 3"}, true, &code));
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(StartProgram("/bin/true", {}, true, &code));
  EXPECT_EQ(code, 0);
  // Arguments reach the program unchanged: no shell splits or expands them.
  const std::string out =
      (std::filesystem::temp_directory_path() / ("kl_proc_" + std::to_string(::getpid()))).string();
  EXPECT_TRUE(StartProgram("sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME", ";"},
                           true, &code));
  EXPECT_EQ(code, 0);
  std::string text;
  std::getline(std::ifstream(out), text);
  EXPECT_EQ(text, "a b|$HOME|;|");
  std::filesystem::remove(out);
}

TEST(Process, UnstartableProgramGivesFalse) {
  int code = 99;
  EXPECT_FALSE(StartProgram("/nonexistent/program", {}, true, &code));
  EXPECT_EQ(code, 99);
  EXPECT_FALSE(StartProgram("kl-no-such-program-anywhere", {}, false));
  EXPECT_FALSE(StartProgram("", {}, false));
}

TEST(Process, NotWaitingReturnsAtOnceAndLeavesNoZombie) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string go = (dir / ("kl_go_" + std::to_string(::getpid()))).string();
  const std::string done = (dir / ("kl_done_" + std::to_string(::getpid()))).string();
  // The program finishes only after this test lets it go, so a start that
  // waited for it would find no "done" file afterwards.
  EXPECT_TRUE(StartProgram(
      "sh", {"-c", "i=0; while [ ! -e \"$0\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;"
                   " [ -e \"$0\" ] && touch \"$1\"", go, done},
      false));
  std::ofstream(go) << "go";
  for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i) Sleep(20);
  EXPECT_TRUE(std::filesystem::exists(done));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours is left to reap
  EXPECT_EQ(errno, ECHILD);
  std::filesystem::remove(go);
  std::filesystem::remove(done);
}

}  // namespace
}  // namespace kl
