// Chromium-family browsers of every user: a managed policy file of Corvane's own in the folder
// the browser reads every *.json of, with CACertificates (roots) and CAHintCertificates
// (intermediate certificates that only help build chains), each as Base64 DER. Chromium's folder
// is used when Chromium is installed, Google Chrome's when Chrome is.
//
// The browser merges the files of the folder key by key, and of a key set in several files only
// one file's value counts: another file that sets one of Corvane's keys hides Corvane's list (or
// has its own hidden). Such a file is reported, and an install fails while it is there.
#include <algorithm>

#include "platform/linux/policy_list_target.h"
#include "platform/linux/system_files.h"
#include "platform/linux/trust_pem.h"
#include "platform/linux/utf8_text.h"

namespace platform::linux_trust {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeys[] = {"CACertificates", "CAHintCertificates"};

class ChromiumPolicyTarget final : public PolicyListTarget {
 public:
  using PolicyListTarget::PolicyListTarget;

 protected:
  std::string EntryOf(const Bytes& der) const override { return Base64Text(der); }

  std::string Overridden() const override {
    const fs::path own = fs::path(linux_utf8::ToUtf8(Describe().location));
    std::vector<fs::path> others;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(own.parent_path(), error)) {
      if (entry.path() != own && entry.path().extension() == ".json") {
        others.push_back(entry.path());
      }
    }
    std::sort(others.begin(), others.end());
    for (const fs::path& other : others) {
      // A file that is no valid JSON is one the browser skips as well.
      const PolicyFile file = ReadPolicyFile(other);
      for (const char* key : kKeys) {
        if (file.problem.empty() && MemberOf(file.document, key) != nullptr) {
          return other.string() + " also sets " + key +
                 ", and the browser takes that policy from one file only; remove it there";
        }
      }
    }
    return {};
  }
};

std::unique_ptr<TrustTarget> MakeTarget(const fs::path& root, const fs::path& managed,
                                        const char* id, const char16_t* name) {
  const fs::path file = managed / "corvane.json";
  return std::make_unique<ChromiumPolicyTarget>(PolicyListLayout{
      .description = {id, name, linux_utf8::ToUtf16(file.string()), true},
      .file = file,
      .rootList = {"CACertificates"},
      .intermediateList = {"CAHintCertificates"},
      .record = PolicyRecordPath(root, id),
      .ownFile = true,
  });
}

// The browser is installed, its managed folder holds policies, or Corvane's file or note is
// still there to take away. An empty folder left behind does not count.
bool Present(const fs::path& root, const fs::path& managed, const char* id,
             std::initializer_list<const char*> programs) {
  std::error_code error;
  for (const char* program : programs) {
    if (fs::exists(root / program, error)) {
      return true;
    }
  }
  return fs::exists(managed / "corvane.json", error) ||
         fs::exists(PolicyRecordPath(root, id), error) ||
         (fs::is_directory(managed, error) && !fs::is_empty(managed, error));
}

}  // namespace

TrustTargets FindChromiumPolicies(const fs::path& root) {
  TrustTargets targets;
  const fs::path chromium = root / "etc/chromium/policies/managed";
  if (Present(root, chromium, "chromium", {"usr/bin/chromium", "usr/lib/chromium/chromium"})) {
    targets.push_back(MakeTarget(root, chromium, "chromium", u"Chromium policy"));
  }
  const fs::path chrome = root / "etc/opt/chrome/policies/managed";
  if (Present(root, chrome, "chrome", {"opt/google/chrome/chrome"})) {
    targets.push_back(MakeTarget(root, chrome, "chrome", u"Google Chrome policy"));
  }
  return targets;
}

}  // namespace platform::linux_trust
