#include "platform/linux/change_journal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/cert_store.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/linux/file_descriptor.h"

namespace platform::nss {
namespace {

constexpr std::string_view kHeader = "corvane-change 1";
// The set-aside names tried, ".set-aside", ".set-aside-2" and so on.
constexpr int kMaxSetAsideNames = 100;

std::string PathIn(const std::string& dir) {
  return dir + "/" + kJournalFileName;
}

std::string HexOf(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// Lower-case hex only, as HexOf writes it.
std::optional<Bytes> BytesOfHex(std::string_view hex) {
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  Bytes bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t index = 0; index < hex.size(); index += 2) {
    const int high = value(hex[index]);
    const int low = value(hex[index + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

// The text up to the next line feed, which is taken off; none when no line feed follows.
std::optional<std::string_view> TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

// The text up to the next space, which is taken off; the rest when no space follows.
std::string_view TakeWord(std::string_view& text) {
  const std::size_t end = text.find(' ');
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return word;
}

bool ValidDisposition(JournalEntry::Kind kind, std::uint32_t disposition) {
  if (kind == JournalEntry::Kind::kRemove) {
    return disposition == 0;
  }
  return disposition == static_cast<std::uint32_t>(AddDisposition::kReplaceExisting) ||
         disposition ==
             static_cast<std::uint32_t>(AddDisposition::kReplaceExistingInheritProperties);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

const JournalRejection kNotCorvanes{"is not a journal as Corvane writes it"};

}  // namespace

std::string FormatJournal(const JournalEntry& entry) {
  return std::string(kHeader) + '\n' + (entry.kind == JournalEntry::Kind::kAdd ? "add" : "remove") +
         ' ' + entry.storeName + ' ' + std::to_string(entry.disposition) + '\n' +
         HexOf(entry.certificate) + '\n';
}

std::variant<JournalEntry, JournalRejection> ParseJournal(std::string_view text) {
  const std::string_view whole = text;
  const std::optional<std::string_view> header = TakeLine(text);
  std::optional<std::string_view> change = header ? TakeLine(text) : std::nullopt;
  const std::optional<std::string_view> hex = change ? TakeLine(text) : std::nullopt;
  if (!hex || header != kHeader || !text.empty()) {
    return kNotCorvanes;
  }
  JournalEntry entry;
  const std::string_view kind = TakeWord(*change);
  entry.storeName = std::string(TakeWord(*change));
  const std::string_view disposition = *change;
  if (kind != "add" && kind != "remove") {
    return kNotCorvanes;
  }
  entry.kind = kind == "add" ? JournalEntry::Kind::kAdd : JournalEntry::Kind::kRemove;
  const char* end = disposition.data() + disposition.size();
  if (disposition.empty() ||
      std::from_chars(disposition.data(), end, entry.disposition).ptr != end ||
      !ValidDisposition(entry.kind, entry.disposition)) {
    return JournalRejection{"names a change Corvane does not make"};
  }
  if (entry.storeName != "Root" && entry.storeName != "CA" && entry.storeName != "MY") {
    return JournalRejection{"names a store Corvane does not have"};
  }
  std::optional<Bytes> certificate = BytesOfHex(*hex);
  if (!certificate || certificate->empty()) {
    return kNotCorvanes;
  }
  entry.certificate = std::move(*certificate);
  // Whatever the reading above let through (a leading zero, a sign), the text must be the one
  // Corvane writes for this entry.
  if (FormatJournal(entry) != whole) {
    return kNotCorvanes;
  }
  return entry;
}

bool WriteJournal(const std::string& dir, const JournalEntry& entry) {
  const std::string text = FormatJournal(entry);
  // Written beside its place and renamed over it, so that a journal is never found half written.
  const std::string path = PathIn(dir);
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Only something that is no file of ours (a folder) survives the unlink above.
    SetLastError(errno == EEXIST || errno == EISDIR ? kErrorJournalInTheWay
                                                    : ErrorFromErrno(errno));
    return false;
  }
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : writeError;
    // A folder at the journal's place makes the rename fail; say what stands in the way.
    const bool inTheWay = written && (error == EISDIR || error == ENOTEMPTY || error == EEXIST);
    SetLastError(inTheWay ? kErrorJournalInTheWay : ErrorFromErrno(error));
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  if (const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool HasJournal(const std::string& dir) {
  struct stat info {};
  return ::lstat(PathIn(dir).c_str(), &info) == 0;
}

std::variant<std::monostate, JournalEntry, JournalRejection> ReadJournal(const std::string& dir) {
  const linux_fd::FileDescriptor file(
      ::open(PathIn(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    if (errno == ENOENT) {
      return std::monostate();
    }
    return JournalRejection{errno == ELOOP ? "is a symbolic link, not a journal"
                                           : "cannot be opened"};
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return JournalRejection{"cannot be read"};
  }
  if (S_ISDIR(info.st_mode)) {
    return JournalRejection{"is a folder, not a journal"};
  }
  if (!S_ISREG(info.st_mode)) {
    return JournalRejection{"is not a regular file"};
  }
  // A journal of another account is never carried out with this account's rights.
  if (info.st_uid != ::geteuid()) {
    return JournalRejection{"belongs to another account"};
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxJournalSize) {
    return JournalRejection{"is larger than any journal Corvane writes"};
  }
  // Read to the end, one byte past the bound at most, however the file changes meanwhile.
  std::string content(kMaxJournalSize + 1, '\0');
  std::size_t used = 0;
  while (used < content.size()) {
    const ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return JournalRejection{"cannot be read"};
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  if (used > kMaxJournalSize) {
    return JournalRejection{"is larger than any journal Corvane writes"};
  }
  content.resize(used);
  std::variant<JournalEntry, JournalRejection> parsed = ParseJournal(content);
  if (auto* rejection = std::get_if<JournalRejection>(&parsed)) {
    return std::move(*rejection);
  }
  return std::get<JournalEntry>(std::move(parsed));
}

std::string SetJournalAside(const std::string& dir) {
  const std::string path = PathIn(dir);
  for (int number = 1; number <= kMaxSetAsideNames; ++number) {
    const std::string name = std::string(kJournalFileName) + ".set-aside" +
                             (number == 1 ? std::string() : "-" + std::to_string(number));
    const std::string target = dir + "/" + name;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return name;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the no-replace rename: a free name is looked for first.
      struct stat info {};
      if (::lstat(target.c_str(), &info) != 0 && errno == ENOENT &&
          ::rename(path.c_str(), target.c_str()) == 0) {
        return name;
      }
      continue;
    }
    if (errno != EEXIST) {
      return {};
    }
  }
  return {};
}

void RemoveJournal(const std::string& dir) {
  ::unlink(PathIn(dir).c_str());
}

}  // namespace platform::nss
