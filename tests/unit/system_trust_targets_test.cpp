// The system trust targets below a throw-away root folder: the Fedora-family CA bundle layout
// (its rebuild command a stand-in that records its arguments and concatenates the anchors), and
// the policy files of Firefox and Chromium edited in place beside what others put there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/policy_json.h"
#include "platform/linux/trust_pem.h"
#include "platform/linux/trust_target.h"
#include "platform/linux/utf8_text.h"
#include "tests/support/store_test_home.h"
#include "tests/support/store_test_pki.h"

namespace {

namespace fs = std::filesystem;
using platform::SystemTrustCertificate;
using platform::SystemTrustRole;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads the whole file in binary mode, so line endings and every byte come back exactly as
// written, which the byte-for-byte comparisons below rely on. A file that cannot be opened reads
// as empty text.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file-creation mask that would keep everyone else from reading new files, while it lives.
class RestrictiveUmask {
 public:
  // umask returns the mask it replaces, and the destructor puts that mask back. With 077 any file
  // created in this scope gets no group or other bits unless the code under test sets its mode
  // explicitly.
  RestrictiveUmask() : previous_(umask(077)) {}
  ~RestrictiveUmask() { umask(previous_); }
  RestrictiveUmask(const RestrictiveUmask&) = delete;
  RestrictiveUmask& operator=(const RestrictiveUmask&) = delete;

 private:
  // The mask in force before construction. Copying is deleted so that this mask is restored
  // exactly once.
  mode_t previous_;
};

// Every path passed to linux_trust::Change and LookUp lies under root_, inside a per-test home.
// The target list each call returns depends on which program files and policy folders the test has
// written there.
class SystemTrustTargets : public ::testing::Test {
 protected:
  void SetUp() override { root_ = home_.Path() + "/root"; }

  // The Fedora layout's bundle command as a stand-in, and p11-kit's trust module as a file.
  void MakeBundleAndModule() {
    // Each run appends its arguments to root/calls and concatenates every anchor .pem into the
    // extracted bundle. The cat error is silenced and the script ends with exit 0, so a run with
    // no anchors left, as after an uninstall, still succeeds.
    Write("usr/bin/update-ca-trust",
          "#!/bin/sh\nroot=$(dirname \"$0\")/../..\necho \"$*\" >>\"$root/calls\"\n"
          "mkdir -p \"$root/etc/pki/ca-trust/extracted/pem\"\n"
          "cat \"$root\"/etc/pki/ca-trust/source/anchors/*.pem "
          ">\"$root/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem\" 2>/dev/null\n"
          "exit 0\n");
    // fs::permissions replaces the mode by default, so this leaves only rwx for the owner. The
    // execute bit is what lets the script be run.
    fs::permissions(root_ / "usr/bin/update-ca-trust", fs::perms::owner_all);
    // An empty file is enough here. The policy entries added later name this path, as
    // PolicyFilesComeBackByteForByte checks.
    Write("usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-trust.so", "");
  }

  // Parent folders are created first, so a test can write at any depth under root_ without
  // preparing the folders.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    corvane_test::WriteFile(root_ / relative, text);
  }

  // Outcome per target: "id:changed", "id:unchanged" or "id:problem".
  std::vector<std::string> Change(bool install) {
    // A problem outranks changed: an outcome that has both set is reported as "problem". The order
    // follows the target order that linux_trust::Change returns.
    std::vector<std::string> outcomes;
    for (const auto& outcome : platform::linux_trust::Change(root_, certificates_, install)) {
      outcomes.push_back(outcome.target.id + ":" +
                         (!outcome.problem.empty() ? "problem"
                          : outcome.changed        ? "changed"
                                                   : "unchanged"));
    }
    return outcomes;
  }

  corvane_test::ScopedTestHome home_;
  fs::path root_;
  // rootCa_ must be declared before intermediate_, because members are initialised in declaration
  // order and intermediate_ takes the address of rootCa_ as its issuer.
  const corvane_test::TestCertificate rootCa_ =
      corvane_test::MakeTestCertificate({.commonName = "Corvane Target Root"});
  const corvane_test::TestCertificate intermediate_ =
      corvane_test::MakeTestCertificate({.commonName = "Corvane Target CA", .issuer = &rootCa_});
  // The order here fixes the first index of LookUp's held and problems: held[0] is the root and
  // held[1] the intermediate. The second index of held is the target, in Change's order.
  const std::vector<SystemTrustCertificate> certificates_{
      {rootCa_.der, SystemTrustRole::kRoot}, {intermediate_.der, SystemTrustRole::kIntermediate}};
};

