// corvanectl: the catalogue of Corvane on the command line, for administrators
// who roll the certificates out to many desktops by script. It shares the
// program's catalogue, stores and texts; it shows no window and asks no
// questions.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/messages.h"
#include "catalogue/cert_groups.h"
#include "catalogue/cert_manager.h"
#include "catalogue/system_wide.h"
#include "crypto/conversions.h"
#include "crypto/cryptoapi.h"
#include "crypto/installed_state.h"
#include "platform/cert_databases.h"
#include "platform/cert_store.h"
#include "platform/command_line.h"
#include "platform/error_codes.h"
#include "platform/file_system.h"
#include "platform/file_time.h"
#include "platform/interrupted_changes.h"
#include "platform/last_error.h"
#include "platform/password_source.h"
#include "platform/system_error_text.h"
#include "platform/terminal_password.h"
#include "tools/corvanectl_system.h"
#include "tools/standard_output.h"
#include "tools/terminal_text.h"

namespace {

// Statuses that Run returns and main hands to FinishStandardOutput. Only command lines rejected in
// Run or RunSystemCommand give 2. An exception that escapes Run leaves main's status at 1.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// On a usage error this is printed to standard error, followed by a hint to try --help. For help
// it is printed to standard output, just before kHelpText.
constexpr std::string_view kUsage =
    "Usage: corvanectl list [--json]\n"
    "       corvanectl databases\n"
    "       corvanectl install [--password-file FILE] ENTRY...\n"
    "       corvanectl uninstall [--password-file FILE] ENTRY...\n"
    "       corvanectl export ENTRY FILE|-\n"
    "       corvanectl --system list [--json] | install ENTRY... | uninstall ENTRY...\n"
    "       corvanectl --help\n";

constexpr std::string_view kHelpText =
    "\n"
    "Lists the certificates Corvane carries and installs them into, or removes them\n"
    "from, your own certificate databases (the shared one and those of your Firefox\n"
    "and Thunderbird profiles), as the Corvane window does.\n"
    "\n"
    "  list          every certificate: entry number, group, subject, validity\n"
    "                (UTC), serial number and whether it is installed (in every\n"
    "                database), not installed, partly installed (then which\n"
    "                databases hold it and which do not) or unknown (a database\n"
    "                could not be read: it is named, and the command exits with 1)\n"
    "  list --json   the same as one JSON document: an array with one object per\n"
    "                certificate, with \"state\" (the word above), \"databases\" and\n"
    "                \"missingFrom\": the name and folder of every database that\n"
    "                holds it and of every one that was read and lacks it, and\n"
    "                \"unreadable\": the names of those that could not be read\n"
    "                (installed is null when unknown; installed, state and the\n"
    "                lists are null for export-only groups)\n"
    "  databases     the certificate databases that make up your stores, one a\n"
    "                line: kind (shared, firefox, thunderbird), name and folder,\n"
    "                separated by tabs (a control character in a name or folder\n"
    "                shows as \\xHH, such as \\x09 for a tab)\n"
    "  install       adds the certificates to their group's store (roots as trusted\n"
    "                roots, intermediate certificates without trust)\n"
    "  uninstall     removes the certificates from their group's store WITHOUT ASKING\n"
    "                for confirmation, unlike the window\n"
    "  export        writes the certificate as PEM text to FILE, replacing an\n"
    "                existing regular file (its permissions and any link to it\n"
    "                stay; a file you may not write is refused); a device or FIFO\n"
    "                is written in place; \"-\" writes to standard output\n"
    "\n"
    "ENTRY is an entry number written exactly as \"list\" shows it: the group number,\n"
    "\"_\" and the position in the group, for example 1028_0 (not 1028_00 or +1028_0).\n"
    "Only groups with a target store can be installed or uninstalled; the\n"
    "certificates of the other groups can only be exported.\n"
    "\n"
    "Install and uninstall work on every database of \"databases\". A database\n"
    "protected by a password needs it before anything changes: it is read from the\n"
    "first line of the --password-file FILE when one is given, else asked for on the\n"
    "terminal (not shown as you type, three tries) when standard input is one;\n"
    "without either the command fails, naming the database, before it changes\n"
    "anything.\n"
    "\n"
    "Install and uninstall are one operation over all ENTRYs: they check every ENTRY,\n"
    "read every database, check that each one to change can be written and get each\n"
    "password once before they change anything; then they change the databases,\n"
    "several at a time, each one whole or not at all, and report the first database\n"
    "(in the order of \"databases\") whose change failed. Nothing is printed on success.\n"
    "Uninstalling a certificate that is not installed succeeds with a note on\n"
    "standard error, so a script may run it twice. Each failure is one line on\n"
    "standard error that starts with \"corvanectl:\" and names the certificate and the\n"
    "reason. A database locked by another program fails after a few seconds.\n"
    "\n"
    "Exit status: 0 success; 1 a certificate could not be installed, removed or\n"
    "written, the certificate database could not be read, an ENTRY names no\n"
    "certificate or one of a group without a store, or the standard output could\n"
    "not be written; 2 wrong usage. \"databases\" exits with 1 when a profile list\n"
    "could not be read (named on standard error) after listing every database it\n"
    "found.\n"
    "\n"
    "--system (root only) works on the trust of every program of every user of the\n"
    "machine instead: the system's CA bundle (roots only), the Firefox and\n"
    "Thunderbird policy files and the Chromium-family managed policy (roots and,\n"
    "as hints for building chains, intermediate certificates), each where it is\n"
    "present. \"--system list\" names these targets and what each holds; install\n"
    "and uninstall print one line per target: its name, changed, unchanged or\n"
    "failed, and its file or folder. A failing target is named on standard error\n"
    "and the others are still changed. Uninstall removes only what Corvane placed.\n"
    "Without --system, \"list\" tells which certificates are trusted system-wide.\n";

// flags is the group's key in catalogue.groups and position is the index within that group's
// entries. Text gives the form that ParseEntry reads back: {1028, 0} becomes "1028_0".
// ParseArguments uses equality to drop repeated entries.
struct EntryNumber {
  std::int32_t flags = 0;
  std::uint32_t position = 0;

