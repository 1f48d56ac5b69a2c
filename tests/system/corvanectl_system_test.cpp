// corvanectl --system as root and as another user, and the Ansible role that drives it, in the
// private mount namespace of tests/run-in-private-system.sh (the tests skip anywhere else).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/private_system.h"
#include "tests/support/store_test_home.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::ProcessResult;
using corvane_test::RunProcess;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kCorvanectl[] = CORVANE_BINARY_DIR "/tools/corvanectl";
// Passed to setpriv as the real user id of the unprivileged runs; SetUp's chown gives the same
// number as user and group.
constexpr char kNobody[] = "65534";

// Returns the first element of a JSON array whose "entry" equals the given id; when none matches
// it records a non-fatal failure and returns a null value, so the test goes on and the caller's
// comparisons fail instead.
nlohmann::json EntryOf(const nlohmann::json& list, const std::string& entry) {
  for (const auto& certificate : list) {
    if (certificate.at("entry") == entry) {
      return certificate;
    }
  }
  ADD_FAILURE() << "no entry " << entry;
  return {};
}

// Fixture for corvanectl runs as root and as an unprivileged id: SetUp gives each test's home a
// copy of the binary and a subdirectory owned by that id, and AsRoot and AsNobody wrap RunProcess
// for the two cases.
class CorvanectlSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes first, so outside the private namespace nothing below touches the bundle or
    // /etc.
    if (!corvane_test::InPrivateSystem()) {
      GTEST_SKIP() << "needs root in the namespace of tests/run-in-private-system.sh";
    }
    corvane_test::RebuildCaBundle();
    // A copy another user may run, and a home of that user's own.
    fs::permissions(home_.Path(), fs::perms(0755));
    fs::copy_file(kCorvanectl, home_.Path() + "/corvanectl");
    fs::create_directory(home_.Path() + "/nobody");
    // The unprivileged user needs a HOME it can write to; the ASSERT stops SetUp when chown fails.
    ASSERT_EQ(chown((home_.Path() + "/nobody").c_str(), 65534, 65534), 0);
  }

  // Runs the build-tree binary as the test's own user, root inside the namespace; args is taken by
  // value so the binary can be put in front.
  static ProcessResult AsRoot(std::vector<std::string> args) {
    args.insert(args.begin(), kCorvanectl);
    return RunProcess(args, std::chrono::seconds(120));
  }

  // setpriv drops to the unprivileged uid and gid and clears supplementary groups, then env points
  // HOME and both XDG directories into that user's own directory so its per-user files land there.
  ProcessResult AsNobody(std::vector<std::string> args) const {
    const std::string home = home_.Path() + "/nobody";
    std::vector<std::string> argv{"setpriv",
                                  std::string("--reuid=") + kNobody,
                                  "--regid=65534",
                                  "--clear-groups",
                                  "env",
                                  "HOME=" + home,
                                  "XDG_DATA_HOME=" + home + "/.local/share",
                                  "XDG_CONFIG_HOME=" + home + "/.config",
                                  home_.Path() + "/corvanectl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, std::chrono::seconds(60));
  }

  corvane_test::ScopedTestHome home_;
};

