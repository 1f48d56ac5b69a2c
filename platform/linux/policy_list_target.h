// The targets whose trust is set in a JSON policy file, and Corvane's note of what it made for
// such a target: whether the policy file was there before, how much of each of its lists' paths
// was there, and the folders it created. With the note, an uninstall gives back the file and the
// folders as they were before the first install wherever nothing else changed them meanwhile.
//
// PolicyListTarget is the common kind: an entry per certificate in one list for roots and, where
// the program takes them, one for intermediate certificates.
#pragma once

#include "platform/linux/policy_json.h"
#include "platform/linux/trust_target.h"

namespace platform::linux_trust {

struct PolicyRecord {
  bool found = false;
  std::filesystem::path file;       // the policy file Corvane edited
  bool fileExisted = true;          // without a note: never delete a file Corvane did not make
  std::vector<std::size_t> depths;  // per list: how many members of its path were there
  std::vector<std::filesystem::path> folders;  // the folders Corvane made, outermost first
};

// The note's place below root for the target of that id.
std::filesystem::path PolicyRecordPath(const std::filesystem::path& root, const std::string& id);
PolicyRecord ReadPolicyRecord(const std::filesystem::path& record);
// Writes the note with the folders it needs; a problem text or empty.
std::string WritePolicyRecord(const std::filesystem::path& record, const PolicyRecord& note);
// The folders of path (itself included) that are missing, outermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& path);
// Removes the note and then the folders it names that are left empty (innermost first), and the
// note's own folders when empty. True when a folder was removed.
bool DropPolicyRecord(const std::filesystem::path& record, const PolicyRecord& note);

struct PolicyListLayout {
  SystemTrustTarget description;
  std::filesystem::path file;
  PolicyPath rootList;
  PolicyPath intermediateList;  // empty: the program takes no intermediate certificates
  std::filesystem::path record;
  bool ownFile = false;  // the file is Corvane's alone: it goes once nothing is left in it
};

class PolicyListTarget : public TrustTarget {
 public:
  explicit PolicyListTarget(PolicyListLayout layout) : layout_(std::move(layout)) {}

  SystemTrustTarget Describe() const override { return layout_.description; }
  TargetReading Read(std::span<const SystemTrustCertificate> certificates) const override;
  TargetChange Install(std::span<const SystemTrustCertificate> certificates) override;
  TargetChange Uninstall(std::span<const SystemTrustCertificate> certificates) override;

 protected:
  // The list entry that stands for the certificate.
  virtual std::string EntryOf(const Bytes& der) const = 0;
  // Why the file's lists are not in force although they are in place (another file overrides
  // them); empty when they are.
  virtual std::string Overridden() const { return {}; }

 private:
  const PolicyPath& ListOf(SystemTrustRole role) const;
  // The file's document with both lists checked; problem set when it cannot be used.
  PolicyFile ReadChecked() const;
  bool Listed(const JsonValue& document, const SystemTrustCertificate& certificate) const;

  PolicyListLayout layout_;
};

}  // namespace platform::linux_trust