  std::string Text() const { return std::to_string(flags) + "_" + std::to_string(position); }
  friend bool operator==(const EntryNumber&, const EntryNumber&) = default;
};

// A decimal number written as "list" writes it: digits without a plus sign, blanks or leading
// zeros (a negative number has its minus sign). The window reads the numbers of its own links
// leniently; a script gets its typing mistakes back instead of a guess.
template <typename Number>
bool ParseCanonical(std::string_view text, Number& value) {
  // Traced cases: "-5" gives digits "5" and is accepted for a signed Number. "-0", "007", "" and
  // "+1" are refused before any conversion. The minus sign is kept in text, so from_chars still
  // sees it.
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0') ||
      (negative && digits == "0") ||
      !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // from_chars must consume the whole text, and it fails on overflow. So "4294967296" is refused
  // for a std::uint32_t position. For an unsigned Number, "-1" is refused because from_chars does
  // not accept a minus sign for unsigned types.
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// Exactly "FLAGS_POSITION" as the list shows it.
std::optional<EntryNumber> ParseEntry(std::string_view text) {
  // The split is at the first underscore. "1_2_3" leaves "2_3" as the position, which fails the
  // digit check. "_0" leaves an empty group number, which is refused too.
  const std::size_t underscore = text.find('_');
  if (underscore == std::string_view::npos) {
    return std::nullopt;
  }
  EntryNumber entry;
  if (!ParseCanonical(text.substr(0, underscore), entry.flags) ||
      !ParseCanonical(text.substr(underscore + 1), entry.position)) {
    return std::nullopt;
  }
  return entry;
}

std::string Narrow(const std::u16string& text) {
  return ToNarrow(text);
}

// Every failure and note goes to standard error on one line with the "corvanectl: " prefix. The
// text passes through tools::TerminalText, as names and subjects printed elsewhere do.
void ReportProblem(const std::string& text) {
  std::cerr << "corvanectl: " << tools::TerminalText(text) << '\n';
}

// The reason of a failure on one line: the system's text of the code and the code itself.
std::string ReasonText(std::uint32_t code) {
  // Carriage returns and line feeds are removed so that the system text cannot break the one-line
  // report. The code is always eight hex digits: code 5 gives "0x00000005". Without system text
  // the result is "error 0x00000005".
  std::string text = Narrow(platform::SystemErrorText(code));
  std::erase(text, '\r');
  std::erase(text, '\n');
  char number[16];
  std::snprintf(number, sizeof number, "0x%08X", code);
  return (text.empty() ? std::string("error ") + number : text + " (error " + number + ")");
}

std::string StoreLocation() {
  return Narrow(platform::CertStoreLocation());
}

// 100 ns intervals since 1601 as "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcIsoText(const FileTime& time) {
  using namespace std::chrono;
  // floor<days> rounds toward negative infinity, so times before 1970 still split into a date and
  // a non-negative time of day. Unix second -1 gives 1969-12-31 and 23:59:59. Unix second 86399
  // gives 1970-01-01T23:59:59Z.
  const sys_seconds instant{seconds{platform::UnixSecondsOfFileTime(time.Value())}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss clock{instant - day};
  char text[32];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  // snprintf returns a negative length only when it fails. In that case the text is empty rather
  // than holding buffer contents.
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// A group without a presentation gets an empty caption. The text header and the JSON
// "groupCaption" then show nothing.
std::string CaptionOf(std::int32_t flags) {
  const auto presentation = PresentationForGroup(flags);
  return presentation ? Narrow(LoadResourceString(presentation->captionId)) : std::string();
}

// A group can be installed or uninstalled only when StoreNameForGroup gives a name; every other
// group is export-only. StateWord, the list commands and InstallOrUninstall all decide by this.
bool HasStore(std::int32_t flags) {
  return !StoreNameForGroup(flags).empty();
}

// What the stores did with the journals of changes that an earlier run left unfinished, when they
// did not simply finish them: each is a note on standard error.
void ReportJournalNotes(const std::vector<platform::JournalNote>& notes) {
  // The list commands pass in the notes gathered while the catalogue loaded. InstallOrUninstall
  // passes in those taken after its operation. Each note becomes one line; an outcome not named in
  // the switch prints nothing.
  for (const platform::JournalNote& note : notes) {
    switch (note.outcome) {
      case platform::JournalOutcome::kSetAside:
        ReportProblem("note: " + note.folder + "/corvane-change.journal " + note.reason +
                      ": nothing of it was carried out" +
                      (note.setAsideAs.empty() ? "; it could not be moved aside"
                                               : "; it was renamed " + note.setAsideAs));
        break;
      case platform::JournalOutcome::kWaitsForPassword:
        ReportProblem("note: the certificate database in " + note.folder +
                      ": an unfinished change waits for the password; the next install or "
                      "uninstall given the password finishes it");
        break;
      case platform::JournalOutcome::kLeftToOwner:
        ReportProblem("note: the certificate database in " + note.folder +
                      " belongs to another account: its unfinished change is left to its owner");
        break;
    }
  }
}

// A list built while a database of the set could not be read says so: the rows it concerns read
// "unknown", never "not installed", and the command fails naming the database.
int ReportUnreadableStore(const TCertManager& catalogue) {
  // A storeError of 0 means every database was read. The list has already been printed in full
  // when this runs, so a failure only adds the named database to standard error and sets the
  // status to 1.
  if (catalogue.storeError == 0) {
    return kExitSuccess;
  }
  ReportProblem("cannot read the certificate database " + Narrow(catalogue.storeErrorDatabase) +
                ": " + ReasonText(catalogue.storeError));
  return kExitFailure;
}

// The state of an entry as a word for scripts; "-" for groups without a store.
std::string StateWord(std::int32_t flags, const CertEntry& entry) {
  // Export-only groups answer "-" before their state is looked at. The final return covers any
  // state value outside the four cases.
  if (!HasStore(flags)) {
    return "-";
  }
  switch (entry.state) {
    case InstalledState::kInstalled:
      return "installed";
    case InstalledState::kNotInstalled:
      return "not installed";
    case InstalledState::kPartial:
      return "partly installed";
    case InstalledState::kUnreadable:
      return "unknown";
  }
  return "-";
}

// Joins the display names with ", ", so two databases named a and b give "a, b". An empty vector
// gives an empty string, which ListText never prints.
std::string NameList(const std::vector<platform::CertDatabase>& databases) {
  std::string list;
  for (const platform::CertDatabase& database : databases) {
    list += (list.empty() ? "" : ", ") + tools::TerminalText(database.displayName);
  }
  return list;
}

// The same joining as the overload above, applied to plain names such as the unreadable databases
// of an entry.
std::string NameList(const std::vector<std::u16string>& names) {
  std::string list;
  for (const std::u16string& name : names) {
    list += (list.empty() ? "" : ", ") + tools::TerminalText(name);
  }
  return list;
}

// For each group this prints one header line, then four lines per entry. For a partly installed or
// unknown entry it adds up to three lines naming the databases. The status comes from
// ReportUnreadableStore only after everything has been printed.
int ListText(const TCertManager& catalogue) {
  ReportJournalNotes(catalogue.journalNotes);
  for (const auto& [flags, entries] : catalogue.groups) {
    const std::string store = Narrow(StoreNameForGroup(flags));
    std::cout << CaptionOf(flags) << " (group " << flags << ", "
              << (store.empty() ? std::string("export only") : "store " + store) << ")\n";
    // Positions count from 0 within each group, exactly as ParseEntry reads them. An entry number
    // copied from this list can therefore be given to install, uninstall or export.
    for (std::uint32_t position = 0; position < entries.size(); ++position) {
      const CertEntry& entry = entries[position];
      std::cout << "  " << EntryNumber{flags, position}.Text() << "  " << StateWord(flags, entry)
                << (entry.systemWide ? ", trusted system-wide" : "") << "\n"
                << "      subject: " << tools::TerminalText(entry.record.subjectDN) << "\n"
                << "      valid:   " << UtcIsoText(entry.record.notBefore) << " - "
                << UtcIsoText(entry.record.notAfter) << "\n"
                << "      serial:  " << tools::TerminalText(entry.record.serialNumber) << "\n";
      // Where the answer is not all or nothing, which databases it concerns.
      if (entry.state == InstalledState::kPartial || entry.state == InstalledState::kUnreadable) {
        if (!entry.heldBy.empty()) {
          std::cout << "      in:      " << NameList(entry.heldBy) << "\n";
        }
        if (!entry.missingFrom.empty()) {
          std::cout << "      not in:  " << NameList(entry.missingFrom) << "\n";
        }
        if (!entry.unreadable.empty()) {
          std::cout << "      unread:  " << NameList(entry.unreadable) << "\n";
        }
      }
    }
  }
  return ReportUnreadableStore(catalogue);
}

// Builds an array of {name, folder} objects, kept in the order of the vector. An empty vector
// gives [] and never null, so null in the output means an export-only group.
nlohmann::ordered_json DatabaseList(const std::vector<platform::CertDatabase>& databases) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const platform::CertDatabase& database : databases) {
    list.push_back({{"name", Narrow(database.displayName)}, {"folder", Narrow(database.folder)}});
  }
  return list;
}

// Builds one array holding every entry of every group, and prints it only after all are built.
// ordered_json keeps the keys in the order they are inserted, so every object lists its fields in
// the same order.
int ListJson(const TCertManager& catalogue) {
  ReportJournalNotes(catalogue.journalNotes);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [flags, entries] : catalogue.groups) {
    const std::string store = Narrow(StoreNameForGroup(flags));
    for (std::uint32_t position = 0; position < entries.size(); ++position) {
      const CertEntry& entry = entries[position];
      const TCertDetails& record = entry.record;
      // All five fields stay null for an export-only group. They are filled only when the group
      // has a store.
      nlohmann::ordered_json installed = nullptr;
      nlohmann::ordered_json state = nullptr;
      nlohmann::ordered_json databases = nullptr;
      nlohmann::ordered_json missingFrom = nullptr;
      nlohmann::ordered_json unreadable = nullptr;
      if (!store.empty()) {
        // Unknown while a database could not be read.
        if (entry.state != InstalledState::kUnreadable) {
          installed = entry.installed != 0;
        }
        state = StateWord(flags, entry);
        databases = DatabaseList(entry.heldBy);
        missingFrom = DatabaseList(entry.missingFrom);
        // For a group with a store, "unreadable" is always an array, and an empty one when every
        // database was read.
        unreadable = nlohmann::ordered_json::array();
        for (const std::u16string& name : entry.unreadable) {
          unreadable.push_back(Narrow(name));
        }
      }
      list.push_back({
          {"entry", EntryNumber{flags, position}.Text()},
          {"group", flags},
          {"position", position},
          {"groupCaption", CaptionOf(flags)},
          {"store",
           store.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(store)},
          {"subject", Narrow(record.subjectDN)},
          {"subjectName", Narrow(record.subjectName)},
          {"issuer", Narrow(record.issuerDN)},
          {"serialNumber", Narrow(record.serialNumber)},
          {"thumbprint", Narrow(record.thumbprint)},
          {"notBefore", UtcIsoText(record.notBefore)},
          {"notAfter", UtcIsoText(record.notAfter)},
          {"installed", installed},
          {"state", state},
          {"databases", databases},
          {"missingFrom", missingFrom},
          {"unreadable", unreadable},
          {"systemWide", store.empty() ? nlohmann::ordered_json(nullptr)
                                       : nlohmann::ordered_json(entry.systemWide)},
      });
    }
  }
  // The dump uses an indent of two spaces and does not escape non-ASCII characters. The replace
  // handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
  std::cout << tools::JsonForTerminal(
                   list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
            << '\n';
  return ReportUnreadableStore(catalogue);
}

// Works without loading the catalogue. Every database found is printed first, then each problem,
// so the status is 1 only after the full list is out. For each database one line holds the kind
// word, display name and folder, separated by tabs.
int ListDatabases() {
  const platform::CertDatabaseSet set = platform::FindUserCertDatabases();
  for (const platform::CertDatabase& database : set.databases) {
    std::cout << platform::CertDatabaseKindWord(database.kind) << '\t'
              << tools::TerminalText(database.displayName) << '\t'
              << tools::TerminalText(database.folder) << '\n';
  }
  for (const platform::CertDatabaseProblem& problem : set.problems) {
    ReportProblem(Narrow(problem.file) + ": " + Narrow(problem.message));
  }
  return set.problems.empty() ? kExitSuccess : kExitFailure;
}

enum class Action { kHelp, kList, kDatabases, kInstall, kUninstall, kExport };

// A command line read completely before anything is loaded or changed.
struct Request {
  // kHelp is the default, so the help commands return a Request unchanged. Any arguments after a
  // help command are not checked.
  Action action = Action::kHelp;
  bool json = false;
  // Repeated entries are dropped and the first occurrence keeps its place. "1_0 2_0 1_0" gives
  // [1_0, 2_0].
  std::vector<EntryNumber> entries;  // in order, each once
  // Used only by export. The exact text "-" means standard output.
  std::u16string file;
  std::u16string passwordFile;  // install and uninstall: where a database's password is
};

// Run and RunSystemCommand print this text, then the usage and a hint, and exit with 2.
struct UsageProblem {
  std::string text;
};

// The first argument chooses the command. list and databases check their remaining arguments
// themselves. install, uninstall and export share the entry loop below. Nothing is loaded before
// the whole line has been accepted.
std::variant<Request, UsageProblem> ParseArguments(std::span<const std::string> args) {
  if (args.empty()) {
    return UsageProblem{"a command is needed"};
  }
  const std::string_view command = args[0];
  const auto rest = args.subspan(1);
  Request request;
  if (command == "--help" || command == "-h" || command == "help") {
    return request;
  }
  if (command == "list") {
    request.action = Action::kList;
    for (const std::string_view option : rest) {
      if (option != "--json") {
        return UsageProblem{"list takes only --json, not '" + std::string(option) + "'"};
      }
      request.json = true;
    }
    return request;
  }
  if (command == "databases") {
    request.action = Action::kDatabases;
    if (!rest.empty()) {
      return UsageProblem{"databases takes no arguments"};
    }
    return request;
  }
  if (command == "install" || command == "uninstall") {
    request.action = command == "install" ? Action::kInstall : Action::kUninstall;
    if (rest.empty()) {
      return UsageProblem{std::string(command) + " needs at least one ENTRY"};
    }
  } else if (command == "export") {
    request.action = Action::kExport;
    if (rest.size() != 2) {
      return UsageProblem{"export needs an ENTRY and a FILE"};
    }
    // rest[1] is the FILE. An empty result from ToWide, including one from an empty argument, is
    // refused here.
    request.file = ToWide(std::string(rest[1]));
    if (request.file.empty()) {
      return UsageProblem{"FILE must be a file name in UTF-8"};
    }
  } else {
    return UsageProblem{"unknown command '" + std::string(command) + "'"};
  }
  // For export only index 0, the ENTRY, is parsed. For install and uninstall, --password-file may
  // stand anywhere among the entries, as in "install 1_0 --password-file p 2_0". For export,
  // "--password-file" is parsed as an entry and refused.
  for (std::size_t index = 0; index < rest.size(); ++index) {
    const std::string_view arg = rest[index];
    if (request.action == Action::kExport && index > 0) {
      break;
    }
    if (request.action != Action::kExport && arg == "--password-file") {
      // Fails when no FILE follows the option, or when the option was already given once.
      if (index + 1 == rest.size() || !request.passwordFile.empty()) {
        return UsageProblem{"--password-file needs one FILE"};
      }
      // ++index consumes the FILE, so the entry check never sees it.
      request.passwordFile = ToWide(std::string(rest[++index]));
      if (request.passwordFile.empty()) {
        return UsageProblem{"FILE must be a file name in UTF-8"};
      }
      continue;
    }
    const auto number = ParseEntry(arg);
    if (!number) {
      return UsageProblem{"not an entry number: '" + std::string(arg) + "'"};
    }
    if (std::find(request.entries.begin(), request.entries.end(), *number) ==
        request.entries.end()) {
      request.entries.push_back(*number);
    }
  }
  // Reached, for example, by "install --password-file p", which names a file but no entry.
  if (request.entries.empty()) {
    return UsageProblem{std::string(command) + " needs at least one ENTRY"};
  }
  return request;
}

// Reports the missing entry but returns null; the caller chooses the status. InstallOrUninstall
// reports every missing entry before failing, instead of stopping at the first.
const CertEntry* FindOrReport(const TCertManager& catalogue, const EntryNumber& number) {
  const CertEntry* entry = catalogue.FindEntry(number.flags, number.position);
  if (entry == nullptr) {
    ReportProblem("no certificate has the entry number " + number.Text());
  }
  return entry;
}

// A database's password on the command line: from the file when one is named (one try: the
// file does not change between tries), else typed at the terminal when standard input is one.
class CommandLinePasswords final : public platform::PasswordSource {
 public:
  // An empty file means the terminal mode, which is the case when no --password-file was given.
  explicit CommandLinePasswords(std::u16string file) : file_(std::move(file)) {}

