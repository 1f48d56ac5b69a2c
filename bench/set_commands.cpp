// Whole commands over a set of databases (the shared one and Firefox profiles beside it), each
// beside the peer that does the same work with NSS's own tools, on the same throw-away databases
// in the same run, in pairs of alternating order (see paired_runs.h):
//   - `corvanectl install` + `uninstall` of one root against mkcert's `-install` + `-uninstall`
//     of its root (which runs certutil once per database), over 1, 4 (16, 64) databases and over
//     4 databases that each hold 0, 1,000 (10,000) other certificates;
//   - `corvanectl list` against `certutil -L` of each database, and over databases holding other
//     certificates against one `certutil -L -n NICK` of each database;
//   - the peak memory of `corvanectl list` over 4 databases against the largest of certutil's.
// The sizes in brackets run with CORVANE_BENCH_LARGE=1; CORVANE_BENCH_PAIRS sets the pairs per row
// (at least 7), CORVANE_BENCH_CORVANECTL another corvanectl to measure. The table at the end gives
// each row's median ratio and its spread.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired_runs.h"
#include "bench/profile_databases.h"

namespace {

namespace fs = std::filesystem;
using corvane_bench::Cost;
using corvane_bench::PairedSamples;

// The root every install and uninstall of Corvane's works on, and one more that list finds.
constexpr const char* kEntry = "1028_0";
constexpr const char* kSecondEntry = "1028_1";

const fs::path& BenchRoot() {
  static const fs::path root = [] {
    char pattern[] = "/tmp/corvane-bench-set-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("bench_set_commands: cannot make a temporary folder");
      std::exit(1);
    }
    return fs::path(pattern);
  }();
  return root;
}

// A throw-away home: the shared database at ~/.pki/nssdb (where both tools look) and profiles
// beside it; the environment both tools run with.
struct SetHome {
  fs::path home;
  int databases = 0;
  std::vector<std::string> env;
  std::vector<fs::path> folders;
  // The nickname certutil shows for Corvane's installed root (for `certutil -L -n`).
  std::string installedNickname;
};

std::vector<std::string> EnvironmentFor(const fs::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0 &&
        text.rfind("CAROOT=", 0) != 0 && text.rfind("TRUST_STORES=", 0) != 0) {
      env.push_back(text);
    }
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
  // One mkcert root for the whole run, made by the first -install (outside any timing).
  env.push_back("CAROOT=" + (BenchRoot() / "caroot").string());
  env.push_back("TRUST_STORES=nss");
  return env;
}

bool System(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A database holding count other certificates (self-signed, one key), made once per count with
// one batch run of certutil; copied into the folders of every set that needs it.
const fs::path* OthersTemplate(int count) {
  static std::map<int, fs::path> made;
  if (const auto found = made.find(count); found != made.end()) {
    return &found->second;
  }
  const fs::path folder = BenchRoot() / ("others-" + std::to_string(count));
  const fs::path certificates = folder / "der";
  fs::create_directories(certificates);
  if (!System("certutil -N --empty-password -d 'sql:" + folder.string() + "'")) {
    return nullptr;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  std::ofstream batch(folder / "batch");
  for (int index = 0; index < count; ++index) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), index + 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 365L * 24 * 3600);
    const std::string commonName = "Other Certificate " + std::to_string(index);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    const fs::path file = certificates / (std::to_string(index) + ".der");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    batch << "-A -n \"" << commonName << "\" -t \",,\" -i " << file.string() << "\n";
  }
  batch.close();
  if (count > 0 && !System("certutil -B -i '" + (folder / "batch").string() +
                           "' -d 'sql:" + folder.string() + "'")) {
    return nullptr;
  }
  return &made.emplace(count, folder).first->second;
}