// Refusal of --system for the other user with no trust file changed, then root's install, a repeat
// install, both list views, and an uninstall that brings the trust files back to the first
// snapshot.
TEST_F(CorvanectlSystem, OnlyRootChangesTheMachineAndEveryoneSeesIt) {
  const auto before = corvane_test::SnapshotTrustFiles();
  // A changing and a read-only --system command must be refused alike.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--system", "install", "1028_0"}, {"--system", "list"}}) {
    const ProcessResult refused = AsNobody(command);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(refused.err, StartsWith("corvanectl: --system needs root"));
    // A single newline: the refusal is one line of stderr.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
  }
  EXPECT_THAT(corvane_test::DifferingFiles(before, corvane_test::SnapshotTrustFiles()), IsEmpty());

  // Each output line is tab-separated: target, status, path.
  const ProcessResult install = AsRoot({"--system", "install", "1028_0", "16392_0"});
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_THAT(install.out,
              HasSubstr("ca-bundle\tchanged\t/usr/local/share/ca-certificates/corvane"));
  EXPECT_THAT(install.out, HasSubstr("firefox\tchanged\t/etc/firefox/policies/policies.json"));
  EXPECT_THAT(install.out,
              HasSubstr("chromium\tchanged\t/etc/chromium/policies/managed/corvane.json"));
  // A repeat install must report no line with "\tchanged".
  const ProcessResult again = AsRoot({"--system", "install", "1028_0"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_THAT(again.out, Not(HasSubstr("\tchanged")));

  const nlohmann::json system = nlohmann::json::parse(AsRoot({"--system", "list", "--json"}).out);
  EXPECT_EQ(EntryOf(system["certificates"], "1028_0")["installed"], true);
  EXPECT_EQ(EntryOf(system["certificates"], "1028_0")["targets"],
            nlohmann::json({"ca-bundle", "firefox", "chromium"}));
  EXPECT_EQ(EntryOf(system["certificates"], "16392_0")["targets"], nlohmann::json({"chromium"}));
  // Never installed, so it checks that list does not mark every entry.
  EXPECT_EQ(EntryOf(system["certificates"], "1028_1")["installed"], false);

  // Every user sees what the administrator trusts, beside the user's own databases.
  const ProcessResult userList = AsNobody({"list", "--json"});
  ASSERT_EQ(userList.exitCode, 0) << userList.err;
  const nlohmann::json user = nlohmann::json::parse(userList.out);
  EXPECT_EQ(EntryOf(user, "1028_0")["systemWide"], true);
  EXPECT_EQ(EntryOf(user, "1028_0")["installed"], false);
  EXPECT_EQ(EntryOf(user, "16392_0")["systemWide"], true);
  EXPECT_EQ(EntryOf(user, "1028_1")["systemWide"], false);
  // For this entry the test expects null, not false.
  EXPECT_TRUE(EntryOf(user, "524384_1")["systemWide"].is_null());
  EXPECT_THAT(AsNobody({"list"}).out, HasSubstr("1028_0  not installed, trusted system-wide\n"));

  const ProcessResult uninstall = AsRoot({"--system", "uninstall", "1028_0", "16392_0"});
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_THAT(uninstall.out, HasSubstr("ca-bundle\tchanged"));
  EXPECT_THAT(corvane_test::DifferingFiles(before, corvane_test::SnapshotTrustFiles()), IsEmpty());
}

// The certificate's Base64 body, and how often it stands in the CA bundle (lines joined).
std::string Body(const std::string& pem) {
  // Drops the armour lines, those starting with five dashes, and joins the rest without newlines;
  // "-----BEGIN X-----\nAB\nCD\n-----END X-----\n" gives "ABCD".
  std::string body;
  std::istringstream in(pem);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("-----")) {
      body += line;
    }
  }
  return body;
}

// Counts the body in the system bundle after removing every newline, so line wrapping in the
// bundle cannot hide a match.
int TimesInBundle(const std::string& body) {
  std::string bundle = corvane_test::ReadFileText("/etc/ssl/certs/ca-certificates.crt");
  std::erase(bundle, '\n');
  int times = 0;
  // Searching again from at + 1 counts overlapping matches too; a root written twice gives 2,
  // which the checks below reject.
  for (std::size_t at = bundle.find(body); at != std::string::npos;
       at = bundle.find(body, at + 1)) {
    ++times;
  }
  return times;
}

