/*
 * Keeps one entry per certificate in a JSON policy file's root list and intermediate list, with a
 * note that records what the first install found. Install checks the file, writes the note if none
 * is there yet, makes the folders and then adds each missing entry by editing the text in place.
 * Uninstall takes the entries away. It deletes the file only when the note says the file was not
 * there before and it is left an empty object, and it drops the note and its folders once both
 * lists are empty. Read reports per certificate whether its entry is in place, and reports all
 * false when Overridden gives a reason. The note's depths keep the path members that existed
 * before, so Uninstall never removes them.
 */
#include "platform/linux/policy_list_target.h"

#include <nlohmann/json.hpp>

#include "platform/linux/system_files.h"

namespace platform::linux_trust {
namespace {

namespace fs = std::filesystem;

// An empty path, a missing list or a list of the wrong type all count as no entries; the problem
// text is discarded.
bool HasEntries(const JsonValue& document, const PolicyPath& path) {
  std::string problem;
  const JsonValue* list = path.empty() ? nullptr : FindPolicyList(document, path, problem);
  return list != nullptr && !list->items.empty();
}

}  // namespace

fs::path PolicyRecordPath(const fs::path& root, const std::string& id) {
  return root / "var/lib/corvane/system" / (id + ".json");
}

PolicyRecord ReadPolicyRecord(const fs::path& record) {
  PolicyRecord note;
  const FileRead read = ReadSystemFile(record);
  if (!read.exists || !read.problem.empty()) {
    return note;
  }
  // A note that cannot be read is as good as none: the defaults never delete what others made.
  const nlohmann::json document = nlohmann::json::parse(read.content, nullptr, false);
  try {
    if (!document.is_object()) {
      return note;
    }
    // Filled apart from note, so a missing or mistyped field (at and get throw) yields the default
    // note, with found false and fileExisted true, never a half-filled one.
    PolicyRecord parsed;
    parsed.found = true;
    parsed.file = document.at("file").get<std::string>();
    parsed.fileExisted = document.at("fileExisted").get<bool>();
    parsed.depths = document.at("depths").get<std::vector<std::size_t>>();
    for (const auto& folder : document.at("folders")) {
      parsed.folders.emplace_back(folder.get<std::string>());
    }
    return parsed;
  } catch (const nlohmann::json::exception&) {
    return note;
  }
}

std::string WritePolicyRecord(const fs::path& record, const PolicyRecord& note) {
  nlohmann::json folders = nlohmann::json::array();
  for (const fs::path& folder : note.folders) {
    folders.push_back(folder.string());
  }
  const nlohmann::json document{{"file", note.file.string()},
                                {"fileExisted", note.fileExisted},
                                {"depths", note.depths},
                                {"folders", folders}};
  // The note's folders are made first; their problem is returned instead of writing.
  std::string problem = MakeSystemFolder(record.parent_path());
  return problem.empty()
             ? WriteSystemFile(
                   record,
                   document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n")
             : problem;
}

// Walks up until a folder exists, inserting at the front. For example, with only /etc present,
// /etc/a/b gives {/etc/a, /etc/a/b}.
std::vector<fs::path> MissingFolders(const fs::path& path) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path folder = path; !folder.empty() && !fs::exists(folder, error);
       folder = folder.parent_path()) {
    missing.insert(missing.begin(), folder);
    // The root is its own parent, so the walk stops there when nothing exists.
    if (folder == folder.parent_path()) {
      break;
    }
  }
  return missing;
}

bool DropPolicyRecord(const fs::path& record, const PolicyRecord& note) {
  static_cast<void>(RemoveSystemFile(record));
  bool removed = false;
  std::error_code error;
  // Innermost first, so each parent is already empty by the time its turn comes.
  for (auto folder = note.folders.rbegin(); folder != note.folders.rend(); ++folder) {
    if (fs::is_directory(*folder, error) && fs::is_empty(*folder, error)) {
      RemoveFolderIfEmpty(*folder);
      removed = removed || !fs::exists(*folder, error);
    }
  }
  // The note's own folder and the one above it go too when empty.
  RemoveFolderIfEmpty(record.parent_path());
  RemoveFolderIfEmpty(record.parent_path().parent_path());
  return removed;
}

// Every role other than kRoot uses intermediateList.
const PolicyPath& PolicyListTarget::ListOf(SystemTrustRole role) const {
  return role == SystemTrustRole::kRoot ? layout_.rootList : layout_.intermediateList;
}

PolicyFile PolicyListTarget::ReadChecked() const {
  PolicyFile file = ReadPolicyFile(layout_.file);
  // Both lists are checked, so a mistyped member on either path refuses the file even when only
  // one role is being changed; if both fail, the later problem wins.
  for (const PolicyPath* list : {&layout_.rootList, &layout_.intermediateList}) {
    if (file.problem.empty() && !list->empty()) {
      std::string problem;
      FindPolicyList(file.document, *list, problem);
      if (!problem.empty()) {
        file.problem = layout_.file.string() + ": " + problem;
      }
    }
  }
  return file;
}

