// Firefox and Thunderbird of every user, present and future profiles. Their enterprise policy
// file loads p11-kit's PKCS#11 trust module (SecurityDevices > Add) into every profile; the
// module offers the system's CA bundle as it is at the time, so a root is trusted by the
// programs exactly while the CA bundle holds it, also in profiles that started while it was
// installed. Nothing is imported into a profile's own database, so nothing stays behind there.
//
// The policy file edited is the one the program reads: /etc/<program>/policies/policies.json
// when it exists, else the installation's distribution/policies.json when that exists (the
// program reads only one of them, so creating the first would switch off the second), else a new
// /etc file.
//
// Earlier versions listed PEM files under Certificates > Install, which each profile imports for
// good at its first start; an uninstall still takes those entries away, and says that profiles
// which started meanwhile keep the root.
#include "platform/linux/policy_list_target.h"
#include "platform/linux/system_files.h"
#include "platform/linux/trust_pem.h"
#include "platform/linux/utf8_text.h"

namespace platform::linux_trust {
namespace {

namespace fs = std::filesystem;

constexpr char kModuleName[] = "Corvane system trust";
const PolicyPath kDevicesPath{"policies", "SecurityDevices", "Add"};
const PolicyPath kLegacyPath{"policies", "Certificates", "Install"};

struct MozillaLayout {
  std::string id;
  std::u16string name;
  fs::path etcFile;
  std::vector<fs::path> distributionFiles;
  fs::path legacyFolder;  // the PEM files of earlier versions
  fs::path record;
  fs::path module;  // empty when the machine has no trust module
};

class MozillaPolicyTarget final : public TrustTarget {
 public:
  MozillaPolicyTarget(MozillaLayout layout, std::shared_ptr<TrustTarget> bundle)
      : layout_(std::move(layout)), bundle_(std::move(bundle)) {}

  SystemTrustTarget Describe() const override {
    return {layout_.id, layout_.name, linux_utf8::ToUtf16(FileInForce().string()), false};
  }

  TargetReading Read(std::span<const SystemTrustCertificate> certificates) const override {
    TargetReading reading;
    const PolicyFile file = ReadChecked(FileInForce());
    reading.problem = file.problem;
    const bool loaded = file.problem.empty() && ModuleListed(file.document) && ModuleHere();
    const std::vector<bool> bundled =
        loaded && bundle_ ? bundle_->Read(certificates).held : std::vector<bool>();
    for (std::size_t index = 0; index < certificates.size(); ++index) {
      reading.held.push_back(index < bundled.size() && bundled[index]);
    }
    return reading;
  }

  TargetChange Install(std::span<const SystemTrustCertificate> /*certificates*/) override {
    TargetChange change;
    const PolicyFile file = ReadChecked(FileInForce());
    if (!file.problem.empty()) {
      change.problem = file.problem;
      return change;
    }
    if (!ModuleHere() || !bundle_) {
      change.problem =
          "the programs follow the system CA bundle through p11-kit's PKCS#11 trust module "
          "(Debian's package p11-kit-modules), which this machine lacks; left unchanged";
      return change;
    }
    if (ModuleListed(file.document)) {
      return change;
    }
    const fs::path path = FileInForce();
    if (!ReadPolicyRecord(layout_.record).found) {
      PolicyRecord note;
      note.file = path;
      note.fileExisted = file.exists;
      note.depths = {PolicyDepth(file.document, kDevicesPath)};
      note.folders = MissingFolders(path.parent_path());
      if (change.problem = WritePolicyRecord(layout_.record, note); !change.problem.empty()) {
        return change;
      }
    }
    if (change.problem = MakeSystemFolder(path.parent_path()); !change.problem.empty()) {
      return change;
    }
    const std::string module = layout_.module.string();
    change.problem = WriteSystemFile(
        path, file.exists
                  ? WithPolicyMember(file.text, file.document, kDevicesPath, kModuleName, module)
                  : NewPolicyMemberText(kDevicesPath, kModuleName, module));
    change.changed = change.problem.empty();
    return change;
  }

  // Takes the module out of the file in force and out of the file Corvane edited where that is
  // another one (an /etc file made since, which switched off the distribution file).
  TargetChange Uninstall(std::span<const SystemTrustCertificate> certificates) override {
    TargetChange change;
    const PolicyRecord note = ReadPolicyRecord(layout_.record);
    std::vector<fs::path> files{FileInForce()};
    std::error_code error;
    if (note.found && note.file != files.front() && fs::exists(note.file, error)) {
      files.push_back(note.file);
    }
    // The module serves every root of Corvane's in the bundle: it goes with the last of them.
    const bool lastRoot = !bundle_ || !bundle_->HoldsAny();
    bool imported = false;
    bool listed = false;
    for (const fs::path& path : files) {
      const PolicyFile file = ReadChecked(path);
      if (!file.problem.empty()) {
        change.problem = file.problem;
        return change;
      }
      std::string text = file.text;
      for (const SystemTrustCertificate& certificate : certificates) {
        const std::string without =
            WithoutPolicyEntry(text, kLegacyPath, LegacyFileOf(certificate.der).string(), 0);
        imported = imported || without != text;
        text = without;
      }
      if (lastRoot) {
        text = WithoutPolicyMember(std::move(text), kDevicesPath, kModuleName,
                                   note.depths.empty() ? 0 : note.depths.front());
      }
      JsonValue document;
      std::string problem;
      const bool parsed = ParsePolicyText(text, document, problem);
      listed = listed || !parsed || ModuleListed(document);
      if (text != file.text) {
        const bool made = note.found && !note.fileExisted && path == note.file;
        change.problem = made && parsed && document.items.empty() ? RemoveSystemFile(path)
                                                                  : WriteSystemFile(path, text);
        if (!change.problem.empty()) {
          return change;
        }
        change.changed = true;
      }
    }
    for (const SystemTrustCertificate& certificate : certificates) {
      const fs::path pem = LegacyFileOf(certificate.der);
      if (fs::exists(pem, error)) {
        if (change.problem = RemoveSystemFile(pem); !change.problem.empty()) {
          return change;
        }
        change.changed = true;
      }
    }
    RemoveFolderIfEmpty(layout_.legacyFolder);
    if (note.found && !listed && DropPolicyRecord(layout_.record, note)) {
      change.changed = true;
    }
    if (imported) {
      change.problem =
          "profiles that started while the root was listed under Certificates > Install keep it "
          "in their own databases; Corvane cannot take it out of them (remove it in each "
          "profile's certificate settings)";
    }
    return change;
  }

