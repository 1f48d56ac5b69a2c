/*
 * Builds the catalogue from the embedded PEM lists. AddGroup decodes each text into a CertEntry,
 * dates it against the current time and files it under its group flags. LookUpStatesOf then asks
 * the group's target store, in one batch, which databases hold each entry. LoadCatalogue adds all
 * four groups without lookups and looks them up together afterwards. Store errors and journal
 * notes from the lookups stay on the manager until ClearGroups empties them, and ReloadCatalogue
 * chains ClearGroups and LoadCatalogue.
 */
#include "catalogue/cert_manager.h"

#include <chrono>
#include <string>
#include <utility>

#include "catalogue/embedded_certificates.h"
#include "catalogue/system_wide.h"
#include "crypto/base64.h"
#include "crypto/conversions.h"
#include "crypto/cryptoapi.h"
#include "crypto/installed_state.h"
#include "platform/cert_context.h"
#include "platform/interrupted_changes.h"
#include "platform/last_error.h"

namespace {

// The current time as a FILETIME.
FileTime CurrentFileTime() {
  // FILETIME counts 100-nanosecond ticks from an earlier epoch than Unix time; this is that gap in
  // ticks, so Unix time 0 becomes 116'444'736'000'000'000.
  constexpr std::int64_t kEpochToUnixTicks = 11'644'473'600LL * 10'000'000;
  const auto sinceUnixEpoch =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
          std::chrono::system_clock::now().time_since_epoch());
  return FileTime::FromValue(
      static_cast<std::uint64_t>(sinceUnixEpoch.count() + kEpochToUnixTicks));
}

}  // namespace

Validity ValidityAt(const TCertDetails& record, FileTime instant) {
  // Strict comparisons keep both ends inside the period: an instant equal to notBefore or to
  // notAfter gives kValid.
  if (instant.Value() < record.notBefore.Value()) {
    return Validity::kNotYetValid;
  }
  if (instant.Value() > record.notAfter.Value()) {
    return Validity::kExpired;
  }
  return Validity::kValid;
}

void TCertManager::AddGroup(std::int32_t flags, const char16_t* const* texts,
                            StoreLookups lookups) {
  // One instant for the whole group, so every entry is dated against the same time.
  const FileTime now = CurrentFileTime();
  std::vector<CertEntry> entries;
  const std::u16string storeName = StoreNameForGroup(flags);
  for (const char16_t* const* text = texts; text != nullptr && *text != nullptr; ++text) {
    CertEntry entry;
    if (DecodePemCertificate(*text, entry.record) == 0) {
      continue;  // left out: every later certificate of the group moves one position down
    }
    entry.validity = ValidityAt(entry.record, now);
    entries.push_back(std::move(entry));
  }
  // The stores finish an interrupted change only of a certificate of the catalogue, in the store
  // its group installs it into.
  if (!storeName.empty()) {
    std::vector<std::pair<platform::Bytes, std::u16string>> journalCertificates;
    for (const CertEntry& entry : entries) {
      journalCertificates.emplace_back(entry.record.certEncoded, storeName);
    }
    platform::AllowJournalCertificates(journalCertificates);
  }
  // A group that exists already stays as it was.
  const auto [group, inserted] = groups.try_emplace(flags, std::move(entries));
  // A group that was already present is not looked up again, and the freshly decoded entries are
  // discarded.
  if (inserted && lookups == StoreLookups::kLookUp) {
    LookUpStatesOf({&*group});
  }
}

void TCertManager::LookUpStates() {
  std::vector<Group*> all;
  for (auto& group : groups) {
    all.push_back(&group);
  }
  LookUpStatesOf(all);
}

void TCertManager::LookUpStatesOf(const std::vector<Group*>& chosen) {
  // queries and looked run in parallel across all chosen groups: index i of the presence answer
  // belongs to looked[i].
  std::vector<PresenceQuery> queries;
  std::vector<CertEntry*> looked;
  for (auto* group : chosen) {
    const std::u16string storeName = StoreNameForGroup(group->first);
    if (storeName.empty()) {
      continue;  // a group without a target store has nothing to look up
    }
    for (CertEntry& entry : group->second) {
      queries.push_back({&entry.record, storeName});
      looked.push_back(&entry);
    }
  }
  if (queries.empty()) {
    return;
  }
  const StorePresence presence = LookUpPresence(queries);
  for (platform::JournalNote& note : platform::TakeJournalNotes()) {
    journalNotes.push_back(std::move(note));
  }
  // Only the first failure is kept; later lookups leave storeError and its database alone until
  // ClearGroups resets them.
  if (storeError == 0) {
    storeError = presence.error;
    storeErrorDatabase = presence.unreadableDatabase;
  }
  const std::vector<std::u16string> unreadable = presence.UnreadableNames();
  for (std::size_t index = 0; index < looked.size(); ++index) {
    CertEntry& entry = *looked[index];
    entry.state = presence.StateOf(index);
    entry.installed = entry.state == InstalledState::kInstalled ? 1 : 0;
    entry.heldBy = presence.Holding(index);
    entry.missingFrom = presence.Lacking(index);
    entry.unreadable = unreadable;
  }
}

void TCertManager::LoadCatalogue(StoreLookups lookups) {
  // Groups are added without lookups so that the single LookUpStates below opens each database
  // once for all of them.
  AddGroup(CERTGROUP_ROOT_TEST, CERTS_ROOT_TEST, StoreLookups::kSkip);
  AddGroup(CERTGROUP_INTERMEDIATE_TEST, CERTS_INTERMEDIATE_TEST, StoreLookups::kSkip);
  AddGroup(CERTGROUP_TSA_TEST, CERTS_TSA_TEST, StoreLookups::kSkip);
  AddGroup(CERTGROUP_TSA_WEB_TEST, CERTS_TSA_WEB_TEST, StoreLookups::kSkip);
  if (lookups == StoreLookups::kLookUp) {
    LookUpStates();
    MarkTrustedSystemWide(groups);
  }
  loaded = 1;
}

void TCertManager::ClearGroups() {
  groups.clear();
  storeError = 0;
  storeErrorDatabase.clear();
  journalNotes.clear();
}

void TCertManager::ReloadCatalogue() {
  loaded = 0;
  ClearGroups();
  LoadCatalogue();
}

const CertEntry* TCertManager::FindEntry(std::int32_t flags, std::uint32_t position) const {
  const auto group = groups.find(flags);
  // Positions count only the certificates that decoded, so a failed text earlier in its list
  // shifts the later ones down.
  if (group == groups.end() || position >= group->second.size()) {
    return nullptr;
  }
  return &group->second[position];
}

int DecodePemCertificate(const std::u16string& text, TCertDetails& record) {
  const std::string block = ToNarrow(ExtractPemBlock(text));
  platform::Bytes der;
  // An empty or undecodable Base64 block fails before any certificate context is made.
  if (!DecodeBase64Bytes(block, der) || der.empty()) {
    return 0;
  }
  const platform::CertContextPtr context =
      platform::CertCreateCertificateContext(platform::kCertEncoding, der);
  if (!context) {
    return 0;
  }
  return TCryptoapi::DecodeCertificate(*context, record);
}
