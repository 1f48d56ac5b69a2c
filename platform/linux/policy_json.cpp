/*
 * Reads, parses and edits JSON policy text as text, so that an edit leaves the rest of the file's
 * bytes and layout as they stood. The Parser builds a JsonValue tree that records byte offsets
 * into the text: each value's begin and end, and, for objects, where each member name begins, with
 * keys, keyBegins and items kept in step. The editing functions splice text at those offsets, so
 * the document they are given must be the parse of that same text. Each removal parses the text
 * again before the next edit, because every splice moves the offsets behind it. New files are
 * built from scratch with nlohmann's ordered_json.
 */
#include "platform/linux/policy_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "platform/linux/system_files.h"

namespace platform::linux_trust {
namespace {

// The deepest nesting of objects and arrays in the text, counted without parsing it; strings are
// skipped so that brackets inside them do not count. Stops counting once past the limit.
int NestingDepth(const std::string& text) {
  // A cheap pass that runs before the recursive Parser. For example, {"a":"]["} gives 1, because
  // the brackets inside the string are not counted.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t index = 0; index < text.size() && deepest <= kMaxPolicyDepth; ++index) {
    const char c = text[index];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so an escaped quote does not end the string.
        ++index;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

// Encodes a code point as 1 to 4 UTF-8 bytes. For example, 0xE9 becomes 0xC0|3 = 0xC3, then
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A recursive-descent parser in which at_ is the byte offset reached. It holds a reference to the
// text, so the text must outlive it.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  // The whole text must be exactly one value with optional whitespace around it. Anything left
  // after it fails, and so does an empty text.
  bool Document(JsonValue& value) {
    SkipSpace();
    if (!Value(value, 0)) {
      return false;
    }
    SkipSpace();
    return at_ == text_.size() || Fail("text after the end of the document");
  }

  std::string problem;

 private:
  // Always returns false, so callers can write return Fail(...). The offset in the message is
  // where at_ stood when the failure was found.
  bool Fail(const std::string& what) {
    problem = what + " at byte " + std::to_string(at_);
    return false;
  }

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // The value's begin and end are set whether or not the parse succeeds. A kind is set here only
  // for objects, arrays and strings.
  bool Value(JsonValue& value, int depth) {
    value.begin = at_;
    if (at_ >= text_.size()) {
      return Fail("unexpected end of the text");
    }
    bool ok = false;
    switch (text_[at_]) {
      case '{':
        value.kind = JsonValue::Kind::kObject;
        ok = Container(value, depth, '}');
        break;
      case '[':
        value.kind = JsonValue::Kind::kArray;
        ok = Container(value, depth, ']');
        break;
      case '"':
        value.kind = JsonValue::Kind::kString;
        ok = String(value.string);
        break;
      case 't':
        ok = Word("true");
        break;
      case 'f':
        ok = Word("false");
        break;
      case 'n':
        ok = Word("null");
        break;
      default:
        // Every other leading character goes to Number, which is why an unexpected character is
        // reported as "a value was expected".
        ok = Number();
    }
    value.end = at_;
    return ok;
  }

  bool Container(JsonValue& value, int depth, char close) {
    // Depth is counted from 0 at the top level, so the top-level container and those nested below
    // it up to kMaxPolicyDepth - 1 levels are accepted.
    if (depth >= kMaxPolicyDepth) {
      return Fail("nested too deeply");
    }
    ++at_;
    SkipSpace();
    if (Take(close)) {
      return true;
    }
    for (;;) {
      if (close == '}') {
        // The member name's opening quote is recorded, so ItemBegin spans take in the name as well
        // as the value.
        value.keyBegins.push_back(at_);
        value.keys.emplace_back();
        if (at_ >= text_.size() || text_[at_] != '"') {
          return Fail("a member name was expected");
        }
        if (!String(value.keys.back())) {
          return false;
        }
        SkipSpace();
        if (!Take(':')) {
          return Fail("':' was expected");
        }
        SkipSpace();
      }
      // The item is added before it is parsed, so Value fills its offsets in place inside the
      // vector.
      value.items.emplace_back();
      if (!Value(value.items.back(), depth + 1)) {
        return false;
      }
      SkipSpace();
      if (Take(close)) {
        return true;
      }
      if (!Take(',')) {
        return Fail(std::string("',' or '") + close + "' was expected");
      }
      SkipSpace();
    }
  }

  // Reads exactly four hex digits and leaves at_ after them. Case does not matter because c | 0x20
  // turns 'A' through 'F' into 'a' through 'f'. For example, 00e9 gives 0xE9.
  bool Hex4(std::uint32_t& code) {
    code = 0;
    for (int digit = 0; digit < 4; ++digit, ++at_) {
      if (at_ >= text_.size()) {
        return Fail("unexpected end of the text");
      }
      const char c = text_[at_];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        code |= static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        return Fail("a hexadecimal digit was expected");
      }
    }
    return true;
  }

