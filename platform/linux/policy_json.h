// The JSON policy files of the browsers and the mail program, read as text and edited in place:
// a change replaces only the bytes of the entries Corvane adds or takes away, so every other byte
// of the file (its spacing, its escapes, its numbers as written, repeated members) stays as the
// administrator wrote it. A file that is not valid JSON, nested deeper than the programs need, or
// whose parts Corvane changes have another type than the programs expect, is refused and never
// overwritten.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::linux_trust {

// The names of the object members from the document down to a list.
using PolicyPath = std::vector<std::string>;

// One value of a parsed text: its kind, where it stands, and its parts.
struct JsonValue {
  enum class Kind { kObject, kArray, kString, kOther };
  Kind kind = Kind::kOther;
  std::size_t begin = 0;  // [begin, end) of the value in the text
  std::size_t end = 0;
  std::string string;                  // the decoded text of a string (UTF-8)
  std::vector<std::string> keys;       // an object's member names, decoded, in order
  std::vector<std::size_t> keyBegins;  // where each member's name starts
  std::vector<JsonValue> items;        // an object's member values or an array's elements
};

// Deeper nesting than this is refused before the text is parsed.
constexpr int kMaxPolicyDepth = 64;

// Parses a whole JSON text (RFC 8259; numbers are checked, never converted). False with a reason
// when the text is not valid JSON or nests deeper than kMaxPolicyDepth.
bool ParsePolicyText(const std::string& text, JsonValue& value, std::string& problem);

struct PolicyFile {
  bool exists = false;
  std::string text;     // the file's bytes; empty for a missing file
  JsonValue document;   // an empty object for a missing file
  std::string problem;  // set when the file cannot be used (names the file)
};

PolicyFile ReadPolicyFile(const std::filesystem::path& path);

// The member of an object by name: the last of that name, as the programs read it; null when
// the object has none.
const JsonValue* MemberOf(const JsonValue& object, const std::string& key);

// The array found by following the object members of path from document; null when a member is
// missing. problem is set when a member on the way is not an object or the last is not an array.
const JsonValue* FindPolicyList(const JsonValue& document, const PolicyPath& path,
                                std::string& problem);
// How many members of path the document has, from the start (0 to path.size()).
std::size_t PolicyDepth(const JsonValue& document, const PolicyPath& path);

// The text with the string entry appended to the list at path, the list and the objects on the
// way made where missing. Check with FindPolicyList first: the types on the way must be right.
std::string WithPolicyEntry(const std::string& text, const JsonValue& document,
                            const PolicyPath& path, const std::string& entry);
// The text without every element of the list at path equal to the string entry; then the members
// of path deeper than keepDepth that became empty are taken away too, from the end backwards.
// Each edit is the exact reverse of WithPolicyEntry's.
std::string WithoutPolicyEntry(std::string text, const PolicyPath& path, const std::string& entry,
                               std::size_t keepDepth);

// The same for a string member key of the object at path (the object found like a list is).
const JsonValue* FindPolicyObject(const JsonValue& document, const PolicyPath& path,
                                  std::string& problem);
std::string WithPolicyMember(const std::string& text, const JsonValue& document,
                             const PolicyPath& path, const std::string& key,
                             const std::string& value);
std::string WithoutPolicyMember(std::string text, const PolicyPath& path, const std::string& key,
                                std::size_t keepDepth);

// The text of a new file holding only the entry (or the member) under path (two-space
// indentation, a final line feed).
std::string NewPolicyText(const PolicyPath& path, const std::string& entry);
std::string NewPolicyMemberText(const PolicyPath& path, const std::string& key,
                                const std::string& value);

}  // namespace platform::linux_trust