// The set of that many databases, each holding that many other certificates, made once per run.
SetHome* SetOf(int databases, int others) {
  static std::map<std::pair<int, int>, std::unique_ptr<SetHome>> sets;
  auto& slot = sets[{databases, others}];
  if (slot) {
    return slot.get();
  }
  auto set = std::make_unique<SetHome>();
  set->home = BenchRoot() / ("set-" + std::to_string(databases) + "-" + std::to_string(others));
  set->databases = databases;
  set->env = EnvironmentFor(set->home);
  const fs::path shared = set->home / ".pki/nssdb";
  fs::create_directories(shared);
  if (!System("certutil -N --empty-password -d 'sql:" + shared.string() + "'") ||
      !corvane_bench::UseProfileDatabases(set->home, databases - 1)) {
    return nullptr;
  }
  set->folders.push_back(shared);
  for (int index = 0; index < databases - 1; ++index) {
    set->folders.push_back(set->home / ".mozilla/firefox" / ("bench" + std::to_string(index)));
  }
  if (others > 0) {
    const fs::path* from = OthersTemplate(others);
    if (from == nullptr) {
      return nullptr;
    }
    for (const fs::path& folder : set->folders) {
      for (const char* file : {"cert9.db", "key4.db"}) {
        fs::copy_file(*from / file, folder / file, fs::copy_options::overwrite_existing);
      }
    }
  }
  slot = std::move(set);
  return slot.get();
}

// The build's corvanectl, or the one CORVANE_BENCH_CORVANECTL names (to measure another build).
std::string Corvanectl() {
  const char* other = std::getenv("CORVANE_BENCH_CORVANECTL");
  return other != nullptr ? other : CORVANE_BINARY_DIR "/tools/corvanectl";
}

Cost Corvane(const SetHome& set, std::vector<std::string> args) {
  args.insert(args.begin(), Corvanectl());
  return corvane_bench::RunProgram(args, set.env);
}

Cost InstallUninstallCorvane(const SetHome& set) {
  Cost cost = Corvane(set, {"install", kEntry});
  cost += Corvane(set, {"uninstall", kEntry});
  return cost;
}

Cost InstallUninstallMkcert(const SetHome& set) {
  Cost cost = corvane_bench::RunProgram({"mkcert", "-install"}, set.env);
  cost += corvane_bench::RunProgram({"mkcert", "-uninstall"}, set.env);
  return cost;
}

Cost CertutilEach(const SetHome& set, const std::vector<std::string>& options) {
  Cost cost;
  for (const fs::path& folder : set.folders) {
    std::vector<std::string> args{"certutil"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-d");
    args.push_back("sql:" + folder.string());
    cost += corvane_bench::RunProgram(args, set.env);
  }
  return cost;
}

// The nickname certutil lists with root trust in the shared database; empty when none.
std::string InstalledNickname(const SetHome& set) {
  const std::string command =
      "HOME='" + set.home.string() + "' certutil -L -d 'sql:" + set.folders.front().string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return {};
  }
  std::string nickname;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    const std::size_t trust = text.find("CT,C,C");
    if (trust != std::string::npos && nickname.empty()) {
      nickname = text.substr(0, text.find_last_not_of(' ', trust - 1) + 1);
    }
  }
  ::pclose(pipe);
  return nickname;
}

// Corvane's two roots installed, so that list and `certutil -L -n` find something.
bool PrepareForList(SetHome& set) {
  if (!set.installedNickname.empty()) {
    return true;
  }
  if (!Corvane(set, {"install", kEntry, kSecondEntry}).ok) {
    return false;
  }
  set.installedNickname = InstalledNickname(set);
  return !set.installedNickname.empty();
}

bool UninstallAfterList(SetHome& set) {
  set.installedNickname.clear();
  return Corvane(set, {"uninstall", kEntry, kSecondEntry}).ok;
}

struct Row {
  std::string title;
  std::string peer;
  PairedSamples samples;
  bool memory = false;
};
std::vector<Row> g_rows;

enum class Work { kInstallUninstall, kListAll, kListByNickname, kListMemory };

