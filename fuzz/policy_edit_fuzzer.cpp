// The in-place edit of a policy file: any text is parsed without a crash or an exception, however
// deep or large its numbers; where it has the list Corvane edits (or room for it), adding an
// entry gives valid JSON that lists it, and taking it away gives back the text byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/linux/policy_json.h"

using namespace platform::linux_trust;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonValue document;
  std::string problem;
  if (!ParsePolicyText(text, document, problem)) {
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  FUZZ_CHECK(document.begin <= document.end && document.end <= text.size());
  const PolicyPath path{"policies", "Certificates", "Install"};
  if (document.kind != JsonValue::Kind::kObject) {
    return 0;
  }
  FindPolicyList(document, path, problem);
  if (!problem.empty()) {
    return 0;
  }
  const std::string entry = "/etc/corvane \"\\\u00e9.pem";
  const std::string added = WithPolicyEntry(text, document, path, entry);
  JsonValue after;
  const bool reparsed = ParsePolicyText(added, after, problem);
  // One more level may cross the nesting limit; anything else must parse.
  FUZZ_CHECK(reparsed || problem.find("nested") != std::string::npos);
  if (!reparsed) {
    return 0;
  }
  const JsonValue* list = FindPolicyList(after, path, problem);
  FUZZ_CHECK(list != nullptr && !list->items.empty() && list->items.back().string == entry);
  // Entries equal to Corvane's that were there already go as well; the rest comes back whole.
  bool listedBefore = false;
  if (const JsonValue* before = FindPolicyList(document, path, problem)) {
    for (const JsonValue& item : before->items) {
      listedBefore =
          listedBefore || (item.kind == JsonValue::Kind::kString && item.string == entry);
    }
  }
  if (!listedBefore) {
    FUZZ_CHECK(WithoutPolicyEntry(added, path, entry, PolicyDepth(document, path)) == text);
  }
  return 0;
}