  // Raw bytes of 0x20 and above are copied unchanged, while escapes are decoded. On entry at_ is
  // at the opening quote.
  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) {
        return Fail("a control character in a string");
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      if (++at_ >= text_.size()) {
        break;
      }
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) {
            return false;
          }
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            const std::size_t mark = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (!Hex4(low)) {
              return false;
            }
            if (low >= 0xDC00 && low < 0xE000) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = mark;
            }
          }
          // A lone surrogate stands for no character: it compares as U+FFFD.
          AppendUtf8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
          break;
        }
        default:
          // Steps back so the offset in the error points at the escape letter.
          --at_;
          return Fail("an unknown escape in a string");
      }
    }
    // Also reached when the text ends right after a backslash.
    return Fail("a string without its closing quote");
  }

  // Only the exact word is checked. For "truex", the x is left for the caller, which then fails on
  // it.
  bool Word(const char* word) {
    const std::string expected(word);
    if (text_.compare(at_, expected.size(), expected) != 0) {
      return Fail("an unknown word");
    }
    at_ += expected.size();
    return true;
  }

  bool Digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
    }
    return at_ > start;
  }

  // Checks JSON number grammar and spans the number without converting it. "-0.5e+3" is accepted.
  // For "01", only the 0 is taken and the caller fails on the 1. "+1" fails here.
  bool Number() {
    Take('-');
    if (Take('0')) {
      // no more digits may follow a leading zero
    } else if (at_ >= text_.size() || text_[at_] < '1' || text_[at_] > '9' || !Digits()) {
      return Fail("a value was expected");
    }
    if (Take('.') && !Digits()) {
      return Fail("digits were expected after '.'");
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) {
        Take('-');
      }
      if (!Digits()) {
        return Fail("digits were expected in the exponent");
      }
    }
    return true;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// The value at the first depth members of path; null when one is missing or no object.
JsonValue* Follow(JsonValue& document, const PolicyPath& path, std::size_t depth) {
  // Depth 0 returns the document itself. The const_cast is possible because the node lies inside
  // the document, which was passed as non-const.
  JsonValue* node = &document;
  for (std::size_t index = 0; index < depth; ++index) {
    if (node->kind != JsonValue::Kind::kObject) {
      return nullptr;
    }
    node = const_cast<JsonValue*>(MemberOf(*node, path[index]));
    if (node == nullptr) {
      return nullptr;
    }
  }
  return node;
}

// The index of the member (the last of that name) or npos.
std::size_t MemberIndex(const JsonValue& object, const std::string& key) {
  // Searches backwards, so with duplicate names the last member is the one found.
  for (std::size_t index = object.keys.size(); index-- > 0;) {
    if (object.keys[index] == key) {
      return index;
    }
  }
  return std::string::npos;
}

