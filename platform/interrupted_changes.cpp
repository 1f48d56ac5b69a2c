/*
 * Keeps process-wide journal state behind one mutex: a map from certificate bytes to the store
 * names a journal may name them in, which AllowJournalCertificates grows and
 * JournalCertificateAllowed reads, and a list of outcome notes that NoteJournalOutcome appends,
 * JournalWaitsForPassword inspects, ForgetJournalNotes prunes and TakeJournalNotes empties.
 */
#include "platform/interrupted_changes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace platform {
namespace {

std::mutex g_mutex;
// Keyed by exact certificate bytes; giving the same certificate and store name twice leaves one
// entry.
std::map<Bytes, std::set<std::u16string>> g_allowed;
std::vector<JournalNote> g_notes;

}  // namespace

void AllowJournalCertificates(const std::vector<std::pair<Bytes, std::u16string>>& certificates) {
  std::lock_guard lock(g_mutex);
  for (const auto& [certificate, storeName] : certificates) {
    g_allowed[certificate].insert(storeName);
  }
}

bool JournalCertificateAllowed(const Bytes& certificate, const std::u16string& storeName) {
  std::lock_guard lock(g_mutex);
  const auto found = g_allowed.find(certificate);
  return found != g_allowed.end() && found->second.contains(storeName);
}

void NoteJournalOutcome(JournalNote note) {
  std::lock_guard lock(g_mutex);
  // Equality ignores reason, so notes differing only in their reason count as one.
  const bool known = std::ranges::any_of(g_notes, [&](const JournalNote& other) {
    return other.outcome == note.outcome && other.folder == note.folder &&
           other.setAsideAs == note.setAsideAs;
  });
  if (!known) {
    g_notes.push_back(std::move(note));
  }
}

std::vector<JournalNote> TakeJournalNotes() {
  std::lock_guard lock(g_mutex);
  // Leaves the list empty, so each note is handed out once.
  return std::exchange(g_notes, {});
}

void ForgetJournalNotes(const std::string& folder, JournalOutcome outcome) {
  std::lock_guard lock(g_mutex);
  std::erase_if(g_notes, [&](const JournalNote& note) {
    return note.outcome == outcome && note.folder == folder;
  });
}

bool JournalWaitsForPassword(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  return std::ranges::any_of(g_notes, [&](const JournalNote& note) {
    return note.outcome == JournalOutcome::kWaitsForPassword && note.folder == folder;
  });
}

}  // namespace platform
