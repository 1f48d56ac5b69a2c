#include "platform/linux/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

extern char** environ;

namespace platform::linux_trust {
namespace {

// A file without a name that the program writes its output to. Unlike a pipe, it never makes
// the program fail when this process is gone before the program ends (a change that was killed
// half-way): the program still runs to its end.
class OutputFile {
 public:
  OutputFile() : fd_(memfd_create("corvane-program-output", MFD_CLOEXEC)) {}
  ~OutputFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv) {
  ProgramRun run;
  OutputFile output;
  if (argv.empty() || !output.ok()) {
    return run;
  }
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), output.fd(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), output.fd(), STDERR_FILENO);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  // The system's own search path, not the caller's: the commands are the system's scripts, run
  // as root, and every program they start is looked up in each folder of the path.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).substr(0, 5) != "PATH=") {
      variables.emplace_back(*variable);
    }
  }
  variables.emplace_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0].c_str(), actions.get(), nullptr, arguments.data(),
                  environment.data()) != 0) {
    return run;
  }
  run.started = true;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Only the end of the output is ever shown.
  constexpr off_t kKeptBytes = 64 * 1024;
  const off_t size = lseek(output.fd(), 0, SEEK_END);
  if (size > 0 && lseek(output.fd(), size > kKeptBytes ? size - kKeptBytes : 0, SEEK_SET) >= 0) {
    std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t count = ::read(output.fd(), buffer.data(), buffer.size());
      if (count > 0) {
        run.output.append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
  }
  return run;
}

std::string RunProblem(const std::vector<std::string>& argv, const ProgramRun& run) {
  const std::string program = argv.empty() ? std::string() : argv[0];
  if (!run.started) {
    return program + " could not be started";
  }
  std::string last = run.output;
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) {
    last.pop_back();
  }
  last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
  return program +
         (run.exitCode >= 0 ? " failed with exit status " + std::to_string(run.exitCode)
                            : std::string(" did not finish")) +
         (last.empty() ? std::string() : ": " + last);
}

}  // namespace platform::linux_trust
