// corvanectl over a set of sixteen databases, which it changes several at a time: cut off at any
// moment, every database is left whole (the next run finishes what was cut off), and two commands
// at once over the same set give each database one result. certutil is the witness.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sqlite_test_files.h"
#include "tests/support/store_test_home.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kDatabases = 16;
// The two roots every command here installs or removes.
const std::vector<std::string> kRoots{"1028_0", "1028_1"};

class CorvanectlParallel : public testing::Test {
 protected:
  void SetUp() override {
    folders_.push_back(home_.XdgDatabaseDir());
    const fs::path profiles = fs::path(home_.Path()) / ".mozilla/firefox";
    std::ofstream list((fs::create_directories(profiles), profiles / "profiles.ini"));
    for (int index = 1; index < kDatabases; ++index) {
      const std::string name = "p" + std::to_string(index);
      folders_.push_back((profiles / name).string());
      list << "[Profile" << index << "]\nName=" << name << "\nIsRelative=1\nPath=" << name << "\n";
    }
    list.close();
    for (const std::string& folder : folders_) {
      fs::create_directories(folder);
      ASSERT_TRUE(corvane_test::Certutil(folder, {"-N", "--empty-password"})) << folder;
    }
  }

  // The command with the two roots (list takes none).
  static std::vector<std::string> Command(const char* verb) {
    std::vector<std::string> args{CORVANE_BINARY_DIR "/tools/corvanectl", verb};
    if (std::string(verb) != "list") {
      args.insert(args.end(), kRoots.begin(), kRoots.end());
    }
    return args;
  }

  static corvane_test::ProcessResult Ctl(const char* verb) {
    return corvane_test::RunProcess(Command(verb));
  }

  // Starts the command in a process group of its own, waits that long and kills the group (the
  // command and every process it started) with SIGKILL.
  static void KillAfter(const char* verb, std::chrono::microseconds delay) {
    std::vector<std::string> args = Command(verb);
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    std::this_thread::sleep_for(delay);
    ::killpg(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  // Every database's files are sound and each root it holds has a root's trust; the number of
  // roots each holds.
  std::vector<std::size_t> ExpectEachWhole() const {
    std::vector<std::size_t> held;
    for (const std::string& folder : folders_) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(corvane_test::IntegrityCheck(folder + "/cert9.db"), "ok");
      EXPECT_EQ(corvane_test::IntegrityCheck(folder + "/key4.db"), "ok");
      const std::vector<corvane_test::CertutilEntry> entries = corvane_test::CertutilList(folder);
      for (const corvane_test::CertutilEntry& entry : entries) {
        EXPECT_EQ(entry.trust, "CT,C,C") << entry.nickname;
      }
      EXPECT_FALSE(fs::exists(folder + "/corvane-change.journal"));
      held.push_back(entries.size());
    }
    return held;
  }

  corvane_test::ScopedTestHome home_;
  std::vector<std::string> folders_;
};

TEST_F(CorvanectlParallel, KilledAtAnyMomentEachDatabaseStaysWhole) {
  // How long an uncut install takes here: the kills fall anywhere inside it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Ctl("install").exitCode, 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(Ctl("uninstall").exitCode, 0);

  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> moment(0, span.count());
  for (const char* verb : {"install", "uninstall", "install", "uninstall"}) {
    SCOPED_TRACE(verb);
    KillAfter(verb, std::chrono::microseconds(moment(random)));
    // The next run finishes what was cut off before it answers.
    const auto list = Ctl("list");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    for (const std::size_t roots : ExpectEachWhole()) {
      EXPECT_LE(roots, kRoots.size());
    }
    // And the same command run again completes it everywhere.
    ASSERT_EQ(Ctl(verb).exitCode, 0);
    const std::size_t wanted = std::string(verb) == "install" ? kRoots.size() : 0;
    EXPECT_EQ(ExpectEachWhole(), std::vector<std::size_t>(kDatabases, wanted));
  }
}

TEST_F(CorvanectlParallel, TwoCommandsAtOnceGiveEachDatabaseOneResult) {
  for (const char* verb : {"install", "uninstall"}) {
    SCOPED_TRACE(verb);
    auto first = std::async(std::launch::async, [verb] { return Ctl(verb); });
    auto second = std::async(std::launch::async, [verb] { return Ctl(verb); });
    const corvane_test::ProcessResult one = first.get();
    const corvane_test::ProcessResult other = second.get();
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(other.exitCode, 0) << other.err;
    const std::size_t wanted = std::string(verb) == "install" ? kRoots.size() : 0;
    EXPECT_EQ(ExpectEachWhole(), std::vector<std::size_t>(kDatabases, wanted));
  }
}

}  // namespace