// For an object member the span starts at its name, so inserting and removing cover the whole
// "key": value.
std::size_t ItemBegin(const JsonValue& container, std::size_t index) {
  return container.kind == JsonValue::Kind::kObject ? container.keyBegins[index]
                                                    : container.items[index].begin;
}

// The text with part inserted as the last item of the container: right after the opening
// bracket when it is empty, else after the last item behind a comma and the same spacing that
// stands before the last item.
std::string Appended(const std::string& text, const JsonValue& container, const std::string& part) {
  // If the container is empty, the part goes right after the bracket, so [] becomes ["x"].
  if (container.items.empty()) {
    std::string out = text;
    out.insert(container.begin + 1, part);
    return out;
  }
  const std::size_t last = container.items.size() - 1;
  const std::size_t lastBegin = ItemBegin(container, last);
  // Walks back to the comma or bracket before the last item to copy its spacing. For example, [\n
  // "a"\n] with "b" becomes [\n  "a",\n  "b"\n], while ["a"] becomes ["a", "b"].
  std::size_t spacing = lastBegin;
  while (spacing > container.begin + 1 && text[spacing - 1] != ',' && text[spacing - 1] != '[' &&
         text[spacing - 1] != '{') {
    --spacing;
  }
  const std::string before = text.substr(spacing, lastBegin - spacing);
  std::string out = text;
  out.insert(container.items[last].end, "," + (before.empty() ? std::string(" ") : before) + part);
  return out;
}

// The text without item index of the container: with the comma and spacing before it, or for
// the first of several, with the comma and spacing after it.
std::string Without(const std::string& text, const JsonValue& container, std::size_t index) {
  // For ["a", "b"], removing index 1 erases from the end of "a" to the end of "b", giving ["a"].
  // Removing index 0 erases from "a" up to "b", giving ["b"]. A lone item is erased alone, and the
  // spacing around it is kept.
  std::size_t from = ItemBegin(container, index);
  std::size_t to = container.items[index].end;
  if (index > 0) {
    from = container.items[index - 1].end;
  } else if (container.items.size() > 1) {
    to = ItemBegin(container, 1);
  }
  std::string out = text;
  out.erase(from, to - from);
  return out;
}

// Produces a JSON string literal with non-ASCII characters kept as they are. Invalid UTF-8 is
// replaced with U+FFFD instead of throwing.
std::string Quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The members of path from depth on, ending in leaf (a list or an object), as compact JSON.
std::string Chain(const PolicyPath& path, std::size_t depth, std::string leaf) {
  // Wraps the leaf in the members after path[depth], and the caller adds path[depth] itself. For
  // path {a,b,c}, depth 0 and leaf ["x"], the result is {"b": {"c": ["x"]}}.
  for (std::size_t index = path.size(); index-- > depth + 1;) {
    leaf = "{" + Quoted(path[index]) + ": " + leaf + "}";
  }
  return leaf;
}

// The text with part added to the container at path, the containers on the way made where
// missing; leaf is the container at the end of path holding only part.
std::string WithPart(const std::string& text, const JsonValue& document, const PolicyPath& path,
                     const std::string& part, const std::string& leaf) {
  // depth is how many members of the path already exist, and container is the deepest of them. If
  // the whole path exists, the part is appended to it; otherwise the first missing member is added
  // holding the rest of the chain.
  const std::size_t depth = PolicyDepth(document, path);
  JsonValue* container = Follow(const_cast<JsonValue&>(document), path, depth);
  if (depth == path.size()) {
    return Appended(text, *container, part);
  }
  return Appended(text, *container, Quoted(path[depth]) + ": " + Chain(path, depth, leaf));
}