  // attempt counts from 1 for each database. Every refusal returns nullopt and leaves a reason in
  // the last error. That reason is kErrorDatabasePasswordNeeded without a terminal,
  // kErrorCancelled when terminal input ends, or the file's read error.
  std::optional<platform::SecretText> AskPassword(const platform::CertDatabase& database,
                                                  int attempt) override {
    const std::string name = Narrow(database.displayName);
    if (!file_.empty()) {
      if (attempt > 1) {
        ReportProblem("the password in " + Narrow(file_) + " does not open the database \"" + name +
                      "\"");
        return std::nullopt;
      }
      // The file is read once per command: a pipe such as /dev/stdin gives its text only once,
      // and every database of the operation gets the same password.
      if (!filePassword_ && !fileRead_) {
        fileRead_ = true;
        filePassword_ = platform::ReadPasswordFile(file_);
        if (!filePassword_) {
          fileError_ = platform::GetLastError();
          ReportProblem("cannot read the password file " + Narrow(file_) + ": " +
                        ReasonText(fileError_));
        }
      }
      if (!filePassword_) {
        platform::SetLastError(fileError_);
        return std::nullopt;
      }
      // Built from the stored text on each call, so filePassword_ remains for the next database.
      return platform::SecretText(std::string_view(filePassword_->c_str(), filePassword_->size()));
    }
    if (!platform::StandardInputIsTerminal()) {
      platform::SetLastError(platform::kErrorDatabasePasswordNeeded);
      ReportProblem("the certificate database \"" + name + "\" (" + Narrow(database.folder) +
                    ") is protected by a password: give it with --password-file FILE");
      return std::nullopt;
    }
    if (attempt > 1) {
      std::cerr << "The password was not correct.\n";
    }
    // Cleared first so that a failed read with no error of its own can be recognised as the end of
    // input.
    platform::SetLastError(0);
    std::optional<platform::SecretText> typed = platform::ReadPasswordFromTerminal(
        "Password of the certificate database \"" + name + "\": ");
    if (!typed && platform::GetLastError() == 0) {
      platform::SetLastError(platform::kErrorCancelled);  // the input ended
    }
    return typed;
  }

