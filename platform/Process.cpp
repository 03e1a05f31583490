#include "platform/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kl {

namespace {

void CloseFd(int fd) {
  while (::close(fd) != 0 && errno == EINTR) {
  }
}

pid_t WaitFor(pid_t pid, int& status) {
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& args, bool wait,
                  int* exitCode) {
  if (program.empty()) return false;
  // Everything the child needs is prepared before fork: after it, a
  // multi-threaded process may only make async-signal-safe calls.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;

  const pid_t child = ::fork();
  if (child < 0) {
    CloseFd(report[0]);
    CloseFd(report[1]);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    if (!wait) {
      // A program that is not waited for runs as a grandchild, so init
      // reaps it and no zombie is left behind.
      const pid_t grandchild = ::fork();
      if (grandchild < 0) {
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
      }
      if (grandchild > 0) ::_exit(0);
    }
    ::execvp(argv[0], argv.data());
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }

  CloseFd(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  CloseFd(report[0]);
  const bool started = got == 0;

  int status = 0;
  if (!wait || !started) {
    WaitFor(child, status);  // the intermediate child, or the one that failed
    return started;
  }
  if (WaitFor(child, status) < 0) return false;
  if (exitCode) {
    if (WIFEXITED(status))
      *exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      *exitCode = 128 + WTERMSIG(status);
  }
  return true;
}

}  // namespace kl