// Takes away the members of path deeper than keepDepth that are empty, from the end backwards.
std::string Pruned(std::string text, const PolicyPath& path, std::size_t keepDepth) {
  // Parses the text afresh on each pass, since each removal shifts the offsets. For path {a,b}
  // with keepDepth 0, {"a": {"b": []}} becomes {"a": {}} and then {}. The loop stops at the first
  // member that is not an empty object or list.
  for (std::size_t depth = path.size(); depth > keepDepth; --depth) {
    JsonValue document;
    std::string problem;
    if (!ParsePolicyText(text, document, problem)) {
      break;
    }
    JsonValue* parent = Follow(document, path, depth - 1);
    const JsonValue* child = Follow(document, path, depth);
    if (parent == nullptr || child == nullptr ||
        (child->kind != JsonValue::Kind::kObject && child->kind != JsonValue::Kind::kArray) ||
        !child->items.empty()) {
      break;
    }
    text = Without(text, *parent, MemberIndex(*parent, path[depth - 1]));
  }
  return text;
}

// Wraps the leaf in one object per member of the path, from the last member outward, and prints it
// with an indent of 2 and a closing newline. The ordered_json keeps each object's members in
// insertion order.
std::string Nested(const PolicyPath& path, nlohmann::ordered_json leaf) {
  for (std::size_t index = path.size(); index-- > 0;) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[path[index]] = std::move(leaf);
    leaf = std::move(object);
  }
  return leaf.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

bool ParsePolicyText(const std::string& text, JsonValue& value, std::string& problem) {
  // Checks depth before parsing, so text nested too deeply fails before the recursion can go that
  // deep.
  if (NestingDepth(text) > kMaxPolicyDepth) {
    problem = "nested deeper than " + std::to_string(kMaxPolicyDepth) + " levels";
    return false;
  }
  Parser parser(text);
  value = {};
  if (!parser.Document(value)) {
    problem = parser.problem;
    return false;
  }
  return true;
}

// Starts from an object document ending at byte 2, as the text {} would. A missing or unreadable
// file keeps that document, and an unreadable one also gets a problem.
PolicyFile ReadPolicyFile(const std::filesystem::path& path) {
  PolicyFile file;
  file.document.kind = JsonValue::Kind::kObject;
  file.document.end = 2;
  const FileRead read = ReadSystemFile(path);
  file.exists = read.exists;
  if (!read.problem.empty()) {
    file.problem = read.problem;
    return file;
  }
  if (!read.exists) {
    return file;
  }
  file.text = read.content;
  std::string problem;
  if (!ParsePolicyText(file.text, file.document, problem)) {
    // A problem here means the caller must leave the file as it is. The document may be only
    // partly filled.
    file.problem = path.string() + ": not valid JSON (" + problem + "); left unchanged";
  } else if (file.document.kind != JsonValue::Kind::kObject) {
    file.problem = path.string() + ": not a JSON object; left unchanged";
  }
  return file;
}

const JsonValue* MemberOf(const JsonValue& object, const std::string& key) {
  const std::size_t index = MemberIndex(object, key);
  return index == std::string::npos ? nullptr : &object.items[index];
}

// A missing member gives null with the problem left empty. A member on the way that has the wrong
// kind gives null with a problem. The problem names the path as a > b.
const JsonValue* FindPolicyList(const JsonValue& document, const PolicyPath& path,
                                std::string& problem) {
  const JsonValue* node = &document;
  std::string where;
  for (const std::string& member : path) {
    where += where.empty() ? member : " > " + member;
    if (node->kind != JsonValue::Kind::kObject) {
      problem = "a member on the way to \"" + where + "\" is not an object; left unchanged";
      return nullptr;
    }
    node = MemberOf(*node, member);
    if (node == nullptr) {
      return nullptr;
    }
  }
  if (node->kind != JsonValue::Kind::kArray) {
    problem = "\"" + where + "\" is not a list; left unchanged";
    return nullptr;
  }
  return node;
}

// Counts how many leading members of the path can be reached through objects. For example, {"a":
// {}} with path {a,b} gives 1.
std::size_t PolicyDepth(const JsonValue& document, const PolicyPath& path) {
  std::size_t depth = 0;
  auto& writable = const_cast<JsonValue&>(document);
  while (depth < path.size() && Follow(writable, path, depth + 1) != nullptr) {
    ++depth;
  }
  return depth;
}

