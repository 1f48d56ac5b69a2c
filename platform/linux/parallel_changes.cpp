// Changing the databases of the set at the same time: NSS keeps one database open per process
// here, so each database changes in a child process of its own, and their commits (each a few
// fsync calls) overlap instead of queueing. The caller has read every database, checked each one
// to change and logged in to those with a password before: a child only makes its database's
// change, under that database's lock and journal, so a child killed at any moment leaves its
// database for the next run to finish, as a killed process always did.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cert_databases.h"
#include "platform/error_codes.h"
#include "platform/user_cert_database.h"

namespace platform {
namespace {

// How many databases change at once at most: enough to overlap their commits, few enough that
// a set of many profiles does not start a process for each at the same moment.
constexpr std::size_t kMaxChildren = 8;

// The outcome as the child writes it to its pipe.
struct Report {
  std::uint8_t changed;
  std::uint32_t error;
  std::int64_t item;
};

struct Child {
  pid_t pid = -1;
  int pipe = -1;
  std::size_t database = 0;
};

void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Runs the change in a new process; the child never returns from here.
Child Start(std::size_t database, const std::function<DatabaseChangeOutcome(std::size_t)>& change) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Report report{0, ErrorFromErrno(EIO), -1};
    try {
      const DatabaseChangeOutcome outcome = change(database);
      CloseUserCertDatabase();
      report = {static_cast<std::uint8_t>(outcome.changed ? 1 : 0), outcome.error,
                static_cast<std::int64_t>(outcome.item)};
    } catch (...) {
      report = {0, kErrorNotEnoughMemory, -1};
    }
    WriteAll(fds[1], &report, sizeof report);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0], database};
}

// Waits for the child and reads what it reported; a child that died without a report failed.
DatabaseChangeOutcome Finish(const Child& child) {
  Report report{};
  auto* into = reinterpret_cast<char*>(&report);
  std::size_t got = 0;
  while (got < sizeof report) {
    const ssize_t read = ::read(child.pipe, into + got, sizeof report - got);
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  ::close(child.pipe);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof report) {
    return {false, ErrorFromErrno(ECHILD), -1};
  }
  return {report.changed != 0, report.error, static_cast<std::ptrdiff_t>(report.item)};
}

}  // namespace

std::vector<DatabaseChangeOutcome> ChangeDatabasesTogether(
    std::size_t count, const std::function<DatabaseChangeOutcome(std::size_t)>& change) {
  std::vector<DatabaseChangeOutcome> outcomes(count);
  if (count <= 1) {
    // Nothing to overlap: the change runs here.
    for (std::size_t database = 0; database < count; ++database) {
      outcomes[database] = change(database);
    }
    return outcomes;
  }
  // NSS cannot be used across a fork: the children open their databases afresh.
  CloseUserCertDatabase();
  std::vector<Child> running;
  for (std::size_t database = 0; database < count; ++database) {
    if (running.size() == kMaxChildren) {
      outcomes[running.front().database] = Finish(running.front());
      running.erase(running.begin());
    }
    const Child child = Start(database, change);
    if (child.pid < 0) {
      // No process to be had: this database changes here, after the running ones.
      for (const Child& other : running) {
        outcomes[other.database] = Finish(other);
      }
      running.clear();
      outcomes[database] = change(database);
      CloseUserCertDatabase();
      continue;
    }
    running.push_back(child);
  }
  for (const Child& child : running) {
    outcomes[child.database] = Finish(child);
  }
  return outcomes;
}

}  // namespace platform