TEST_F(SystemTrustTargets, FedoraLayoutGetsTheRootAsAnAnchorAndGivesItBack) {
  // This script has no exit 0, so its status is that of cat. other.pem keeps the glob matching, so
  // the run still succeeds after the uninstall.
  Write("usr/bin/update-ca-trust",
        "#!/bin/sh\nroot=$(dirname \"$0\")/../..\necho \"$*\" >>\"$root/calls\"\n"
        "mkdir -p \"$root/etc/pki/ca-trust/extracted/pem\"\n"
        "cat \"$root\"/etc/pki/ca-trust/source/anchors/*.pem "
        ">\"$root/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem\"\n");
  fs::permissions(root_ / "usr/bin/update-ca-trust", fs::perms::owner_all);
  // An anchor put there by someone else. It must be neither counted as Corvane's nor removed.
  Write("etc/pki/ca-trust/source/anchors/other.pem", intermediate_.certPem);
  const fs::path anchors = root_ / "etc/pki/ca-trust/source/anchors";

  EXPECT_THAT(Change(true), ElementsAre("ca-bundle:changed"));
  const std::vector<std::string> files = FilesIn(anchors);
  ASSERT_EQ(files.size(), 2u);
  // The anchor name is "corvane-", then the common name with spaces as underscores, then 16 hex
  // digits.
  EXPECT_THAT(files[0], ::testing::MatchesRegex("corvane-Corvane_Target_Root_[0-9a-f]{16}\\.pem"));
  EXPECT_EQ(ReadText(anchors / files[0]), rootCa_.certPem);
  const auto state = platform::linux_trust::LookUp(root_, certificates_);
  EXPECT_TRUE(state.held[0][0]);
  EXPECT_FALSE(state.held[1][0]);  // an intermediate never becomes an anchor
  EXPECT_THAT(Change(true), ElementsAre("ca-bundle:unchanged"));

  EXPECT_THAT(Change(false), ElementsAre("ca-bundle:changed"));
  EXPECT_THAT(FilesIn(anchors), ElementsAre("other.pem"));
  EXPECT_EQ(ReadText(anchors / "other.pem"), intermediate_.certPem);
  // Exactly two runs: install and uninstall. The repeated install reported unchanged and did not
  // run the rebuild command.
  EXPECT_EQ(ReadText(root_ / "calls"), "extract\nextract\n");
}

