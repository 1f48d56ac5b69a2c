// The journal of a change: only a journal that is exactly what Corvane writes, that belongs to the
// running account and that names a catalogue certificate in its own store is carried out; anything
// else is set aside once and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <variant>

#include "crypto/cryptoapi.h"
#include "platform/cert_store.h"
#include "platform/interrupted_changes.h"
#include "platform/linux/change_journal.h"
#include "platform/linux/change_lock.h"
#include "platform/user_cert_database.h"
#include "tests/support/store_test_home.h"
#include "tests/support/store_test_pki.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::CertutilEntry;
using corvane_test::MakeTestCertificate;
using corvane_test::TestCertificate;
using platform::JournalOutcome;
using platform::nss::JournalEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uid_t kNobody = 65534;

std::string HexOf(const platform::Bytes& bytes) {
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

TEST(ChangeJournalText, OnlyTheExactTextCorvaneWritesIsAccepted) {
  const JournalEntry entry{JournalEntry::Kind::kAdd, "Root", 5, {0x30, 0x82, 0xAB}};
  const std::string written = platform::nss::FormatJournal(entry);
  EXPECT_EQ(written, "corvane-change 1\nadd Root 5\n3082ab\n");
  const auto parsed = platform::nss::ParseJournal(written);
  ASSERT_TRUE(std::holds_alternative<JournalEntry>(parsed));
  EXPECT_EQ(std::get<JournalEntry>(parsed), entry);
  EXPECT_TRUE(std::holds_alternative<JournalEntry>(
      platform::nss::ParseJournal("corvane-change 1\nremove CA 0\n30\n")));

  for (const char* text : {
           "corvane-change 1\nadd Root 5\n3082ab\nx",       // trailing bytes
           "corvane-change 1\nadd Root 5\n3082ab\n\n",      // an empty line after
           "corvane-change 1\nadd Root 5\n3082ab",          // no final line feed
           "corvane-change 1\nadd Root -1\n3082ab\n",       // no such disposition
           "corvane-change 1\nadd Root 4\n3082ab\n",        // nor this one
           "corvane-change 1\nadd Root 05\n3082ab\n",       // a leading zero
           "corvane-change 1\nadd Root +5\n3082ab\n",       // a sign
           "corvane-change 1\nremove Root 5\n3082ab\n",     // a removal has none
           "corvane-change 1\nadd  Root 5\n3082ab\n",       // two spaces
           "corvane-change 1\nadd Root 5 \n3082ab\n",       // a space at the end
           "corvane-change 1\r\nadd Root 5\r\n3082ab\r\n",  // CR LF
           "corvane-change 1\nadd root 5\n3082ab\n",        // a store spelt otherwise
           "corvane-change 1\nadd Disallowed 5\n3082ab\n",  // no such store
           "corvane-change 1\nadd Root 5\n3082AB\n",        // upper-case hex
           "corvane-change 1\nadd Root 5\n\n",              // no certificate
           "corvane-change 2\nadd Root 5\n3082ab\n",        // another version
       }) {
    const auto rejected = platform::nss::ParseJournal(text);
    EXPECT_TRUE(std::holds_alternative<platform::nss::JournalRejection>(rejected)) << text;
  }
}

class ChangeJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A database that holds the intermediate, as an install makes it.
    TCertDetails record;
    record.certEncoded = intermediate_.der;
    ASSERT_TRUE(TCryptoapi().Install(record, u"CA"));
    platform::CloseUserCertDatabase();
    platform::TakeJournalNotes();
  }

  void WriteJournal(const std::string& text) const {
    corvane_test::WriteFile(Dir() + "/corvane-change.journal", text);
  }
  std::string Journal(const char* kind, const char* store, int disposition,
                      const TestCertificate& certificate) const {
    return std::string("corvane-change 1\n") + kind + " " + store + " " +
           std::to_string(disposition) + "\n" + HexOf(certificate.der) + "\n";
  }
  // Opens a store as every command does first (which finishes or sets aside a journal).
  void OpenStore() const {
    ASSERT_NE(platform::CertStore::OpenSystemStore(u"Root"), nullptr);
    platform::CloseUserCertDatabase();
  }
  std::vector<CertutilEntry> Listed() const { return corvane_test::CertutilList(Dir()); }
  std::string Dir() const { return home_.XdgDatabaseDir(); }
  bool HasJournal() const {
    return fs::exists(fs::symlink_status(Dir() + "/corvane-change.journal"));
  }

  corvane_test::ScopedTestHome home_;
  const TestCertificate root_ = MakeTestCertificate({.commonName = "Journal Test Root"});
  const TestCertificate intermediate_ =
      MakeTestCertificate({.commonName = "Journal Test Intermediate", .issuer = &root_});
};

