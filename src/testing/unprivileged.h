#pragma once

// Test builds only: runs a test's case with the rights of a user who may
// write only what is open to everyone, also where the suite runs as the
// super-user (as CI runs it), who may write anywhere and would never meet
// a refusal of the system's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace veldrix {

// The user and group the case runs as under the super-user: the numbers
// of "nobody", which own no file of the test's.
inline constexpr std::uint32_t k_unprivileged_uid = 65534;
inline constexpr std::uint32_t k_unprivileged_gid = 65534;

// Whether the test runs as the super-user, so that `run_unprivileged`
// drops to another user.
inline bool running_as_root() {
#if defined(_WIN32)
  return false;
#else
  return ::geteuid() == 0;
#endif
}

// Runs `body`: under the super-user in a child process that first drops to
// `k_unprivileged_uid` and its group (and no others), else in the test's
// own process, as whoever runs it. A failed expectation of the child fails
// the test; the child never cleans up after itself (its copies of the
// test's objects are left as they are), so the test's own directory stays
// the parent's to remove. What the case must reach must be open to that
// user: see `give_to_unprivileged`.
inline void run_unprivileged(const std::function<void()>& body) {
#if defined(_WIN32)
  body();
#else
  if (!running_as_root()) {
    body();
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "cannot start a child";
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 ||
        ::setgid(static_cast<gid_t>(k_unprivileged_gid)) != 0 ||
        ::setuid(static_cast<uid_t>(k_unprivileged_uid)) != 0) {
      std::fprintf(stderr, "cannot drop to uid %u\n",
                   static_cast<unsigned>(k_unprivileged_uid));
      ::_exit(2);
    }
    body();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the case failed as uid " << k_unprivileged_uid;
#endif
}

// Gives `path` to owner `uid` and group `gid`, which only the super-user
// may; nothing on Windows, which keeps no owners.
inline void give_to(const std::string& path, std::uint32_t uid,
                    std::uint32_t gid) {
#if !defined(_WIN32)
  EXPECT_EQ(::chown(path.c_str(), static_cast<uid_t>(uid),
                    static_cast<gid_t>(gid)),
            0)
      << path;
#else
  (void)path;
  (void)uid;
  (void)gid;
#endif
}

// Gives `path` to the user `run_unprivileged` runs as, where the test runs
// as the super-user; otherwise the test's own user owns it already.
inline void give_to_unprivileged(const std::string& path) {
  if (running_as_root()) {
    give_to(path, k_unprivileged_uid, k_unprivileged_gid);
  }
}

}  // namespace veldrix
