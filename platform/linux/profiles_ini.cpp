#include "platform/linux/profiles_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "platform/linux/file_descriptor.h"

namespace platform::linux_profiles {
namespace {

// The message never quotes the offending line: it may hold anything (terminal control sequences
// included).
const ListProblem kNotAList{"is not a valid profile list"};
const ListProblem kBadLine{
    "is not a valid profile list: a line is neither a [group], a key=value pair nor a comment"};
const ListProblem kOtherEncoding{
    "is not a valid profile list: it declares an encoding other than UTF-8"};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// "[name]", with blanks allowed after the bracket; the name holds no bracket or control character.
std::optional<std::string_view> GroupName(std::string_view line) {
  if (line.empty() || line.front() != '[') {
    return std::nullopt;
  }
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  for (const char c : line.substr(close + 1)) {
    if (c != ' ' && c != '\t') {
      return std::nullopt;
    }
  }
  const std::string_view name = line.substr(1, close - 1);
  if (name.empty() || name.find('[') != std::string_view::npos ||
      std::ranges::any_of(name, IsControl)) {
    return std::nullopt;
  }
  return name;
}

// A key: no control character, and brackets only around a locale at its end ("Name[de]").
bool IsKeyName(std::string_view key) {
  if (key.empty() || std::ranges::any_of(key, IsControl)) {
    return false;
  }
  const std::size_t open = key.find('[');
  if (open == std::string_view::npos) {
    return key.find(']') == std::string_view::npos;
  }
  const std::string_view locale = key.substr(open + 1);
  return open > 0 && locale.size() >= 2 && locale.back() == ']' &&
         locale.find_first_of("[]") == locale.size() - 1;
}

// One group's keys, each with its last value, and the groups in the order they first appear.
struct KeyFile {
  std::vector<std::string> groups;
  std::map<std::string, std::map<std::string, std::string>> values;
};

// Reads the text as the desktop's key files are read: lines end at LF (CR LF too); blank lines
// and lines that start with '#' are skipped; "[group]" starts a group; "key = value" belongs to
// the group above it, the key without the blanks around it and the value exactly as written after
// the blanks that follow '='. Anything else, or a key before the first group, is no key file.
std::optional<ListProblem> ReadKeyFile(std::string_view text, KeyFile& file) {
  std::map<std::string, std::string>* group = nullptr;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    while (!line.empty() && IsBlank(line.front())) {
      line.remove_prefix(1);
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      const std::optional<std::string_view> name = GroupName(line);
      if (!name) {
        return kBadLine;
      }
      const std::string key(*name);
      if (!file.values.contains(key)) {
        file.groups.push_back(key);
      }
      group = &file.values[key];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return kBadLine;
    }
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
      key.remove_suffix(1);
    }
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    if (!IsKeyName(key)) {
      return kBadLine;
    }
    if (group == nullptr) {
      return kNotAList;  // a key outside any group
    }
    if (key == "Encoding" && value != "UTF-8") {
      return kOtherEncoding;
    }
    (*group)[std::string(key)] = std::string(value);
  }
  return std::nullopt;
}

// A key's text exactly as written (no escape sequences interpreted); empty when missing.
std::string RawValue(const std::map<std::string, std::string>& group, const char* key) {
  const auto found = group.find(key);
  return found != group.end() ? found->second : std::string();
}

ListProblem ErrnoProblem(const char* what, int error) {
  return {std::string(what) + " (" + std::strerror(error) + ")"};
}

}  // namespace

std::variant<std::vector<ListedProfile>, ListProblem> ParseProfileList(std::string_view text) {
  // A value never holds a NUL byte: one would shorten a path or lose its profile without a word.
  if (text.find('\0') != std::string_view::npos) {
    return ListProblem{"is not a valid profile list: it holds a NUL byte"};
  }
  KeyFile file;
  if (const std::optional<ListProblem> problem = ReadKeyFile(text, file)) {
    return *problem;
  }
  std::vector<ListedProfile> profiles;
  for (const std::string& name : file.groups) {
    if (!name.starts_with("Profile")) {
      continue;  // [General], [Install...] and [BackgroundTasksProfiles] name no further profile
    }
    const std::map<std::string, std::string>& group = file.values[name];
    ListedProfile profile;
    profile.path = RawValue(group, "Path");
    if (profile.path.empty()) {
      continue;
    }
    const std::string relative = RawValue(group, "IsRelative");
    profile.isRelative = relative.empty() ? profile.path.front() != '/' : relative != "0";
    profile.name = RawValue(group, "Name");
    profiles.push_back(std::move(profile));
  }
  return profiles;
}

std::variant<std::string, NoList, ListProblem> ReadProfileList(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  linux_fd::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return ListProblem{"is a symbolic link to a file that does not exist"};
    }
    if (error == ENOENT || error == ENOTDIR) {
      return NoList{};
    }
    return ErrnoProblem("cannot be opened", error);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return ErrnoProblem("cannot be read", errno);
  }
  if (S_ISDIR(info.st_mode)) {
    return ListProblem{"is a folder, not a profile list"};
  }
  if (!S_ISREG(info.st_mode)) {
    return ListProblem{"is not a regular file (a FIFO, a device or a socket), not a profile list"};
  }
  const ListProblem tooLarge{"is larger than 1 MiB, far more than any profile list"};
  if (static_cast<std::size_t>(info.st_size) > kMaxProfileListBytes) {
    return tooLarge;
  }
  // The size may change while the file is read: read to its end, but never past the bound.
  std::string text;
  constexpr std::size_t kBlock = 64 * 1024;
  for (;;) {
    const std::size_t used = text.size();
    const std::size_t room = std::min(kBlock, kMaxProfileListBytes + 1 - used);
    text.resize(used + room);
    const ssize_t got = ::read(file.get(), text.data() + used, room);
    if (got < 0 && errno == EINTR) {
      text.resize(used);
      continue;
    }
    if (got < 0) {
      return ErrnoProblem("cannot be read", errno);
    }
    text.resize(used + static_cast<std::size_t>(got));
    if (text.size() > kMaxProfileListBytes) {
      return tooLarge;
    }
    if (got == 0) {
      return text;
    }
  }
}

}  // namespace platform::linux_profiles