TEST_F(ChangeJournal, CraftedJournalsAreSetAsideOnceAndChangeNothing) {
  platform::AllowJournalCertificates({{root_.der, u"Root"}, {intermediate_.der, u"CA"}});
  const std::vector<CertutilEntry> before = Listed();
  ASSERT_THAT(before, ElementsAre(CertutilEntry{"Journal Test Intermediate", ",,"}));

  // The intermediate made a root, the intermediate removed by a journal with a trailing byte, a
  // certificate of no catalogue, and a folder in the journal's place.
  const TestCertificate stranger = MakeTestCertificate({.commonName = "Stranger"});
  const std::string crafted[] = {
      Journal("add", "Root", 5, intermediate_),
      Journal("remove", "CA", 0, intermediate_) + " ",
      Journal("add", "Root", 5, stranger),
  };
  for (const std::string& text : crafted) {
    WriteJournal(text);
    OpenStore();
    EXPECT_EQ(Listed(), before);
    EXPECT_FALSE(HasJournal());
    const std::vector<platform::JournalNote> notes = platform::TakeJournalNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].outcome, JournalOutcome::kSetAside);
    EXPECT_EQ(notes[0].folder, Dir());
    EXPECT_EQ(corvane_test::RunProcess({"cat", Dir() + "/" + notes[0].setAsideAs}).out, text);
  }

  fs::create_directory(Dir() + "/corvane-change.journal");
  OpenStore();
  EXPECT_FALSE(HasJournal());
  EXPECT_EQ(platform::TakeJournalNotes().at(0).reason, "is a folder, not a journal");
  // A change finds nothing in its way, and the next open finds nothing to report.
  TCertDetails record;
  record.certEncoded = root_.der;
  EXPECT_TRUE(TCryptoapi().Install(record, u"Root"));
  platform::CloseUserCertDatabase();
  OpenStore();
  EXPECT_THAT(platform::TakeJournalNotes(), IsEmpty());
  EXPECT_TRUE(fs::is_directory(Dir() + "/corvane-change.journal.set-aside-4"));
}

TEST_F(ChangeJournal, ExactJournalIsFinishedAndOneThatCannotBeIsReportedOnce) {
  const TestCertificate personal = MakeTestCertificate({.commonName = "Journal Test Personal"});
  platform::AllowJournalCertificates({{root_.der, u"Root"}, {personal.der, u"MY"}});
  WriteJournal(Journal("add", "Root", 5, root_));
  OpenStore();
  EXPECT_FALSE(HasJournal());
  EXPECT_THAT(platform::TakeJournalNotes(), IsEmpty());
  EXPECT_EQ(Listed().size(), 2u);

  // A personal certificate without its key cannot be added: set aside, not tried again.
  WriteJournal(Journal("add", "MY", 3, personal));
  OpenStore();
  EXPECT_FALSE(HasJournal());
  const auto notes = platform::TakeJournalNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].reason, "holds a change that could not be finished");
  OpenStore();
  EXPECT_THAT(platform::TakeJournalNotes(), IsEmpty());
}

TEST_F(ChangeJournal, AnotherAccountsJournalOrFolderIsNeverCarriedOut) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give files to another account";
  }
  platform::AllowJournalCertificates({{intermediate_.der, u"Root"}});
  // In the running account's folder, a journal of another account is set aside.
  WriteJournal(Journal("add", "Root", 5, intermediate_));
  ASSERT_EQ(::chown((Dir() + "/corvane-change.journal").c_str(), kNobody, kNobody), 0);
  OpenStore();
  EXPECT_FALSE(HasJournal());
  EXPECT_EQ(platform::TakeJournalNotes().at(0).reason, "belongs to another account");
  EXPECT_THAT(Listed(), ElementsAre(CertutilEntry{"Journal Test Intermediate", ",,"}));

  // In another account's folder, the administrator leaves everything as it is and makes nothing.
  fs::remove(Dir() + "/corvane.lock");
  WriteJournal(Journal("add", "Root", 5, intermediate_));
  for (const auto& file : fs::directory_iterator(Dir())) {
    ASSERT_EQ(::lchown(file.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chown(Dir().c_str(), kNobody, kNobody), 0);
  OpenStore();
  EXPECT_TRUE(HasJournal());
  EXPECT_FALSE(fs::exists(Dir() + "/corvane.lock"));
  EXPECT_EQ(platform::TakeJournalNotes().at(0).outcome, JournalOutcome::kLeftToOwner);
  EXPECT_THAT(Listed(), ElementsAre(CertutilEntry{"Journal Test Intermediate", ",,"}));
  // The lock alone makes no mark file there either.
  EXPECT_TRUE(platform::ChangeLock::Acquire(Dir(), std::chrono::milliseconds(100)).has_value());
  EXPECT_FALSE(fs::exists(Dir() + "/corvane.lock"));
}

}  // namespace
