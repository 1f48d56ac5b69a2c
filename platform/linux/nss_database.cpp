// Opening the user's NSS database: where it lives, opening it once per process (read-only until
// something must be written), creating it on the first add, and closing it at exit.
#include <nss.h>
#include <prerror.h>
#include <secerr.h>
#include <secmod.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/linux/home_folder.h"
#include "platform/linux/nss_database.h"
#include "platform/linux/utf8_text.h"
#include "platform/user_cert_database.h"

namespace platform {
namespace {

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Makes the folder and any missing parents, each with mode 0700. 0 or the errno code.
std::uint32_t MakeFolders(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno);
    }
    if (slash == std::string::npos) {
      break;
    }
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    return ErrorFromErrno(errno);
  }
  return S_ISDIR(info.st_mode) ? 0 : ErrorFromErrno(ENOTDIR);
}

// Whether the effective user may change the database's files and make files in its folder.
bool CanBeWritten(const std::string& dir) {
  const auto writable = [](const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  };
  return writable(dir) && writable(dir + "/cert9.db") && writable(dir + "/key4.db");
}

// The one open database of the process. NSS keeps it open; no NSS object is held here between
// operations, so it can be closed and opened again at any time.
struct OpenDatabase {
  NSSInitContext* context = nullptr;
  std::string dir;
  bool writable = false;
};

std::mutex g_mutex;
OpenDatabase g_database;

void CloseLocked() {
  if (g_database.context != nullptr) {
    NSS_ShutdownContext(g_database.context);
  }
  g_database = OpenDatabase();
}

void CloseAtExit() {
  CloseUserCertDatabase();
}

constexpr const char* kSqliteFiles[] = {"/cert9.db", "/key4.db"};

std::uint32_t CheckDatabaseIntegrity(const std::string& dir) {
  for (const char* file : kSqliteFiles) {
    if (const std::uint32_t code = nss::CheckSqliteFileIntegrity(dir + file); code != 0) {
      return code;
    }
  }
  return 0;
}

// The files found sound before a change are remembered by what the file system says of their
// present contents: device, inode, size, modification and status-change times. Every write to a
// file moves its status-change time, which no program can set back, so a file whose stamp is
// unchanged still holds the bytes that were checked (or that SQLite itself wrote after the check)
// and needs no second full read. A file changed by anything else since is checked again.
std::string StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return {};
  }
  std::ostringstream stamp;
  stamp << info.st_dev << ':' << info.st_ino << ':' << info.st_size << ':' << info.st_mtim.tv_sec
        << '.' << info.st_mtim.tv_nsec << ':' << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec;
  return stamp.str();
}

// Where the stamps are kept: Corvane's folder of the user's cache, a record that may be lost at
// any time (its loss costs one check more). Empty when there is no home.
std::string SoundFilesRecord() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (linux_home::IsAbsolute(cache)) {
    return std::string(cache) + "/corvane/sound-databases";
  }
  const std::string home = linux_home::HomeFolder();
  return home.empty() ? std::string() : home + "/.cache/corvane/sound-databases";
}

// The record's lines: "STAMP<tab>PATH".
std::map<std::string, std::string> ReadSoundFiles(const std::string& record) {
  std::map<std::string, std::string> stamps;
  std::ifstream file(record);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      stamps[line.substr(tab + 1)] = line.substr(0, tab);
    }
  }
  return stamps;
}

// At most this many files are remembered; past it the record starts afresh.
constexpr std::size_t kMaxRememberedFiles = 512;

bool KnownSound(const std::string& dir) {
  const std::string record = SoundFilesRecord();
  if (record.empty()) {
    return false;
  }
  const std::map<std::string, std::string> stamps = ReadSoundFiles(record);
  for (const char* file : kSqliteFiles) {
    const auto found = stamps.find(dir + file);
    if (found == stamps.end() || found->second.empty() || found->second != StampOf(dir + file)) {
      return false;
    }
  }
  return true;
}

