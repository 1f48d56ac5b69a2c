// The system's CA bundle, which OpenSSL, GnuTLS, curl, Python, Git and (through its hook) Java
// read. Corvane places one PEM file per root where the distribution takes local trust anchors and
// runs the distribution's command that rebuilds the bundle from them:
// - Debian and Ubuntu: .crt files in a folder of Corvane's own under
//   /usr/local/share/ca-certificates, then update-ca-certificates;
// - the Fedora family: corvane-*.pem files in /etc/pki/ca-trust/source/anchors, then
//   update-ca-trust extract.
// Intermediate certificates never go here: everything in the bundle is a trust anchor.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>

#include "platform/linux/run_program.h"
#include "platform/linux/system_files.h"
#include "platform/linux/trust_pem.h"
#include "platform/linux/trust_target.h"
#include "platform/linux/utf8_text.h"

namespace platform::linux_trust {
namespace {

namespace fs = std::filesystem;

struct BundleLayout {
  fs::path folder;         // where Corvane's files go
  bool ownFolder = false;  // the folder is Corvane's alone (removed when empty)
  std::string filePrefix;  // marks Corvane's files in a shared folder
  std::string extension;
  fs::path bundle;                   // what the command makes of the anchors
  std::vector<std::string> rebuild;  // runs no hooks: Corvane tells them
  // Debian: the programs told of every certificate added or removed (Java's keystore among them),
  // and the folder of the links the names they are told refer to. Empty elsewhere.
  fs::path hooks;
  fs::path links;
  // Present while a change is unfinished: the bundle may not yet be what the files make of it.
  // It holds the lines the hooks are still to be told ("+" or "-" and a link's path, one a line).
  fs::path pending;
};

// The hooks are told once of the certificates added or taken away, as the rebuild would tell
// them ("+" or "-" and the path of the link, one a line on standard input).
constexpr char kTellHooks[] = R"(dir=$1
shift
run-parts --test -- "$dir" | while read -r hook; do
  printf '%s\n' "$@" | "$hook" || exit 1
done)";

std::string Under(const fs::path& root, const char* relative) {
  return (root / relative).string();
}

class CaBundleTarget final : public TrustTarget {
 public:
  explicit CaBundleTarget(BundleLayout layout) : layout_(std::move(layout)) {}

  SystemTrustTarget Describe() const override {
    return {"ca-bundle", u"system CA bundle", linux_utf8::ToUtf16(layout_.folder.string()), false};
  }

  // From Corvane's own files alone, without reading the bundle: a root is held while its file
  // is in place and no change is unfinished (a change makes the bundle follow the files before
  // it ends).
  TargetReading Read(std::span<const SystemTrustCertificate> certificates) const override {
    TargetReading reading;
    std::error_code error;
    const bool unfinished = fs::exists(layout_.pending, error);
    if (unfinished) {
      reading.problem =
          "a change was cut short; the next --system install or uninstall finishes it";
    }
    for (const SystemTrustCertificate& certificate : certificates) {
      reading.held.push_back(!unfinished && certificate.role == SystemTrustRole::kRoot &&
                             FileHolds(certificate.der));
    }
    return reading;
  }

  bool HoldsAny() const override {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(layout_.folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(layout_.filePrefix) && entry.path().extension() == layout_.extension) {
        return true;
      }
    }
    return false;
  }

  TargetChange Install(std::span<const SystemTrustCertificate> certificates) override {
    TargetChange change;
    const FileRead bundle = ReadSystemFile(layout_.bundle);
    if (!bundle.problem.empty()) {
      change.problem = bundle.problem;
      return change;
    }
    const std::set<Bytes> bundled = Bundled(bundle.content);
    std::error_code error;
    bool needed = fs::exists(layout_.pending, error);
    for (const SystemTrustCertificate& certificate : certificates) {
      needed = needed || !FileHolds(certificate.der) || !bundled.contains(certificate.der);
    }
    if (!needed) {
      return change;
    }
    std::vector<std::string> tell = PendingLines();
    for (const SystemTrustCertificate& certificate : certificates) {
      if (!layout_.links.empty() && !Linked(FileOf(certificate.der))) {
        tell.push_back("+" + LinkOf(FileOf(certificate.der)).string());
      }
    }
    if (change.problem = MarkPending(tell); !change.problem.empty()) {
      return change;
    }
    if (change.problem = MakeSystemFolder(layout_.folder); !change.problem.empty()) {
      return change;
    }
    for (const SystemTrustCertificate& certificate : certificates) {
      const fs::path file = FileOf(certificate.der);
      if (!FileHolds(certificate.der)) {
        if (change.problem = WriteSystemFile(file, PemText(certificate.der));
            !change.problem.empty()) {
          return change;
        }
      }
      if (change.problem = MakeLinks(file, certificate.der); !change.problem.empty()) {
        return change;
      }
    }
    // Also when every file was there already: the bundle lacked one of them.
    change.changed = true;
    change.problem = Finish(layout_.rebuild, tell);
    return change;
  }

