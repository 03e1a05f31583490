#include "platform/Process.h"

#include <gtest/gtest.h>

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

TEST(Process, NotWaitingReturnsAtOnce) {
  const std::string marker =
      (std::filesystem::temp_directory_path() / ("kl_bg_" + std::to_string(::getpid()))).string();
  const Cardinal start = GetTickCount();
  EXPECT_TRUE(StartProgram("sh", {"-c", "sleep 0.2; touch \"$0\"", marker}, false));
  EXPECT_LT(GetTickCount() - start, 150u);
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) Sleep(20);
  EXPECT_TRUE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace kl
