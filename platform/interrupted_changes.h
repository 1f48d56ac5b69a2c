// Changes of a certificate database that a run left unfinished (it was killed between the writes
// of one change). The store implementation keeps a journal of each change and finishes it on the
// next run; it only ever carries out a journal that names a certificate of the catalogue in the
// store that certificate belongs to, and says here what it did with every other one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/cert_context.h"

namespace platform {

// The certificates a journal may name, each with the name of the store it is installed into
// ("Root", "CA" or "MY"). Added to those given before; until a certificate is given, no journal
// naming it is carried out.
void AllowJournalCertificates(const std::vector<std::pair<Bytes, std::u16string>>& certificates);
// Whether a journal may name that certificate in the store of that name (compared exactly).
bool JournalCertificateAllowed(const Bytes& certificate, const std::u16string& storeName);

// What became of a journal that was not simply finished.
enum class JournalOutcome {
  // Not carried out: it was not one Corvane wrote, or its change could not be finished. It was
  // renamed aside (setAsideAs) so that it is reported once, not tried again on every run.
  kSetAside,
  // The database is protected by a password: the change is finished by the next install or
  // uninstall that is given it.
  kWaitsForPassword,
  // The database's folder belongs to another account: the journal is left to its owner.
  kLeftToOwner,
};

struct JournalNote {
  JournalOutcome outcome = JournalOutcome::kSetAside;
  // The database folder as the platform's file functions take it.
  std::string folder;
  // kSetAside: the journal's new name in that folder (empty when it could not be renamed), and
  // why it was not carried out, as plain words.
  std::string setAsideAs;
  std::string reason;
};

// Notes the outcome; a note equal to one not yet taken is not noted twice.
void NoteJournalOutcome(JournalNote note);
// The notes since the last call, oldest first.
std::vector<JournalNote> TakeJournalNotes();
// Drops the notes of that outcome for that folder not yet taken (a wait that ended).
void ForgetJournalNotes(const std::string& folder, JournalOutcome outcome);
// Whether a note not yet taken says that the database in that folder has a change that waits for
// its password.
bool JournalWaitsForPassword(const std::string& folder);

}  // namespace platform