// Remembers both files of the database as they are now; a failure only costs a check later.
void RememberSound(const std::string& dir) {
  const std::string record = SoundFilesRecord();
  if (record.empty() || dir.find_first_of("\t\n") != std::string::npos) {
    return;
  }
  std::map<std::string, std::string> stamps = ReadSoundFiles(record);
  if (stamps.size() > kMaxRememberedFiles) {
    stamps.clear();
  }
  for (const char* file : kSqliteFiles) {
    stamps[dir + file] = StampOf(dir + file);
  }
  const std::string folder = record.substr(0, record.rfind('/'));
  if (MakeFolders(folder) != 0) {
    return;
  }
  // Written beside the record and renamed over it, so that a reader sees the old or the new one.
  const std::string temporary = record + "." + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    for (const auto& [path, stamp] : stamps) {
      if (!stamp.empty()) {
        file << stamp << '\t' << path << '\n';
      }
    }
    if (!file.flush()) {
      std::remove(temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), record.c_str()) != 0) {
    std::remove(temporary.c_str());
  }
}

// The full check of a database about to be changed, unless its files are as they were when last
// found sound.
std::uint32_t CheckBeforeChange(const std::string& dir) {
  if (KnownSound(dir)) {
    return 0;
  }
  const std::uint32_t code = CheckDatabaseIntegrity(dir);
  if (code == 0) {
    RememberSound(dir);
  }
  return code;
}

bool OpenLocked(const std::string& dir, bool writable) {
  static std::once_flag closeAtExit;
  std::call_once(closeAtExit, [] { std::atexit(CloseAtExit); });

  // Always an absolute sql: path, and no module of built-in roots: the stores hold exactly what
  // the user's database holds.
  const std::string configDir = "sql:" + dir;
  const PRUint32 flags = NSS_INIT_NOROOTINIT | (writable ? 0 : NSS_INIT_READONLY);
  PORT_SetError(0);
  NSSInitContext* context = NSS_InitContext(configDir.c_str(), "", "", SECMOD_DB, nullptr, flags);
  if (context == nullptr) {
    // A database NSS cannot open is most often a damaged one; say so when SQLite agrees.
    const std::uint32_t nssError = nss::NssErrorCode();
    const std::uint32_t damage = CheckDatabaseIntegrity(dir);
    SetLastError(damage == kErrorFileCorrupt ? damage : nssError);
    return false;
  }
  g_database = OpenDatabase{context, dir, writable};
  return true;
}

// The passwords of the running operation (see SetChangePasswords), guarded by g_mutex.
const std::map<std::string, SecretText>* g_changePasswords = nullptr;

// Changing a database protected by a password needs the user logged in to it: with the password
// the operation got for it, else the change is refused before anything is changed. This is the one
// place where a password is given to NSS for a change.
bool LogInForChange(PK11SlotInfo* slot) {
  if (!PK11_NeedLogin(slot) || PK11_IsLoggedIn(slot, nullptr)) {
    return true;
  }
  if (g_changePasswords != nullptr) {
    if (const auto found = g_changePasswords->find(g_database.dir);
        found != g_changePasswords->end()) {
      PORT_SetError(0);
      if (PK11_CheckUserPassword(slot, found->second.c_str()) == SECSuccess) {
        return true;
      }
      SetLastError(nss::NssErrorCode());
      return false;
    }
  }
  SetLastError(kErrorDatabasePasswordNeeded);
  return false;
}

}  // namespace