 private:
  std::u16string file_;
  // Set on the first attempt to read the file, whether or not the read succeeds.
  bool fileRead_ = false;
  // Empty while the file is unread or could not be read.
  std::optional<platform::SecretText> filePassword_;
  std::uint32_t fileError_ = 0;
};

// Works in three phases. First it checks every entry; then it builds one StoreChangeItem per entry
// in the same order; then it runs a single InstallAll or UninstallAll call with this command's
// password source in place. Failures are reported afterwards using the index shared by items and
// request.entries.
int InstallOrUninstall(const TCertManager& catalogue, const Request& request) {
  const bool install = request.action == Action::kInstall;
  // Check every entry before the first store changes.
  bool allValid = true;
  // Every bad entry is reported, not only the first. Nothing reaches the stores unless all the
  // entries are valid.
  for (const EntryNumber& number : request.entries) {
    const CertEntry* entry = FindOrReport(catalogue, number);
    if (entry == nullptr) {
      allValid = false;
    } else if (!HasStore(number.flags)) {
      ReportProblem(number.Text() + " (" + Narrow(entry->record.subjectDN) +
                    ") belongs to a group without a target store; it can only be exported");
      allValid = false;
    }
  }
  if (!allValid) {
    return kExitFailure;
  }

  // One operation for all entries: the set is found once and each database asked for its
  // password at most once, before anything changes.
  std::vector<StoreChangeItem> items;
  // FindEntry cannot return null here, because the loop above refused any missing entry. Index i
  // of items matches index i of request.entries, which the certificate lambda relies on.
  for (const EntryNumber& number : request.entries) {
    items.push_back({&catalogue.FindEntry(number.flags, number.position)->record,
                     StoreNameForGroup(number.flags)});
  }
  CommandLinePasswords passwords(request.passwordFile);
  // The source points to the local passwords object. It is set only for the one call and cleared
  // right after, so the source never outlives that object.
  platform::SetPasswordSource(&passwords);
  TCryptoapi cryptoapi;
  const bool done = install ? cryptoapi.InstallAll(items) : cryptoapi.UninstallAll(items);
  platform::SetPasswordSource(nullptr);
  ReportJournalNotes(platform::TakeJournalNotes());

  // Names one entry with its subject, such as "1028_0 (CN=...)".
  const auto certificate = [&](std::size_t index) {
    return request.entries[index].Text() + " (" + Narrow(items[index].record->subjectDN) + ")";
  };
  if (!done) {
    // The entry whose change failed; before any change, every entry of the command.
    std::string subject;
    // A non-negative lastItem names the entry whose change failed. A negative one means that no
    // particular entry is to blame: a single entry is still named, otherwise all the numbers are
    // listed, so -1 with 1_0 and 2_0 gives "1_0, 2_0".
    if (cryptoapi.lastItem >= 0 || items.size() == 1) {
      subject =
          certificate(static_cast<std::size_t>(std::max<std::ptrdiff_t>(cryptoapi.lastItem, 0)));
    } else {
      for (const EntryNumber& number : request.entries) {
        subject += (subject.empty() ? "" : ", ") + number.Text();
      }
    }
    // Without a database named by the failure, the general store location is reported instead.
    const std::string database =
        cryptoapi.lastDatabase.empty() ? StoreLocation() : Narrow(cryptoapi.lastDatabase);
    ReportProblem(std::string(install ? "cannot install " : "cannot uninstall ") + subject +
                  (install ? " into " : " from ") + "the certificate database " + database + ": " +
                  ReasonText(cryptoapi.lastError));
    return kExitFailure;
  }
  // Removing what is not there leaves the store as the script wants it.
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (!install && items[index].unchanged) {
      ReportProblem("note: " + certificate(index) + " is not installed; nothing to uninstall");
    }
  }
  return kExitSuccess;
}