TEST_F(SystemTrustTargets, PolicyFilesComeBackByteForByte) {
  MakeBundleAndModule();
  // Odd spacing, escapes, numbers as written, a big integer and a repeated member: all stay.
  const std::string firefoxBefore =
      "{ \"policies\" :{\"DisableTelemetry\":true,  \"Homepage\": {\"URL\": "
      "\"https://\\u00e9.example/\"},\n"
      "\t\"Ratio\": 1.50, \"Big\": 123456789012345678901234567890, \"Big\": 1e400,\n"
      "  \"Certificates\": {\"Install\": [\"/opt/other.pem\"]}} }\n";
  Write("etc/firefox/policies/policies.json", firefoxBefore);
  // The 0640 mode is checked again after the edit, so rewriting the file must keep its mode.
  fs::permissions(root_ / "etc/firefox/policies/policies.json", fs::perms(0640));
  const std::string chromiumOther = R"({"HomepageLocation": "https://example.org/"})";
  Write("etc/chromium/policies/managed/other.json", chromiumOther);
  const fs::path firefoxPolicies = root_ / "etc/firefox/policies/policies.json";
  const fs::path chromiumPolicy = root_ / "etc/chromium/policies/managed/corvane.json";

  {
    const RestrictiveUmask mask;  // new files must still be readable by every user's browser
    EXPECT_THAT(Change(true),
                ElementsAre("ca-bundle:changed", "firefox:changed", "chromium:changed"));
  }
  const std::string firefoxAfter = ReadText(firefoxPolicies);
  // The new member follows the last existing one with a comma, newline and two spaces. The
  // original closing "}} }\n" stays as it was.
  EXPECT_THAT(firefoxAfter,
              HasSubstr("[\"/opt/other.pem\"]},\n  \"SecurityDevices\": {\"Add\": "
                        "{\"Corvane system trust\": \"" +
                        (root_ / "usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-trust.so").string() +
                        "\"}}} }\n"));
  // The number 1.50 keeps its trailing zero and the big integer keeps all its digits, so the edit
  // splices text instead of reserialising the document.
  EXPECT_THAT(firefoxAfter, HasSubstr("\"Ratio\": 1.50, \"Big\": 123456789012345678901234567890"));
  EXPECT_EQ(fs::status(firefoxPolicies).permissions(), fs::perms(0640));
  const nlohmann::json chromium = nlohmann::json::parse(ReadText(chromiumPolicy));
  // The root goes to CACertificates and the intermediate to CAHintCertificates, one each.
  EXPECT_EQ(chromium["CACertificates"].size(), 1u);
  EXPECT_EQ(chromium["CAHintCertificates"].size(), 1u);
  // The mode is 0644 even though the umask was 077, so the file's mode is set explicitly rather
  // than left to the mask.
  EXPECT_EQ(fs::status(chromiumPolicy).permissions(), fs::perms(0644));
  const auto state = platform::linux_trust::LookUp(root_, certificates_);
  EXPECT_THAT(state.held[0], ElementsAre(true, true, true));
  // The intermediate is held only by the chromium target. The bundle and the firefox policy take
  // roots only.
  EXPECT_THAT(state.held[1], ElementsAre(false, false, true));
  EXPECT_THAT(Change(true),
              ElementsAre("ca-bundle:unchanged", "firefox:unchanged", "chromium:unchanged"));

  EXPECT_THAT(Change(false),
              ElementsAre("ca-bundle:changed", "firefox:changed", "chromium:changed"));
  EXPECT_EQ(ReadText(firefoxPolicies), firefoxBefore);
  EXPECT_FALSE(fs::exists(chromiumPolicy));
  EXPECT_EQ(ReadText(root_ / "etc/chromium/policies/managed/other.json"), chromiumOther);
  // After a full uninstall nothing remains at var/lib/corvane/system.
  EXPECT_FALSE(fs::exists(root_ / "var/lib/corvane/system"));
  // Nothing left to take away: every target says so.
  EXPECT_THAT(Change(false),
              ElementsAre("ca-bundle:unchanged", "firefox:unchanged", "chromium:unchanged"));
}

TEST_F(SystemTrustTargets, UninstallGivesBackTheFilesAndFoldersAsTheyWere) {
  MakeBundleAndModule();
  // These files make the firefox, chromium and thunderbird targets appear in the outcome list.
  Write("usr/bin/firefox-esr", "");
  Write("usr/bin/chromium", "");
  Write("etc/thunderbird/policies/policies.json", "{}");
  Write("usr/lib/thunderbird/thunderbird", "");
  Write("usr/lib/firefox-esr/distribution/policies.json",
        R"({"policies": {"DisableAppUpdate": true}})");
  // Firefox reads the distribution file while no /etc file exists: that file is edited, and no
  // /etc file switches it off.
  EXPECT_THAT(Change(true), ElementsAre("ca-bundle:changed", "firefox:changed",
                                        "thunderbird:changed", "chromium:changed"));
  // While only the distribution file exists, no /etc/firefox folder is created. Creating one would
  // switch the distribution file off.
  EXPECT_FALSE(fs::exists(root_ / "etc/firefox"));
  EXPECT_THAT(ReadText(root_ / "usr/lib/firefox-esr/distribution/policies.json"),
              HasSubstr("\"DisableAppUpdate\": true, \"SecurityDevices\""));
  EXPECT_THAT(ReadText(root_ / "etc/thunderbird/policies/policies.json"),
              HasSubstr("{\"policies\": {\"SecurityDevices\""));

  EXPECT_THAT(Change(false), ElementsAre("ca-bundle:changed", "firefox:changed",
                                         "thunderbird:changed", "chromium:changed"));
  // Thunderbird's "{}" comes back exactly, even though install expanded it into a policies object.
  EXPECT_EQ(ReadText(root_ / "etc/thunderbird/policies/policies.json"), "{}");
  EXPECT_EQ(ReadText(root_ / "usr/lib/firefox-esr/distribution/policies.json"),
            R"({"policies": {"DisableAppUpdate": true}})");
  EXPECT_FALSE(fs::exists(root_ / "etc/chromium"));
  EXPECT_FALSE(fs::exists(root_ / "var/lib/corvane/system"));
  // An empty folder left behind does not make a program present.
  fs::remove(root_ / "usr/bin/chromium");
  fs::create_directories(root_ / "etc/chromium/policies/managed");
  EXPECT_THAT(Change(true),
              ElementsAre("ca-bundle:changed", "firefox:changed", "thunderbird:changed"));
}

