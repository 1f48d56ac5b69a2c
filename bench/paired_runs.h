// Same-run comparisons of two whole programs on a shared, noisy machine: each sample is a pair of
// runs, ours and the peer's, made one right after the other with the order alternating from pair
// to pair, so that both see the same load. What stands for a row is the median of the pairs'
// ratios, with the lowest and highest ratio as its spread.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace corvane_bench {

// What one side of a pair cost: wall and CPU seconds (of every process it started) and the
// largest peak memory of any of them, in KiB.
struct Cost {
  double wall = 0;
  double cpu = 0;
  long peakKib = 0;
  bool ok = true;

  Cost& operator+=(const Cost& other) {
    wall += other.wall;
    cpu += other.cpu;
    peakKib = std::max(peakKib, other.peakKib);
    ok = ok && other.ok;
    return *this;
  }
};

// Runs the program with argv and the environment (plus the caller's own where env is empty),
// its output thrown away; what it cost. ok is false unless it exited with 0.
inline Cost RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Cost cost;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(),
                                     env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (spawned != 0 || ::wait4(child, &status, 0, &usage) != child) {
    cost.ok = false;
    return cost;
  }
  cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.peakKib = usage.ru_maxrss;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// The samples of one row: our costs and the peer's, pair by pair.
struct PairedSamples {
  std::vector<Cost> ours;
  std::vector<Cost> theirs;
};

// Runs one pair, ours first when oursFirst; false when a side failed.
inline bool RunPair(const std::function<Cost()>& ours, const std::function<Cost()>& theirs,
                    bool oursFirst, PairedSamples& samples) {
  Cost our;
  Cost their;
  if (oursFirst) {
    our = ours();
    their = theirs();
  } else {
    their = theirs();
    our = ours();
  }
  if (!our.ok || !their.ok) {
    return false;
  }
  samples.ours.push_back(our);
  samples.theirs.push_back(their);
  return true;
}

// The median, lowest and highest of the values.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) {
    return spread;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  spread.median =
      values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  spread.low = values.front();
  spread.high = values.back();
  return spread;
}

// The pairs' ratios ours / theirs of one measure.
inline Spread RatioSpread(const PairedSamples& samples, double Cost::*measure) {
  std::vector<double> ratios;
  for (std::size_t pair = 0; pair < samples.ours.size(); ++pair) {
    const double their = samples.theirs[pair].*measure;
    if (their > 0) {
      ratios.push_back(samples.ours[pair].*measure / their);
    }
  }
  return SpreadOf(ratios);
}

inline Spread PeakRatioSpread(const PairedSamples& samples) {
  std::vector<double> ratios;
  for (std::size_t pair = 0; pair < samples.ours.size(); ++pair) {
    if (samples.theirs[pair].peakKib > 0) {
      ratios.push_back(static_cast<double>(samples.ours[pair].peakKib) /
                       static_cast<double>(samples.theirs[pair].peakKib));
    }
  }
  return SpreadOf(ratios);
}

inline double MedianOf(const PairedSamples& samples, bool ours, double Cost::*measure) {
  std::vector<double> values;
  for (const Cost& cost : ours ? samples.ours : samples.theirs) {
    values.push_back(cost.*measure);
  }
  return SpreadOf(values).median;
}

// The number of pairs per row: CORVANE_BENCH_PAIRS, at least 7 (the default).
inline int PairCount() {
  const char* text = std::getenv("CORVANE_BENCH_PAIRS");
  const int asked = text != nullptr ? std::atoi(text) : 0;
  return std::max(asked, 7);
}

// Whether the large sizes (16 and 64 databases, 10,000 other certificates) are measured too:
// CORVANE_BENCH_LARGE=1. The default run keeps to the small ones.
inline bool LargeSizes() {
  const char* text = std::getenv("CORVANE_BENCH_LARGE");
  return text != nullptr && std::string(text) == "1";
}

// The machine's load averages, for the record beside the numbers.
inline std::string LoadAverages() {
  double loads[3] = {};
  if (::getloadavg(loads, 3) != 3) {
    return "unknown";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
  return text;
}

}  // namespace corvane_bench