void RunRow(benchmark::State& state, Work work, int databases, int others, std::size_t row) {
  SetHome* set = SetOf(databases, others);
  if (set == nullptr) {
    state.SkipWithError("cannot make the databases (are certutil and OpenSSL there?)");
    return;
  }
  std::function<Cost()> ours;
  std::function<Cost()> theirs;
  switch (work) {
    case Work::kInstallUninstall:
      if (!UninstallAfterList(*set) || !InstallUninstallMkcert(*set).ok) {
        state.SkipWithError("mkcert is not installed or failed");
        return;
      }
      ours = [set] { return InstallUninstallCorvane(*set); };
      theirs = [set] { return InstallUninstallMkcert(*set); };
      break;
    case Work::kListAll:
    case Work::kListMemory:
      if (!PrepareForList(*set)) {
        state.SkipWithError("corvanectl install failed");
        return;
      }
      ours = [set] { return Corvane(*set, {"list"}); };
      theirs = [set] { return CertutilEach(*set, {"-L"}); };
      break;
    case Work::kListByNickname:
      if (!PrepareForList(*set)) {
        state.SkipWithError("corvanectl install failed");
        return;
      }
      ours = [set] { return Corvane(*set, {"list"}); };
      theirs = [set] { return CertutilEach(*set, {"-L", "-n", set->installedNickname}); };
      break;
  }
  bool oursFirst = false;
  for (auto _ : state) {
    if (!corvane_bench::RunPair(ours, theirs, oursFirst, g_rows[row].samples)) {
      state.SkipWithError("a command failed");
      return;
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(g_rows[row].samples.ours.back().wall);
  }
}

void Register(const std::string& title, const std::string& peer, Work work, int databases,
              int others) {
  const std::size_t row = g_rows.size();
  g_rows.push_back({title, peer, {}, work == Work::kListMemory});
  benchmark::RegisterBenchmark(
      title.c_str(), [=](benchmark::State& state) { RunRow(state, work, databases, others, row); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(corvane_bench::PairCount());
}

std::string Databases(int count) {
  return std::to_string(count) + (count == 1 ? " database" : " databases");
}

void RegisterRows() {
  const bool large = corvane_bench::LargeSizes();
  std::vector<int> databaseCounts{1, 4};
  std::vector<int> otherCounts{0, 1000};
  if (large) {
    databaseCounts = {1, 4, 16, 64};
    otherCounts = {0, 1000, 10000};
  }
  for (const int databases : databaseCounts) {
    Register("install+uninstall, " + Databases(databases), "mkcert -install + -uninstall",
             Work::kInstallUninstall, databases, 0);
  }
  for (const int others : otherCounts) {
    if (others > 0) {
      Register("install+uninstall, 4 databases of " + std::to_string(others) + " others",
               "mkcert -install + -uninstall", Work::kInstallUninstall, 4, others);
    }
  }
  for (const int databases : databaseCounts) {
    Register("list, " + Databases(databases), "certutil -L of each", Work::kListAll, databases, 0);
  }
  for (const int others : otherCounts) {
    if (others > 0) {
      Register("list, 4 databases of " + std::to_string(others) + " others",
               "certutil -L -n NICK of each", Work::kListByNickname, 4, others);
    }
  }
  Register("peak memory of list, 4 databases", "certutil -L (largest)", Work::kListMemory, 4, 0);
}

void PrintTable() {
  std::printf("\nSame-run ratios, Corvane / peer (median of %d pairs, [lowest-highest]); load %s\n",
              corvane_bench::PairCount(), corvane_bench::LoadAverages().c_str());
  for (const Row& row : g_rows) {
    if (row.samples.ours.empty()) {
      std::printf("%-48s  (not measured)\n", row.title.c_str());
      continue;
    }
    if (row.memory) {
      const corvane_bench::Spread peak = corvane_bench::PeakRatioSpread(row.samples);
      std::printf("%-48s  vs %-30s  peak %.2fx [%.2f-%.2f]  (%ld vs %ld KiB)\n", row.title.c_str(),
                  row.peer.c_str(), peak.median, peak.low, peak.high,
                  row.samples.ours.front().peakKib, row.samples.theirs.front().peakKib);
      continue;
    }
    const corvane_bench::Spread wall = corvane_bench::RatioSpread(row.samples, &Cost::wall);
    const corvane_bench::Spread cpu = corvane_bench::RatioSpread(row.samples, &Cost::cpu);
    std::printf(
        "%-48s  vs %-30s  wall %.2fx [%.2f-%.2f]  CPU %.2fx [%.2f-%.2f]  (%.0f vs %.0f ms)\n",
        row.title.c_str(), row.peer.c_str(), wall.median, wall.low, wall.high, cpu.median, cpu.low,
        cpu.high, corvane_bench::MedianOf(row.samples, true, &Cost::wall) * 1000,
        corvane_bench::MedianOf(row.samples, false, &Cost::wall) * 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterRows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  std::error_code ignored;
  fs::remove_all(BenchRoot(), ignored);
  return 0;
}