  TargetChange Uninstall(std::span<const SystemTrustCertificate> certificates) override {
    TargetChange change;
    std::error_code error;
    // A change cut short is finished now, whatever it was.
    const bool unfinished = fs::exists(layout_.pending, error);
    std::vector<std::string> tell = PendingLines();
    std::vector<fs::path> removed;
    for (const SystemTrustCertificate& certificate : certificates) {
      const fs::path file = FileOf(certificate.der);
      // A file of Corvane's, or the link a rebuild made of one that a removal cut short had
      // already taken away.
      if (fs::exists(fs::symlink_status(file, error)) || ListedInLinks(certificate.der)) {
        removed.push_back(file);
        if (!layout_.links.empty()) {
          tell.push_back("-" + (layout_.links / file.stem()).string() + ".pem");
        }
      }
    }
    if (removed.empty() && !unfinished) {
      return change;
    }
    if (change.problem = MarkPending(tell); !change.problem.empty()) {
      return change;
    }
    change.changed = true;
    for (const fs::path& file : removed) {
      if (change.problem = RemoveSystemFile(file); !change.problem.empty()) {
        return change;
      }
      RemoveLinksOf(file);
    }
    if (layout_.ownFolder) {
      RemoveFolderIfEmpty(layout_.folder);
    }
    change.problem = Finish(layout_.rebuild, tell);
    return change;
  }

 private:
  fs::path FileOf(const Bytes& der) const {
    return layout_.folder / (layout_.filePrefix + CertificateFileName(der, layout_.extension));
  }

  bool FileHolds(const Bytes& der) const {
    const FileRead file = ReadSystemFile(FileOf(der));
    const std::vector<Bytes> held = CertificatesOfPem(file.content);
    return held.size() == 1 && held.front() == der;
  }

  static std::string Run(const std::vector<std::string>& argv) {
    const ProgramRun run = RunProgram(argv);
    return run.exitCode == 0 ? std::string() : RunProblem(argv, run);
  }

  static std::set<Bytes> Bundled(const std::string& text) {
    std::set<Bytes> bundled;
    for (Bytes& der : CertificatesOfPem(text)) {
      bundled.insert(std::move(der));
    }
    return bundled;
  }

  // Whether a link of the links folder still names a file of Corvane's for the certificate.
  bool ListedInLinks(const Bytes& der) const {
    std::error_code error;
    return !layout_.links.empty() &&
           fs::is_symlink(layout_.links / (FileOf(der).stem().string() + ".pem"), error);
  }