// There is no store check, so entries of every group can be exported. The PEM text is narrowed and
// written as bytes. Only the exact argument "-" means standard output, so a file named - must be
// written as ./-.
int Export(const TCertManager& catalogue, const Request& request) {
  const CertEntry* entry = FindOrReport(catalogue, request.entries.front());
  if (entry == nullptr) {
    return kExitFailure;
  }
  const std::string pem = Narrow(entry->record.pemText);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size());
  if (request.file == u"-") {
    if (!platform::WriteStandardOutput(bytes)) {
      ReportProblem("cannot write " + request.entries.front().Text() +
                    " to standard output: " + ReasonText(platform::GetLastError()));
      return kExitFailure;
    }
    return kExitSuccess;
  }
  if (!platform::SaveToFile(request.file, bytes)) {
    ReportProblem("cannot export " + request.entries.front().Text() + " to " +
                  Narrow(request.file) + ": " + ReasonText(platform::GetLastError()));
    return kExitFailure;
  }
  return kExitSuccess;
}

// --system list, install and uninstall, read with the same rules as without it.
int RunSystemCommand(std::span<const std::string> args) {
  // Uses the same parsing as without --system, then allows only list, install and uninstall,
  // without --password-file. "--system --help" and "--system export ..." therefore get the usage
  // error and exit 2.
  const auto parsed = ParseArguments(args);
  const Request* request = std::get_if<Request>(&parsed);
  const bool allowed = request != nullptr && request->passwordFile.empty() &&
                       (request->action == Action::kList || request->action == Action::kInstall ||
                        request->action == Action::kUninstall);
  if (!allowed) {
    ReportProblem(request != nullptr ? "--system takes list, install or uninstall"
                                     : std::get<UsageProblem>(parsed).text);
    std::cerr << kUsage << "Try 'corvanectl --help' for more information.\n";
    return kExitUsage;
  }
  // The entries keep their order and have no duplicates; for list they are empty. RunSystem does
  // all the rest.
  std::vector<corvanectl::SystemEntry> entries;
  for (const EntryNumber& number : request->entries) {
    entries.push_back({number.flags, number.position});
  }
  const auto action = request->action == Action::kList      ? corvanectl::SystemAction::kList
                      : request->action == Action::kInstall ? corvanectl::SystemAction::kInstall
                                                            : corvanectl::SystemAction::kUninstall;
  return corvanectl::RunSystem(action, request->json, entries);
}