bool PolicyListTarget::Listed(const JsonValue& document,
                              const SystemTrustCertificate& certificate) const {
  const PolicyPath& path = ListOf(certificate.role);
  std::string problem;
  const JsonValue* list = path.empty() ? nullptr : FindPolicyList(document, path, problem);
  if (list == nullptr) {
    return false;
  }
  const std::string entry = EntryOf(certificate.der);
  // Only string elements can match, and they are compared with the decoded text.
  for (const JsonValue& item : list->items) {
    if (item.kind == JsonValue::Kind::kString && item.string == entry) {
      return true;
    }
  }
  return false;
}

TargetReading PolicyListTarget::Read(std::span<const SystemTrustCertificate> certificates) const {
  TargetReading reading;
  const PolicyFile file = ReadChecked();
  reading.problem = file.problem;
  bool any = false;
  for (const SystemTrustCertificate& certificate : certificates) {
    // A file that cannot be used reports every certificate as not held.
    reading.held.push_back(file.problem.empty() && Listed(file.document, certificate));
    any = any || reading.held.back();
  }
  // Overridden is asked only when something is actually listed.
  if (reading.problem.empty() && any) {
    if (std::string overridden = Overridden(); !overridden.empty()) {
      reading.problem = std::move(overridden);
      reading.held.assign(certificates.size(), false);
    }
  }
  return reading;
}

TargetChange PolicyListTarget::Install(std::span<const SystemTrustCertificate> certificates) {
  TargetChange change;
  const PolicyFile file = ReadChecked();
  if (!file.problem.empty()) {
    change.problem = file.problem;
    return change;
  }
  if (change.problem = Overridden(); !change.problem.empty()) {
    return change;
  }
  std::vector<const SystemTrustCertificate*> missing;
  for (const SystemTrustCertificate& certificate : certificates) {
    if (!Listed(file.document, certificate)) {
      missing.push_back(&certificate);
    }
  }
  if (missing.empty()) {
    return change;
  }
  // The note first: a change cut short is still undone as far as it got.
  if (!ReadPolicyRecord(layout_.record).found) {
    PolicyRecord note;
    note.file = layout_.file;
    // An own file is marked as not pre-existing, so that Uninstall may delete it.
    note.fileExisted = file.exists && !layout_.ownFile;
    // Index 0 is the root list and 1 the intermediate list, matching the index Uninstall uses.
    note.depths = {PolicyDepth(file.document, layout_.rootList),
                   PolicyDepth(file.document, layout_.intermediateList)};
    note.folders = MissingFolders(layout_.file.parent_path());
    if (change.problem = WritePolicyRecord(layout_.record, note); !change.problem.empty()) {
      return change;
    }
  }
  if (change.problem = MakeSystemFolder(layout_.file.parent_path()); !change.problem.empty()) {
    return change;
  }
  std::string text = file.exists ? file.text : std::string();
  // A missing file starts from NewPolicyText for the first entry. Each later entry reparses the
  // edited text, because WithPolicyEntry works from positions in the current text.
  bool fresh = !file.exists;
  for (const SystemTrustCertificate* certificate : missing) {
    const PolicyPath& path = ListOf(certificate->role);
    const std::string entry = EntryOf(certificate->der);
    if (fresh) {
      text = NewPolicyText(path, entry);
      fresh = false;
      continue;
    }
    JsonValue document;
    std::string problem;
    if (!ParsePolicyText(text, document, problem)) {
      change.problem = layout_.file.string() + ": " + problem;
      return change;
    }
    text = WithPolicyEntry(text, document, path, entry);
  }
  // Nothing is written before this point; changed is set only when the write succeeds.
  change.problem = WriteSystemFile(layout_.file, text);
  change.changed = change.problem.empty();
  return change;
}

TargetChange PolicyListTarget::Uninstall(std::span<const SystemTrustCertificate> certificates) {
  TargetChange change;
  const PolicyFile file = ReadChecked();
  if (!file.problem.empty()) {
    change.problem = file.problem;
    return change;
  }
  PolicyRecord note = ReadPolicyRecord(layout_.record);
  // Without a note, depths stays empty, so keepDepth is 0 and every path member left empty is
  // removed.
  if (!note.found) {
    note.fileExisted = !layout_.ownFile;
  }
  std::string text = file.text;
  for (const SystemTrustCertificate& certificate : certificates) {
    const PolicyPath& path = ListOf(certificate.role);
    const std::size_t index = certificate.role == SystemTrustRole::kRoot ? 0 : 1;
    if (!path.empty()) {
      text = WithoutPolicyEntry(std::move(text), path, EntryOf(certificate.der),
                                index < note.depths.size() ? note.depths[index] : 0);
    }
  }
  JsonValue document;
  std::string problem;
  const bool parsed = ParsePolicyText(text, document, problem);
  // The file is touched only when an entry was actually removed.
  if (text != file.text) {
    change.problem = !note.fileExisted && parsed && document.items.empty()
                         ? RemoveSystemFile(layout_.file)
                         : WriteSystemFile(layout_.file, text);
    if (!change.problem.empty()) {
      return change;
    }
    change.changed = true;
  }
  // The note and its folders are dropped only once neither list holds an element.
  const bool entriesLeft = parsed && (HasEntries(document, layout_.rootList) ||
                                      HasEntries(document, layout_.intermediateList));
  if (note.found && !entriesLeft && DropPolicyRecord(layout_.record, note)) {
    change.changed = true;
  }
  return change;
}

}  // namespace platform::linux_trust
