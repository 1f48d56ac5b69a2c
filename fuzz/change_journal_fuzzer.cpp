// The reading of a change journal: a text is carried out only when it is exactly what Corvane
// writes for its entry; anything else is rejected with a reason in the program's own words.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "platform/linux/change_journal.h"

using platform::nss::JournalEntry;
using platform::nss::JournalRejection;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = platform::nss::ParseJournal(text);
  if (const auto* rejection = std::get_if<JournalRejection>(&parsed)) {
    FUZZ_CHECK(!rejection->reason.empty());
    for (const char c : rejection->reason) {
      FUZZ_CHECK(c >= 0x20 && c < 0x7F);
    }
    return 0;
  }
  const JournalEntry& entry = std::get<JournalEntry>(parsed);
  FUZZ_CHECK(!entry.certificate.empty());
  FUZZ_CHECK(entry.storeName == "Root" || entry.storeName == "CA" || entry.storeName == "MY");
  // Accepted means byte for byte what the writer makes of the entry.
  FUZZ_CHECK(platform::nss::FormatJournal(entry) == text);
  return 0;
}