std::string UserCertDatabaseDir() {
  const std::string home = linux_home::HomeFolder();
  if (!home.empty()) {
    std::string legacyDir = home + "/.pki/nssdb";
    if (PathExists(legacyDir)) {
      return legacyDir;
    }
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (linux_home::IsAbsolute(dataHome)) {
    return std::string(dataHome) + "/pki/nssdb";
  }
  if (home.empty()) {
    return {};
  }
  return home + "/.local/share/pki/nssdb";
}

void CloseUserCertDatabase() {
  std::lock_guard lock(g_mutex);
  CloseLocked();
}

namespace nss {

void SetChangePasswords(const std::map<std::string, SecretText>* passwords) {
  std::lock_guard lock(g_mutex);
  g_changePasswords = passwords;
}

std::string FolderOf(const CertDatabase& database) {
  return database.nativeFolder;
}

std::uint32_t NssErrorCode() {
  const PRErrorCode code = PORT_GetError();
  return ErrorFromNss(code != 0 ? code : SEC_ERROR_LIBRARY_FAILURE);
}

std::optional<SlotPtr> AcquireSlot(const std::string& dir, Access access) {
  std::lock_guard lock(g_mutex);
  if (dir.empty()) {
    if (access == Access::kCreate) {
      SetLastError(ErrorFromErrno(ENOENT));
      return std::nullopt;
    }
    return SlotPtr();
  }
  if (g_database.context != nullptr && g_database.dir != dir) {
    CloseLocked();
  }

  const bool exists = PathExists(dir + "/cert9.db");
  if (!exists && access != Access::kCreate) {
    return SlotPtr();
  }
  // The files are looked at before NSS opens them; a read of a database NSS holds open already
  // goes straight to NSS (a read that fails there looks at the files again: LostARace).
  const bool openForReading = access == Access::kRead && g_database.context != nullptr;
  if (exists && !openForReading) {
    if (const std::uint32_t code = PrepareDatabaseFiles(dir, access); code != 0) {
      SetLastError(code);
      return std::nullopt;
    }
  }
  if (access != Access::kRead) {
    // A database with damaged pages opens and reads, but NSS may loop forever writing to it:
    // nothing is written unless the files are sound.
    if (const std::uint32_t code = CheckBeforeChange(dir); code != 0) {
      SetLastError(code);
      return std::nullopt;
    }
    if (g_database.context != nullptr && !g_database.writable) {
      CloseLocked();
    }
    if (g_database.context == nullptr) {
      if (!exists) {
        if (const std::uint32_t code = MakeFolders(dir); code != 0) {
          SetLastError(code);
          return std::nullopt;
        }
      }
      if (!OpenLocked(dir, true)) {
        return std::nullopt;
      }
    }
  } else if (g_database.context == nullptr) {
    // Opened for writing when it could be changed, so that a change that follows the read goes
    // on in the same opening instead of closing the database and opening it again.
    if (!OpenLocked(dir, CanBeWritten(dir))) {
      return std::nullopt;
    }
  }

  PORT_SetError(0);
  SlotPtr slot(PK11_GetInternalKeySlot());
  if (!slot) {
    SetLastError(NssErrorCode());
    return std::nullopt;
  }
  if (g_database.writable && access != Access::kRead) {
    // A new database gets an empty password, as the desktop's other programs expect.
    if (PK11_NeedUserInit(slot.get())) {
      PORT_SetError(0);
      if (PK11_InitPin(slot.get(), nullptr, "") != SECSuccess) {
        SetLastError(NssErrorCode());
        return std::nullopt;
      }
    }
    if (!LogInForChange(slot.get())) {
      return std::nullopt;
    }
  }
  return slot;
}

std::optional<DatabaseChange> DatabaseChange::Begin(const std::string& dir, Access access) {
  // The lock file lives in the folder, which a first change makes.
  if (access == Access::kCreate && !dir.empty() && !PathExists(dir)) {
    if (const std::uint32_t code = MakeFolders(dir); code != 0) {
      SetLastError(code);
      return std::nullopt;
    }
  }
  // Nothing to take turns over where there is no database and none is to be made.
  std::optional<ChangeLock> lock;
  if (access == Access::kCreate || PathExists(dir + "/cert9.db")) {
    lock = ChangeLock::Acquire(dir, kChangeLockWait);
    if (!lock) {
      return std::nullopt;
    }
  }
  std::optional<SlotPtr> slot = AcquireSlot(dir, access);
  if (!slot) {
    return std::nullopt;
  }
  return DatabaseChange(dir, std::move(lock), std::move(*slot));
}

DatabaseChange::DatabaseChange(DatabaseChange&& other) noexcept
    : dir_(std::move(other.dir_)), lock_(std::move(other.lock_)), slot_(std::move(other.slot_)) {
  other.dir_.clear();
}

DatabaseChange::~DatabaseChange() {
  // SQLite's own writes leave sound files sound: the next change need not read them again.
  // Remembered while the lock is still held, so no other writer of Corvane's is at work.
  if (slot_ && !dir_.empty()) {
    slot_.reset();
    RememberSound(dir_);
  }
}

}  // namespace nss
}  // namespace platform