std::string WithPolicyEntry(const std::string& text, const JsonValue& document,
                            const PolicyPath& path, const std::string& entry) {
  // Appends the quoted entry without looking for an equal entry already in the list.
  return WithPart(text, document, path, Quoted(entry), "[" + Quoted(entry) + "]");
}

// Removes one equal string item per pass until none is left, then prunes. If the text fails to
// parse, it is returned as it stands and is not pruned. Items that are not strings are never
// compared.
std::string WithoutPolicyEntry(std::string text, const PolicyPath& path, const std::string& entry,
                               std::size_t keepDepth) {
  // One edit at a time, each on a fresh parse of the text it left.
  for (;;) {
    JsonValue document;
    std::string problem;
    if (!ParsePolicyText(text, document, problem)) {
      return text;
    }
    JsonValue* list = Follow(document, path, path.size());
    if (list == nullptr || list->kind != JsonValue::Kind::kArray) {
      break;
    }
    std::size_t found = std::string::npos;
    for (std::size_t index = 0; index < list->items.size() && found == std::string::npos; ++index) {
      const JsonValue& item = list->items[index];
      if (item.kind == JsonValue::Kind::kString && item.string == entry) {
        found = index;
      }
    }
    if (found == std::string::npos) {
      break;
    }
    text = Without(text, *list, found);
  }
  return Pruned(std::move(text), path, keepDepth);
}

// The same walk as FindPolicyList, except that the last member must be an object.
const JsonValue* FindPolicyObject(const JsonValue& document, const PolicyPath& path,
                                  std::string& problem) {
  const JsonValue* node = &document;
  std::string where;
  for (const std::string& member : path) {
    where += where.empty() ? member : " > " + member;
    if (node->kind != JsonValue::Kind::kObject) {
      problem = "a member on the way to \"" + where + "\" is not an object; left unchanged";
      return nullptr;
    }
    node = MemberOf(*node, member);
    if (node == nullptr) {
      return nullptr;
    }
  }
  if (node->kind != JsonValue::Kind::kObject) {
    problem = "\"" + where + "\" is not an object; left unchanged";
    return nullptr;
  }
  return node;
}

std::string WithPolicyMember(const std::string& text, const JsonValue& document,
                             const PolicyPath& path, const std::string& key,
                             const std::string& value) {
  // Appends the member even if one of that name exists. MemberIndex then finds the new member,
  // because it is the last of that name.
  const std::string part = Quoted(key) + ": " + Quoted(value);
  return WithPart(text, document, path, part, "{" + part + "}");
}

// Removes every member of that name, last first, with a fresh parse before each removal, and then
// prunes the path above.
std::string WithoutPolicyMember(std::string text, const PolicyPath& path, const std::string& key,
                                std::size_t keepDepth) {
  for (;;) {
    JsonValue document;
    std::string problem;
    if (!ParsePolicyText(text, document, problem)) {
      return text;
    }
    JsonValue* object = Follow(document, path, path.size());
    if (object == nullptr || object->kind != JsonValue::Kind::kObject) {
      break;
    }
    const std::size_t index = MemberIndex(*object, key);
    if (index == std::string::npos) {
      break;
    }
    text = Without(text, *object, index);
  }
  return Pruned(std::move(text), path, keepDepth);
}

// For path {a} and entry x, the result is {"a": ["x"]} printed with an indent of 2 and a closing
// newline.
std::string NewPolicyText(const PolicyPath& path, const std::string& entry) {
  return Nested(path, nlohmann::ordered_json::array({entry}));
}

std::string NewPolicyMemberText(const PolicyPath& path, const std::string& key,
                                const std::string& value) {
  return Nested(path, nlohmann::ordered_json::object({{key, value}}));
}

}  // namespace platform::linux_trust
