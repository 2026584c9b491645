// The process section of the real system: the environment, and running a
// child program directly (never through a shell) and waiting for it.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "os/posix/posix_os.h"

extern char** environ;

namespace veldrix {

namespace {

bool was_ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// While a child runs, Ctrl-C and Ctrl-\ on the terminal reach the whole
// foreground group. They are meant for the child: the run itself ignores
// them until the child has ended, and the child gets them with their
// default action unless the run was started with them ignored.
class InterruptsForChild {
 public:
  InterruptsForChild() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    m_int_saved = ::sigaction(SIGINT, &ignore, &m_old_int) == 0;
    m_quit_saved = ::sigaction(SIGQUIT, &ignore, &m_old_quit) == 0;
  }
  ~InterruptsForChild() {
    if (m_int_saved) {
      ::sigaction(SIGINT, &m_old_int, nullptr);
    }
    if (m_quit_saved) {
      ::sigaction(SIGQUIT, &m_old_quit, nullptr);
    }
  }
  InterruptsForChild(const InterruptsForChild&) = delete;
  InterruptsForChild& operator=(const InterruptsForChild&) = delete;

  // The signals the child gets back with their default action.
  void child_defaults(sigset_t* set) const {
    sigemptyset(set);
    if (!m_int_saved || !was_ignored(m_old_int)) {
      sigaddset(set, SIGINT);
    }
    if (!m_quit_saved || !was_ignored(m_old_quit)) {
      sigaddset(set, SIGQUIT);
    }
    // The run ignores SIGPIPE for its own output and SIGXFSZ for its
    // writes; an ignored signal would survive the exec, and the interpreter
    // should not inherit that, nor an ignored SIGCHLD that would keep it
    // from waiting for its own children.
    sigaddset(set, SIGPIPE);
    sigaddset(set, SIGXFSZ);
    sigaddset(set, SIGCHLD);
  }

 private:
  struct sigaction m_old_int {};
  struct sigaction m_old_quit {};
  bool m_int_saved = false;
  bool m_quit_saved = false;
};

}  // namespace

std::vector<std::string> PosixOs::environment() {
  std::vector<std::string> entries;
  if (environ != nullptr) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      entries.emplace_back(*entry);
    }
  }
  return entries;
}

void PosixOs::let_children_be_waited_for() {
  // A parent that left SIGCHLD ignored would have the system reap our
  // children by itself, and waiting for one would fail although it ran.
  struct sigaction child;
  if (sigaction(SIGCHLD, nullptr, &child) == 0 && was_ignored(child)) {
    std::memset(&child, 0, sizeof child);
    child.sa_handler = SIG_DFL;
    sigemptyset(&child.sa_mask);
    sigaction(SIGCHLD, &child, nullptr);
  }
}

ChildResult PosixOs::run_child(const std::string& path,
                               const std::vector<std::string>& arguments) {
  // posix_spawn takes the argument strings as char* but does not change
  // them.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  ChildResult result;
  InterruptsForChild interrupts;
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) {
    result.start = ChildResult::Start::out_of_memory;
    return result;
  }
  sigset_t defaults;
  interrupts.child_defaults(&defaults);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // Standard streams are inherited as they are; the run's own files are
  // opened close-on-exec and stay out of the child. A program that cannot
  // be executed (missing, not executable, not a program) is reported by
  // posix_spawn itself, not as an exit status of the child.
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes,
                            argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    result.start = error == ENOMEM || error == EAGAIN
                       ? ChildResult::Start::out_of_memory
                       : ChildResult::Start::failed;
    result.error = sys_error_from_errno(error);
    return result;
  }

  result.start = ChildResult::Start::started;
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == pid && WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else {
    result.exit_status = -1;
  }
  return result;
}

// Any program COMSPEC names is run: POSIX has no interpreter of its own that
// stands in the way of the built-in one.
bool PosixOs::is_system_interpreter(const std::string&) { return false; }

}  // namespace veldrix