// A change killed at any moment is whole after the next command: the bundle holds the root once
// or not at all, as that command asked, and list says the same, with nothing left unfinished.
TEST_F(CorvanectlSystem, AKilledChangeIsFinishedByTheNextCommand) {
  // The ASSERT on a non-empty body matters: an empty string matches at every position, so
  // TimesInBundle would count the bundle's length plus one.
  const std::string body = Body(AsRoot({"export", "1028_0", "-"}).out);
  ASSERT_FALSE(body.empty());
  // The run must start with the root absent from the bundle.
  ASSERT_EQ(TimesInBundle(body), 0);
  // Twenty killed installs, then twenty killed uninstalls: forty runs in all.
  constexpr int kKillsEach = 20;
  // Up to about the time a whole change takes here.
  std::mt19937 random(20261211);
  std::uniform_int_distribution<int> delay(0, 1400);
  for (int run = 0; run < 2 * kKillsEach; ++run) {
    const bool killInstall = run < kKillsEach;
    const std::string killed = killInstall ? "install" : "uninstall";
    // A killed uninstall needs an installed root to undo.
    if (!killInstall) {
      ASSERT_EQ(AsRoot({"--system", "install", "1028_0"}).exitCode, 0);
    }
    const int milliseconds = delay(random);
    char seconds[16];
    // 1234 ms gives "1.234" and 56 ms gives "0.056", both usable as a sleep argument.
    std::snprintf(seconds, sizeof seconds, "%d.%03d", milliseconds / 1000, milliseconds % 1000);
    // The change runs in the background of a shell and is sent SIGKILL through $!; kill's error is
    // dropped because the change may already have ended, and wait reaps it.
    RunProcess({"bash", "-c",
                std::string(kCorvanectl) + " --system " + killed + " 1028_0 >/dev/null 2>&1 & " +
                    "sleep " + seconds + "; kill -9 $! 2>/dev/null; wait"});
    // Odd runs install and even runs uninstall, so each kind of killed change is followed by both
    // directions.
    const bool install = run % 2 == 1;
    const ProcessResult next = AsRoot({"--system", install ? "install" : "uninstall", "1028_0"});
    EXPECT_EQ(next.exitCode, 0) << killed << " killed after " << milliseconds
                                << " ms: " << next.err;
    EXPECT_EQ(TimesInBundle(body), install ? 1 : 0)
        << killed << " killed after " << milliseconds << " ms";
    const ProcessResult list = AsRoot({"--system", "list", "--json"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    const nlohmann::json state = nlohmann::json::parse(list.out);
    EXPECT_EQ(EntryOf(state["certificates"], "1028_0")["installed"], install);
    // Every target the list reports must carry a null problem.
    for (const auto& target : state["targets"]) {
      EXPECT_TRUE(target["problem"].is_null()) << target;
    }
  }
  // Leaves the root uninstalled for the tests after this one.
  EXPECT_EQ(AsRoot({"--system", "uninstall", "1028_0"}).exitCode, 0);
}

// A policy file nested far too deep, or with a number beyond every machine type, stops nothing:
// list names the file it cannot use, and every user's own list works.
TEST_F(CorvanectlSystem, ABrokenPolicyFileIsNamedAndListStillWorks) {
  // A hundred thousand nested arrays; the test expects it to be reported as not valid JSON.
  fs::create_directories("/etc/firefox/policies");
  corvane_test::WriteFile("/etc/firefox/policies/policies.json",
                          std::string(100000, '[') + std::string(100000, ']'));
  fs::create_directories("/etc/chromium/policies/managed");
  // A number beyond the range of a double.
  corvane_test::WriteFile("/etc/chromium/policies/managed/other.json", R"({"a":1e400})");
  // list still prints the entries but exits 1 and names the Firefox file on stderr.
  const ProcessResult system = AsRoot({"--system", "list"});
  EXPECT_EQ(system.exitCode, 1);
  EXPECT_THAT(system.err, HasSubstr("/etc/firefox/policies/policies.json: not valid JSON"));
  EXPECT_THAT(system.out, HasSubstr("1028_0  not installed"));
  // Install changes what it can: chromium changes, firefox fails, and the exit code is 1.
  const ProcessResult install = AsRoot({"--system", "install", "1028_0"});
  EXPECT_EQ(install.exitCode, 1);
  EXPECT_THAT(install.out, HasSubstr("chromium\tchanged"));
  EXPECT_THAT(install.out, HasSubstr("firefox\tfailed"));
  // The unprivileged list exits 0 and only adds a note on stderr.
  const ProcessResult user = AsNobody({"list"});
  EXPECT_EQ(user.exitCode, 0) << user.err;
  EXPECT_THAT(user.out, HasSubstr("1028_0"));
  EXPECT_THAT(user.err, HasSubstr("note: cannot read the system-wide Firefox policies "
                                  "(/etc/firefox/policies/policies.json)"));
  EXPECT_EQ(AsRoot({"--system", "uninstall", "1028_0"}).exitCode, 1);  // firefox still broken
  // Every check above is an EXPECT, so this removal is reached even after a failed check.
  fs::remove_all("/etc/firefox");
  fs::remove_all("/etc/chromium/policies");
}

// Java's keystore hook starts a JVM: the bundle's hooks run once per command that changes the
// bundle, and never for one that changes nothing.
TEST_F(CorvanectlSystem, TheHooksRunOnceAndOnlyWhenTheBundleChanges) {
  // The hook appends "run" and then its standard input to this file; the regexes check that input:
  // one "+" or "-" line naming a .pem under /etc/ssl/certs.
  const std::string calls = home_.Path() + "/hook-calls";
  const std::string hook = "/etc/ca-certificates/update.d/zz-corvane-test";
  corvane_test::WriteFile(hook, "#!/bin/sh\necho run >>" + calls + "\ncat >>" + calls + "\n");
  fs::permissions(hook, fs::perms(0755));
  // Returns everything logged since the last call and empties the file, so each check sees only
  // the command just before it.
  const auto runs = [&] {
    const std::string text = corvane_test::ReadFileText(calls);
    corvane_test::WriteFile(calls, "");
    return text;
  };
  ASSERT_EQ(AsRoot({"--system", "install", "1028_0"}).exitCode, 0);
  // One "run" line means one hook call for the command.
  EXPECT_THAT(runs(), ::testing::MatchesRegex("run\n\\+/etc/ssl/certs/[^\n]*\\.pem\n"));
  ASSERT_EQ(AsRoot({"--system", "install", "1028_0"}).exitCode, 0);
  EXPECT_EQ(runs(), "");
  ASSERT_EQ(AsRoot({"--system", "uninstall", "1028_0"}).exitCode, 0);
  EXPECT_THAT(runs(), ::testing::MatchesRegex("run\n-/etc/ssl/certs/[^\n]*\\.pem\n"));
  // The repeat uninstall must neither call the hook nor report a change.
  const ProcessResult again = AsRoot({"--system", "uninstall", "1028_0"});
  EXPECT_EQ(runs(), "");
  EXPECT_THAT(again.out, Not(HasSubstr("\tchanged")));
  fs::remove(hook);
}

// The role installs a stand-in package that carries the corvanectl of this build (the real
// package is checked by tools/check-package.sh), and runs on this machine with -c local.
TEST_F(CorvanectlSystem, AnsibleRoleIsIdempotentHasACheckModeAndRemoves) {
  // A minimal Debian package tree: a control file and the binary under usr/bin.
  const fs::path package = home_.Path() + "/package";
  fs::create_directories(package / "DEBIAN");
  fs::create_directories(package / "usr/bin");
  fs::copy_file(kCorvanectl, package / "usr/bin/corvanectl");
  corvane_test::WriteFile(package / "DEBIAN/control",
                          "Package: corvane\nVersion: 3.0.0.0\nArchitecture: amd64\n"
                          "Maintainer: Corvane tests <tests@oberit.example>\n"
                          "Description: stand-in of Corvane for the role's test\n");
  // --root-owner-group makes the packaged files owned by root whatever user builds them.
  const std::string deb = home_.Path() + "/corvane.deb";
  // Uncompressed: compressing a build with its debug information takes longer than the check.
  ASSERT_EQ(
      RunProcess({"dpkg-deb", "--root-owner-group", "-Znone", "--build", package, deb}).exitCode,
      0);
  // Applies the corvane_trust role to localhost without gathering facts, passing the package path
  // and two entries.
  const std::string playbook = home_.Path() + "/site.yml";
  corvane_test::WriteFile(playbook,
                          "- hosts: localhost\n  gather_facts: false\n  roles:\n"
                          "    - role: corvane_trust\n      vars:\n        corvane_deb: " +
                              deb +
                              "\n        corvane_trusted_entries: [\"1028_0\", \"16392_0\"]\n");

  // The number of changed tasks of one run.
  const auto play = [&](const std::vector<std::string>& options) {
    // Roles come from the source tree, colour is off so the recap text parses, and "localhost,"
    // with its trailing comma is an inline inventory of one host.
    std::vector<std::string> argv{"env",
                                  "ANSIBLE_ROLES_PATH=" CORVANE_SOURCE_DIR "/packaging/ansible",
                                  "ANSIBLE_NOCOLOR=1",
                                  "ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3",
                                  "ansible-playbook",
                                  "-c",
                                  "local",
                                  "-i",
                                  "localhost,",
                                  playbook};
    argv.insert(argv.end(), options.begin(), options.end());
    const ProcessResult run = RunProcess(argv, std::chrono::seconds(120));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The play recap's line for the host comes last: "localhost : ok=N changed=N ...".
    const std::size_t recap = run.out.rfind("localhost");
    const std::size_t changed =
        recap == std::string::npos ? std::string::npos : run.out.find(" changed=", recap);
    if (changed == std::string::npos) {
      ADD_FAILURE() << run.out << run.err;
      return -1;
    }
    // atoi stops at the space after the digits.
    return std::atoi(run.out.c_str() + changed + std::strlen(" changed="));
  };
  // Asks the installed binary, not the build tree's; false when list fails or the entry is not
  // installed.
  const auto installed = [] {
    const ProcessResult list = RunProcess({"/usr/bin/corvanectl", "--system", "list", "--json"});
    return list.exitCode == 0 &&
           EntryOf(nlohmann::json::parse(list.out)["certificates"], "1028_0")["installed"] == true;
  };

  // Check mode must report changes yet install nothing.
  EXPECT_GT(play({"--check"}), 0);
  EXPECT_FALSE(fs::exists("/usr/bin/corvanectl"));
  EXPECT_GT(play({}), 0);
  EXPECT_TRUE(installed());
  // A second real run must change nothing.
  EXPECT_EQ(play({}), 0);
  // Removing with state absent must change something and leave the entry not installed.
  EXPECT_GT(play({"-e", "corvane_trust_state=absent"}), 0);
  EXPECT_FALSE(installed());
}

}  // namespace