 private:
  fs::path LegacyFileOf(const Bytes& der) const {
    return layout_.legacyFolder / CertificateFileName(der, ".pem");
  }

  // The file the program reads.
  fs::path FileInForce() const {
    std::error_code error;
    if (fs::exists(layout_.etcFile, error)) {
      return layout_.etcFile;
    }
    for (const fs::path& distribution : layout_.distributionFiles) {
      if (fs::exists(distribution, error)) {
        return distribution;
      }
    }
    return layout_.etcFile;
  }

  PolicyFile ReadChecked(const fs::path& path) const {
    PolicyFile file = ReadPolicyFile(path);
    if (file.problem.empty()) {
      std::string problem;
      FindPolicyObject(file.document, kDevicesPath, problem);
      if (problem.empty()) {
        FindPolicyList(file.document, kLegacyPath, problem);
      }
      if (!problem.empty()) {
        file.problem = path.string() + ": " + problem;
      }
    }
    return file;
  }

  bool ModuleListed(const JsonValue& document) const {
    std::string problem;
    const JsonValue* devices = FindPolicyObject(document, kDevicesPath, problem);
    const JsonValue* module = devices == nullptr ? nullptr : MemberOf(*devices, kModuleName);
    return module != nullptr && module->kind == JsonValue::Kind::kString &&
           module->string == layout_.module.string();
  }

  bool ModuleHere() const {
    std::error_code error;
    return !layout_.module.empty() && fs::exists(layout_.module, error);
  }

  MozillaLayout layout_;
  std::shared_ptr<TrustTarget> bundle_;
};

bool AnyExists(const fs::path& root, std::initializer_list<const char*> paths) {
  std::error_code error;
  for (const char* path : paths) {
    if (fs::exists(root / path, error)) {
      return true;
    }
  }
  return false;
}

fs::path TrustModule(const fs::path& root) {
  std::error_code error;
  for (const char* candidate :
       {"usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-trust.so",
        "usr/lib/aarch64-linux-gnu/pkcs11/p11-kit-trust.so", "usr/lib64/pkcs11/p11-kit-trust.so",
        "usr/lib/pkcs11/p11-kit-trust.so"}) {
    if (fs::exists(root / candidate, error)) {
      return root / candidate;
    }
  }
  return {};
}

std::unique_ptr<TrustTarget> MakeTarget(const fs::path& root, const char* id, const char16_t* name,
                                        const char* program,
                                        std::initializer_list<const char*> installations,
                                        const std::shared_ptr<TrustTarget>& bundle) {
  const fs::path policies = root / "etc" / program / "policies";
  MozillaLayout layout{
      .id = id,
      .name = name,
      .etcFile = policies / "policies.json",
      .distributionFiles = {},
      .legacyFolder = policies / "corvane",
      .record = PolicyRecordPath(root, id),
      .module = TrustModule(root),
  };
  for (const char* installation : installations) {
    layout.distributionFiles.push_back(root / installation / "distribution/policies.json");
  }
  return std::make_unique<MozillaPolicyTarget>(std::move(layout), bundle);
}

// The program is installed, or Corvane's policy or note is still there to take away. An empty
// folder left behind does not count.
bool Present(const fs::path& root, const char* id, const char* program,
             std::initializer_list<const char*> programs) {
  std::error_code error;
  return AnyExists(root, programs) ||
         fs::exists(root / "etc" / program / "policies/policies.json", error) ||
         fs::exists(PolicyRecordPath(root, id), error);
}

}  // namespace

TrustTargets FindMozillaPolicies(const fs::path& root) {
  TrustTargets targets;
  const std::shared_ptr<TrustTarget> bundle = FindCaBundle(root);
  if (Present(
          root, "firefox", "firefox",
          {"usr/bin/firefox", "usr/bin/firefox-esr", "usr/lib/firefox", "usr/lib/firefox-esr"})) {
    targets.push_back(MakeTarget(root, "firefox", u"Firefox policies", "firefox",
                                 {"usr/lib/firefox-esr", "usr/lib/firefox"}, bundle));
  }
  if (Present(root, "thunderbird", "thunderbird", {"usr/bin/thunderbird", "usr/lib/thunderbird"})) {
    targets.push_back(MakeTarget(root, "thunderbird", u"Thunderbird policies", "thunderbird",
                                 {"usr/lib/thunderbird"}, bundle));
  }
  return targets;
}

}  // namespace platform::linux_trust
