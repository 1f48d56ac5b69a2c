// The system-wide pair, `corvanectl --system install` + `--system uninstall` of one root against
// mkcert's `-install` + `-uninstall` of its root in the system store (TRUST_STORES=system), on
// the same machine in the same run. Both change the machine, so the benchmark runs only as root
// in the private mount namespace of tests/run-in-private-system.sh:
//
//   bash tests/run-in-private-system.sh build-test/bench/bench_system_commands
//
// The two pairs alternate, one of each per iteration; the counters give each one's median wall
// time and their ratio (Corvane over mkcert), with the spread of the ratio over the iterations.
// CORVANE_BENCH_CORVANECTL names another build's corvanectl to time instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program with its output thrown away; its exit status.
int Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Milliseconds of wall time of both commands; negative when one failed.
double Pair(const std::vector<std::string>& install, const std::vector<std::string>& uninstall) {
  const auto start = std::chrono::steady_clock::now();
  if (Run(install) != 0 || Run(uninstall) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_SystemInstallUninstallAgainstMkcert(benchmark::State& state) {
  if (std::getenv("CORVANE_PRIVATE_SYSTEM") == nullptr || ::geteuid() != 0) {
    state.SkipWithError("run as root through tests/run-in-private-system.sh");
    return;
  }
  char pattern[] = "/tmp/corvane-bench-system-XXXXXX";
  ::setenv("CAROOT", ::mkdtemp(pattern), 1);
  ::setenv("TRUST_STORES", "system", 1);
  // Another build's corvanectl (to compare before and after a change) where one is named.
  const char* other = std::getenv("CORVANE_BENCH_CORVANECTL");
  const std::string corvanectl = other != nullptr ? other : CORVANE_BINARY_DIR "/tools/corvanectl";
  const std::vector<std::string> corvaneInstall{corvanectl, "--system", "install", "1028_0"};
  const std::vector<std::string> corvaneUninstall{corvanectl, "--system", "uninstall", "1028_0"};
  const std::vector<std::string> mkcertInstall{"mkcert", "-install"};
  const std::vector<std::string> mkcertUninstall{"mkcert", "-uninstall"};
  // A first round of each, untimed: mkcert makes its root and key, both warm their caches.
  if (Pair(corvaneInstall, corvaneUninstall) < 0 || Pair(mkcertInstall, mkcertUninstall) < 0) {
    state.SkipWithError("corvanectl or mkcert failed");
    return;
  }
  std::vector<double> corvane;
  std::vector<double> mkcert;
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool corvaneFirst = corvane.size() % 2 == 0;
    const double first = corvaneFirst ? Pair(corvaneInstall, corvaneUninstall)
                                      : Pair(mkcertInstall, mkcertUninstall);
    const double second = corvaneFirst ? Pair(mkcertInstall, mkcertUninstall)
                                       : Pair(corvaneInstall, corvaneUninstall);
    if (first < 0 || second < 0) {
      state.SkipWithError("corvanectl or mkcert failed");
      return;
    }
    corvane.push_back(corvaneFirst ? first : second);
    mkcert.push_back(corvaneFirst ? second : first);
    ratios.push_back(corvane.back() / mkcert.back());
  }
  state.counters["corvane_ms"] = Median(corvane);
  state.counters["mkcert_ms"] = Median(mkcert);
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_SystemInstallUninstallAgainstMkcert)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