// An /etc file made after the install switches the distribution file off: it is the one read,
// and uninstall takes Corvane's entry out of both.
TEST_F(SystemTrustTargets, TheFileInForceIsTheOneReadAndChanged) {
  MakeBundleAndModule();
  const std::string distribution = R"({"policies": {"DisableAppUpdate": true}})";
  Write("usr/lib/firefox-esr/distribution/policies.json", distribution);
  EXPECT_THAT(Change(true), ElementsAre("ca-bundle:changed", "firefox:changed"));
  // Written after the install, this /etc file is now the one in force. It lacks the entry, so
  // LookUp reports the firefox target as not holding the root.
  Write("etc/firefox/policies/policies.json", R"({"policies": {}})");
  EXPECT_THAT(platform::linux_trust::LookUp(root_, certificates_).held[0],
              ElementsAre(true, false));
  // Only firefox changes. The bundle already holds the anchor.
  EXPECT_THAT(Change(true), ElementsAre("ca-bundle:unchanged", "firefox:changed"));
  EXPECT_THAT(platform::linux_trust::LookUp(root_, certificates_).held[0], ElementsAre(true, true));
  EXPECT_THAT(Change(false), ElementsAre("ca-bundle:changed", "firefox:changed"));
  // Uninstall removes the entry from both the /etc file and the distribution file, each back to
  // its exact earlier text.
  EXPECT_EQ(ReadText(root_ / "etc/firefox/policies/policies.json"), R"({"policies": {}})");
  EXPECT_EQ(ReadText(root_ / "usr/lib/firefox-esr/distribution/policies.json"), distribution);
}

// What each profile imported for good cannot be taken back: the entry and its file go, and the
// uninstall says what stays.
TEST_F(SystemTrustTargets, AnEarlierVersionsImportedRootIsTakenAwayAndReported) {
  MakeBundleAndModule();
  Write("usr/bin/firefox", "");
  // The file is named with CertificateFileName, the same naming the install code uses, so it is
  // recognised as Corvane's.
  const fs::path pem = root_ / "etc/firefox/policies/corvane" /
                       platform::linux_trust::CertificateFileName(rootCa_.der, ".pem");
  Write("etc/firefox/policies/corvane/" + pem.filename().string(), rootCa_.certPem);
  Write("etc/firefox/policies/policies.json",
        R"({"policies": {"Certificates": {"Install": [")" + pem.string() + R"("]}}})");
  std::vector<platform::SystemTrustOutcome> outcomes =
      platform::linux_trust::Change(root_, certificates_, false);
  ASSERT_EQ(outcomes.size(), 2u);
  // The firefox outcome has changed and problem both set. The removal happened, and the problem
  // says what stays in the profiles.
  EXPECT_TRUE(outcomes[1].changed);
  EXPECT_THAT(platform::linux_utf8::ToUtf8(outcomes[1].problem), HasSubstr("cannot take it out"));
  // Once the only entry is removed, the emptied Certificates and policies objects go too, leaving
  // "{}".
  EXPECT_EQ(ReadText(root_ / "etc/firefox/policies/policies.json"), "{}");
  EXPECT_FALSE(fs::exists(root_ / "etc/firefox/policies/corvane"));
}

