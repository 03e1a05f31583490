/*
 * Checks that the first holder of a name counts as the first instance, that a later one is refused
 * and can hand its command line over, and that a name left by a dead or finished holder can be
 * taken again. The lock files lie in the fixture's runtime folder.
 */
#include "programs/PrevInst.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <gtest/gtest.h>
#include "tests/programs/ProgramsTest.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

TEST(ForwardedCommandLine, JoinsEveryArgumentFromTheProgramOnAndCutsAt1024) {
  EXPECT_EQ(ForwardedCommandLine({"/opt/Kelmora", "a.LDF", "-x"}).toStdString(), "/opt/Kelmora a.LDF -x");
  EXPECT_EQ(ForwardedCommandLine({"/opt/Kelmora"}).toStdString(), "/opt/Kelmora");
  // The limit counts the whole joined text: "p", a space and 2000 letters make 2002 characters,
  // cut to 1024.
  EXPECT_EQ(ForwardedCommandLine({"p", QString(2000, 'a')}).size(), 1024);
}

class PrevInstance : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Runtime.IsValid());
  }
  ScopedRuntimeFolder Runtime;
};

TEST_F(PrevInstance, TheSecondStartForwardsItsTextAndTheFirstOnlyHearsIt) {
  TPrevInstance first("Kelmora");
  ASSERT_TRUE(first.IsFirstInstance());
  QString heard;
  first.SetOnForwarded([&](const QString& t) { heard = t; });

  TPrevInstance second("Kelmora");
  EXPECT_FALSE(second.IsFirstInstance());
  EXPECT_TRUE(second.Forward("/opt/Kelmora part.LDF"));
  // The text arrives through a callback, so it is awaited before it is compared.
  EXPECT_TRUE(WaitUntil([&] { return !heard.isEmpty(); }));
  EXPECT_EQ(heard.toStdString(), "/opt/Kelmora part.LDF");

  // Each edition is its own instance.
  TPrevInstance pro("KL_Pro");
  EXPECT_TRUE(pro.IsFirstInstance());
}

TEST_F(PrevInstance, AStaleLockDoesNotBlockAndAFinishedFirstFreesTheName) {
  // A lock file naming a process that no longer runs.
  const QString lock = Runtime.Path() + "/PREVINST:Kelmora.lock";
  {
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // QLockFile looks up the process number only if the host name is this machine's; 999999999 is
    // beyond any Linux process number.
    f.write("999999999\nKelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  }
  {
    TPrevInstance first("Kelmora");
    EXPECT_TRUE(first.IsFirstInstance());
  }
  // The block's end destroyed the previous holder; this one stays alive, so the next is refused.
  TPrevInstance next("Kelmora");
  EXPECT_TRUE(next.IsFirstInstance());
  TPrevInstance other("Kelmora");
  EXPECT_FALSE(other.IsFirstInstance());
}

}  // namespace
}  // namespace kl::test