  std::vector<std::string> PendingLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadSystemFile(layout_.pending).content);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("-") || line.starts_with("+")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  std::string MarkPending(const std::vector<std::string>& lines) const {
    std::string text = "an unfinished change of the CA bundle\n";
    for (const std::string& line : lines) {
      text += line + "\n";
    }
    std::string problem = MakeSystemFolder(layout_.pending.parent_path());
    return problem.empty() ? WriteSystemFile(layout_.pending, text) : problem;
  }

  fs::path LinkOf(const fs::path& file) const {
    return layout_.links / (file.stem().string() + ".pem");
  }

  bool Linked(const fs::path& file) const {
    std::error_code error;
    return fs::is_symlink(LinkOf(file), error) && fs::read_symlink(LinkOf(file), error) == file;
  }

  // The links the rebuild makes for a new file, made here as it makes them: the file's own, and
  // the one of its subject's hash (the first free number) that OpenSSL looks certificates up by.
  // With them in place the rebuild finds nothing new, so it neither rehashes the whole folder nor
  // tells the hooks: Corvane tells them once.
  std::string MakeLinks(const fs::path& file, const Bytes& der) const {
    if (layout_.links.empty()) {
      return {};
    }
    const fs::path link = LinkOf(file);
    std::error_code error;
    if (!Linked(file)) {
      static_cast<void>(RemoveSystemFile(link));
      if (symlink(file.c_str(), link.c_str()) != 0) {
        return ErrnoProblem(link, errno);
      }
    }
    const std::string hash = SubjectHashText(der);
    for (int number = 0; !hash.empty() && number < 100; ++number) {
      const fs::path hashed = layout_.links / (hash + "." + std::to_string(number));
      if (!fs::exists(fs::symlink_status(hashed, error))) {
        return symlink(link.filename().c_str(), hashed.c_str()) == 0 ? std::string()
                                                                     : ErrnoProblem(hashed, errno);
      }
      if (fs::read_symlink(hashed, error) == link.filename()) {
        return {};
      }
    }
    return {};
  }

  // The links the rebuild made for a file that is gone: its own and those of the hashed names
  // pointing to it. Taken away here, a rebuild that need not start afresh leaves none behind.
  void RemoveLinksOf(const fs::path& file) const {
    if (layout_.links.empty()) {
      return;
    }
    const fs::path link = layout_.links / (file.stem().string() + ".pem");
    std::error_code error;
    if (!fs::is_symlink(link, error) || fs::read_symlink(link, error) != file) {
      return;
    }
    for (const auto& entry : fs::directory_iterator(layout_.links, error)) {
      if (entry.is_symlink(error) && fs::read_symlink(entry.path(), error) == link.filename()) {
        static_cast<void>(RemoveSystemFile(entry.path()));
      }
    }
    static_cast<void>(RemoveSystemFile(link));
  }

  // Rebuilds the bundle, tells the hooks of what went away (those whose link is gone), and ends
  // the unfinished change.
  std::string Finish(const std::vector<std::string>& rebuild,
                     const std::vector<std::string>& lines) const {
    // A rebuild cut short leaves its half-made bundle, which the next one would append to.
    static_cast<void>(RemoveSystemFile(layout_.bundle.string() + ".new"));
    if (std::string problem = Run(rebuild); !problem.empty()) {
      return problem;
    }
    std::vector<std::string> tell;
    std::error_code error;
    for (const std::string& line : lines) {
      const bool linked = fs::exists(fs::symlink_status(line.substr(1), error));
      if (linked == line.starts_with("+")) {
        tell.push_back(line);
      }
    }
    if (!tell.empty() && !layout_.hooks.empty() && fs::is_directory(layout_.hooks, error)) {
      std::vector<std::string> argv{"/bin/sh", "-c", kTellHooks, "sh", layout_.hooks.string()};
      argv.insert(argv.end(), tell.begin(), tell.end());
      if (std::string problem = Run(argv); !problem.empty()) {
        return problem;
      }
    }
    std::string problem = RemoveSystemFile(layout_.pending);
    RemoveFolderIfEmpty(layout_.pending.parent_path());
    return problem;
  }

  BundleLayout layout_;
};

}  // namespace

std::unique_ptr<TrustTarget> FindCaBundle(const fs::path& root) {
  std::error_code error;
  if (fs::exists(root / "usr/sbin/update-ca-certificates", error)) {
    // Every path is passed, so that the command works below the same root as Corvane.
    const std::vector<std::string> rebuild{Under(root, "usr/sbin/update-ca-certificates"),
                                           "--certsconf", Under(root, "etc/ca-certificates.conf"),
                                           "--certsdir", Under(root, "usr/share/ca-certificates"),
                                           "--localcertsdir",
                                           Under(root, "usr/local/share/ca-certificates"),
                                           "--etccertsdir", Under(root, "etc/ssl/certs"),
                                           // Corvane tells the hooks, once: the rebuild runs none.
                                           "--hooksdir", Under(root, "var/lib/corvane/no-hooks")};
    return std::make_unique<CaBundleTarget>(BundleLayout{
        .folder = root / "usr/local/share/ca-certificates/corvane",
        .ownFolder = true,
        .filePrefix = "",
        .extension = ".crt",
        .bundle = root / "etc/ssl/certs/ca-certificates.crt",
        .rebuild = rebuild,
        .hooks = root / "etc/ca-certificates/update.d",
        .links = root / "etc/ssl/certs",
        .pending = root / "var/lib/corvane/system/ca-bundle.pending",
    });
  }
  if (fs::exists(root / "usr/bin/update-ca-trust", error)) {
    // The anchors folder is read without its subfolders: Corvane's files carry a prefix instead.
    return std::make_unique<CaBundleTarget>(BundleLayout{
        .folder = root / "etc/pki/ca-trust/source/anchors",
        .ownFolder = false,
        .filePrefix = "corvane-",
        .extension = ".pem",
        .bundle = root / "etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
        .rebuild = {Under(root, "usr/bin/update-ca-trust"), "extract"},
        .hooks = {},
        .links = {},
        .pending = root / "var/lib/corvane/system/ca-bundle.pending",
    });
  }
  return nullptr;
}

}  // namespace platform::linux_trust