// With no bundle command or module written, chromium is the only target.
TEST_F(SystemTrustTargets, AnotherManagedFileWithCorvanesKeysIsReported) {
  Write("usr/bin/chromium", "");
  Write("etc/chromium/policies/managed/zz-admin.json", R"({"CACertificates": ["AAAA"]})");
  // Another managed file already sets CACertificates, so the target refuses to install and writes
  // nothing.
  EXPECT_THAT(Change(true), ElementsAre("chromium:problem"));
  EXPECT_FALSE(fs::exists(root_ / "etc/chromium/policies/managed/corvane.json"));
  fs::remove(root_ / "etc/chromium/policies/managed/zz-admin.json");
  EXPECT_THAT(Change(true), ElementsAre("chromium:changed"));
  // Set afterwards, it shows as a problem of the target, which then holds nothing.
  Write("etc/chromium/policies/managed/aa-admin.json", R"({"CAHintCertificates": []})");
  const auto state = platform::linux_trust::LookUp(root_, certificates_);
  EXPECT_THAT(platform::linux_utf8::ToUtf8(state.problems[0]), HasSubstr("aa-admin.json"));
  EXPECT_THAT(state.held[0], ElementsAre(false));
}

TEST_F(SystemTrustTargets, APolicyFileThatIsNoValidJsonIsRefusedUnchanged) {
  MakeBundleAndModule();
  Write("usr/bin/firefox", "");
  // Each input must be refused with its bytes untouched. The cases are: unterminated text, a
  // top-level array, SecurityDevices that is not an object, a leading zero, an unknown escape, and
  // nesting 100000 levels deep.
  for (const std::string& broken :
       {std::string("{\"policies\": {"), std::string("[]"),
        std::string(R"({"policies": {"SecurityDevices": 1}})"), std::string("{\"a\": 01}"),
        std::string("{\"a\": \"\\x\"}"), std::string(100000, '[') + std::string(100000, ']')}) {
    Write("etc/firefox/policies/policies.json", broken);
    // Index 1 is firefox, after ca-bundle.
    EXPECT_EQ(Change(true)[1], "firefox:problem") << broken.substr(0, 40);
    EXPECT_EQ(ReadText(root_ / "etc/firefox/policies/policies.json"), broken);
    const auto state = platform::linux_trust::LookUp(root_, certificates_);
    EXPECT_THAT(platform::linux_utf8::ToUtf8(state.problems[1]), HasSubstr("policies.json"));
  }
  // A number beyond every machine type is still JSON: the file is edited around it.
  Write("etc/firefox/policies/policies.json", R"({"a":1e400})");
  EXPECT_EQ(Change(true)[1], "firefox:changed");
  EXPECT_EQ(Change(false)[1], "firefox:changed");
  EXPECT_EQ(ReadText(root_ / "etc/firefox/policies/policies.json"), R"({"a":1e400})");
}

// Each edit is the exact reverse of the other, whatever the list's path finds.
TEST(PolicyText, AnEntryAddedAndTakenAwayLeavesTheTextAsItWas) {
  using namespace platform::linux_trust;
  const PolicyPath path{"policies", "Certificates", "Install"};
  // The cases include a text where "policies" is given twice. The add and the removal must still
  // return exactly this text.
  for (const std::string text :
       {"{}", "{ }", "{\"policies\": {}}", "{\n  \"policies\": {\n    \"A\": 1\n  }\n}",
        "{\"policies\": {\"Certificates\": {\"Install\": []}}}",
        "{\"policies\":{\"Certificates\":{\"Install\":[\"x\",\n    \"y\"]}}}",
        "{\"policies\": 1, \"policies\": {\"Certificates\": {}}}"}) {
    JsonValue document;
    std::string problem;
    ASSERT_TRUE(ParsePolicyText(text, document, problem)) << text << problem;
    const std::string added = WithPolicyEntry(text, document, path, "/e\u00e9.pem");
    JsonValue after;
    ASSERT_TRUE(ParsePolicyText(added, after, problem)) << added << problem;
    const JsonValue* list = FindPolicyList(after, path, problem);
    ASSERT_NE(list, nullptr) << added;
    EXPECT_EQ(list->items.back().string, "/e\u00e9.pem");
    // The depth is measured on the document before the add, not after it. This is passed to the
    // removal so it takes out only what the add created.
    EXPECT_EQ(WithoutPolicyEntry(added, path, "/e\u00e9.pem", PolicyDepth(document, path)), text);
  }
}

}  // namespace
