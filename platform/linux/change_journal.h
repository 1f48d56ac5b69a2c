// The journal of a change of one NSS database. Adding or removing a certificate takes more than
// one write of the database (the certificate, then its trust); the journal is written before the
// first of them and removed after the last, so that a run which finds it knows a change was cut
// off (the process was killed) and finishes it before it answers.
//
// A journal is carried out only when it is byte for byte what WriteJournal writes and belongs to
// the account that runs: anything else found in its place is reported and set aside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/cert_context.h"

namespace platform::nss {

struct JournalEntry {
  enum class Kind { kAdd, kRemove };
  Kind kind = Kind::kAdd;
  // The store's name as the store implementation knows it ("Root", "CA" or "MY").
  std::string storeName;
  // For an add: whether the stored copy's properties carry over (AddDisposition); 0 for a removal.
  std::uint32_t disposition = 0;
  Bytes certificate;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// A folder or another file that is no journal of Corvane's stands where the journal of a change
// is written, and it could not be moved aside: nothing was changed. One of the database codes
// (kDatabaseCodeBase in platform/error_codes.h).
inline constexpr std::uint32_t kErrorJournalInTheWay = 0x20010000 | 12;

// The journal's file in the database folder.
inline constexpr const char* kJournalFileName = "corvane-change.journal";
// A journal is a certificate of the catalogue (a few KiB) in hex and two short lines.
inline constexpr std::size_t kMaxJournalSize = 64 * 1024;

// The journal's text exactly as WriteJournal writes it.
std::string FormatJournal(const JournalEntry& entry);

// Why a journal is not carried out, in plain words that never quote the file.
struct JournalRejection {
  std::string reason;
};

// The entry of a journal's text when the text is exactly what FormatJournal makes of it: a known
// kind, store and disposition (AddDisposition for an add, 0 for a removal), single spaces, lower
// case hex, a line feed after each line and nothing after the last.
std::variant<JournalEntry, JournalRejection> ParseJournal(std::string_view text);

// Writes the journal of the database in that folder, replacing any. False with the thread's last
// error set when it could not be written to disk (kErrorJournalInTheWay when a folder or other
// file that is no journal stands in its place).
bool WriteJournal(const std::string& dir, const JournalEntry& entry);
// True when something stands at the journal's place in the folder.
bool HasJournal(const std::string& dir);
// The journal of the folder: none when nothing stands there; otherwise the entry, or why what
// stands there is not carried out (not a regular file, another account's, too large, unreadable,
// or not exactly what Corvane writes).
std::variant<std::monostate, JournalEntry, JournalRejection> ReadJournal(const std::string& dir);
// Renames what stands at the journal's place aside, never over another file; its new name in the
// folder, or empty when it could not be renamed.
std::string SetJournalAside(const std::string& dir);
void RemoveJournal(const std::string& dir);

}  // namespace platform::nss