int Run(std::span<const std::string> args) {
  // --system is recognised only as the first argument. "list --system" fails as an unknown option
  // of list.
  if (!args.empty() && args[0] == "--system") {
    return RunSystemCommand(args.subspan(1));
  }
  const auto parsed = ParseArguments(args);
  if (const auto* problem = std::get_if<UsageProblem>(&parsed)) {
    ReportProblem(problem->text);
    std::cerr << kUsage << "Try 'corvanectl --help' for more information.\n";
    return kExitUsage;
  }
  const Request& request = std::get<Request>(parsed);
  if (request.action == Action::kHelp) {
    std::cout << kUsage << kHelpText;
    return kExitSuccess;
  }

  // databases is answered before any catalogue is loaded.
  if (request.action == Action::kDatabases) {
    return ListDatabases();
  }

  // Only the list shows installed states; the other commands must not wait for a store that
  // they will find unusable on their own anyway.
  TCertManager catalogue;
  catalogue.LoadCatalogue(request.action == Action::kList ? StoreLookups::kLookUp
                                                          : StoreLookups::kSkip);
  switch (request.action) {
    case Action::kList:
      // A system-wide target that cannot be read leaves its marks unset; the list still lists.
      for (const std::u16string& problem : SystemWideProblems(catalogue.groups)) {
        ReportProblem("note: cannot read the system-wide " + Narrow(problem));
      }
      return request.json ? ListJson(catalogue) : ListText(catalogue);
    case Action::kExport:
      return Export(catalogue, request);
    default:
      // Reached only by install and uninstall; help and databases have already returned.
      return InstallOrUninstall(catalogue, request);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Starts as a failure, so an exception from Run ends with status 1 after its text is printed.
  // The result of FinishStandardOutput becomes the exit status.
  int status = kExitFailure;
  try {
    status = Run(platform::CommandLineArguments(argc, argv));
  } catch (const std::exception& error) {
    ReportProblem(error.what());
  }
  return tools::FinishStandardOutput("corvanectl", status);
}
