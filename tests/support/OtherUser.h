// Running part of a test as another user than root: a forked child that
// drops to the user "nobody" and reports back through its exit status and
// what it wrote to standard error.
// Header-only, so that test programs without the support sources use it too.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace kl {

// The user "nobody" and its group (65534 where the system names none).
struct TNobody {
  uid_t Uid = 65534;
  gid_t Gid = 65534;
};

inline TNobody Nobody() {
  TNobody N;
  if (const passwd* P = ::getpwnam("nobody")) {
    N.Uid = P->pw_uid;
    N.Gid = P->pw_gid;
  }
  return N;
}

// Runs Body, which returns an exit status, in a child process: as the user
// nobody when AsNobody is set (which needs root), else as the running user.
// The result is the child's exit status (99: it could not become nobody,
// 98: Body raised, -1: it did not exit) and its standard error.
template <class F>
std::pair<int, std::string> RunInChild(bool AsNobody, F Body) {
  const TNobody N = Nobody();
  int Pipe[2];
  if (::pipe(Pipe) != 0) throw std::runtime_error("no pipe");
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid < 0) throw std::runtime_error("no child process");
  if (Pid == 0) {
    ::close(Pipe[0]);
    ::dup2(Pipe[1], 2);
    ::close(Pipe[1]);
    if (AsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(N.Gid) != 0 || ::setuid(N.Uid) != 0))
      ::_exit(99);
    int Status = 98;
    try {
      Status = Body();
    } catch (...) {
    }
    std::cerr.flush();
    ::_exit(Status);
  }
  ::close(Pipe[1]);
  std::string Err;
  char Buf[4096];
  for (ssize_t Got; (Got = ::read(Pipe[0], Buf, sizeof Buf)) > 0;) Err.append(Buf, static_cast<std::size_t>(Got));
  ::close(Pipe[0]);
  int WStatus = 0;
  ::waitpid(Pid, &WStatus, 0);
  return {WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : -1, Err};
}

}  // namespace kl
