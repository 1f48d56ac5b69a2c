// The install and uninstall commands against a throw-away certificate database.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "app/messages.h"
#include "catalogue/embedded_certificates.h"
#include "commands_fixture.h"
#include "platform/error_codes.h"
#include "platform/linux/change_journal.h"
#include "res/string_table.h"

namespace commands_test {
namespace {

// The exact confirmation text for deleting a certificate, with the store title loaded from the
// string table by the given id.
std::u16string ExpectedQuestion(const TCertDetails& record, std::uint32_t storeTitleId) {
  return u"Are you sure you want to delete the certificate?\n\nSubject:\n" + record.subjectDN +
         u"\nIssuer:\n" + record.issuerDN + u"\nSerial number: " + record.serialNumber +
         u"\nStore: " + LoadResourceString(storeTitleId);
}

class InstallCommand : public CommandsTest {};

// The fixture supplies frame_, ui_, Entry, Number, InStore and TakeReloads.
TEST_F(InstallCommand, PutsEachCertificateIntoItsGroupsStoreWithThatStoresTrust) {
  OpenFrame();
  const TCertDetails root = Entry(kRootGroup, 1).record;
  const TCertDetails intermediate = Entry(kIntermediateGroup, 2).record;
  // Precondition: the entry is not installed yet, so the change to 1 below comes from this
  // install.
  ASSERT_EQ(Entry(kRootGroup, 1).installed, 0);

  // true asks for an install. One success reloads the catalogue exactly once.
  EXPECT_TRUE(frame_->InstallUninstall(Number(kRootGroup, 1), true));
  EXPECT_EQ(TakeReloads(), 1u);
  EXPECT_EQ(Entry(kRootGroup, 1).installed, 1);  // the reloaded catalogue sees it
  // Only the chosen entry changes; its neighbour in the same group stays uninstalled.
  EXPECT_EQ(Entry(kRootGroup, 0).installed, 0);

  EXPECT_TRUE(frame_->InstallUninstall(Number(kIntermediateGroup, 2), true));
  EXPECT_EQ(TakeReloads(), 1u);
  EXPECT_EQ(Entry(kIntermediateGroup, 2).installed, 1);
  EXPECT_TRUE(ui_.boxes.empty());

  // Each group has its own store: the root goes only to Root and the intermediate only to CA.
  EXPECT_TRUE(InStore(root, u"Root"));
  EXPECT_FALSE(InStore(root, u"CA"));
  EXPECT_TRUE(InStore(intermediate, u"CA"));
  EXPECT_FALSE(InStore(intermediate, u"Root"));

  // Another program reading the database sees both, the root trusted as an authority and the
  // intermediate without trust.
  const std::vector<corvane_test::CertutilEntry> listed = ListedByCertutil();
  ASSERT_EQ(listed.size(), 2u);
  std::vector<std::string> attributes;
  for (const corvane_test::CertutilEntry& entry : listed) {
    attributes.push_back(entry.trust);
  }
  // Sorted because the order in which certutil lists the two entries is not what is checked, only
  // their trust attributes.
  std::sort(attributes.begin(), attributes.end());
  EXPECT_EQ(attributes, (std::vector<std::string>{",,", "CT,C,C"}));

  // Installing again replaces the copy: still one certificate, still a success.
  EXPECT_TRUE(frame_->InstallUninstall(Number(kRootGroup, 1), true));
  // Still two entries: the reinstall replaced the root instead of adding a second copy.
  EXPECT_EQ(ListedByCertutil().size(), 2u);
}

TEST_F(InstallCommand, EntryNumbersNamingNoCertificateDoNothing) {
  OpenFrame();
  // Empty, group without index, indexes naming no entry, a negative index, an unknown group, a
  // missing group, non-digits and a space for the underscore. None may act or show anything.
  for (const std::u16string number :
       {u"", u"1028", u"1028_4", u"1028_9", u"1028_-1", u"9999_0", u"_0", u"x_y", u"1028 0"}) {
    EXPECT_FALSE(frame_->InstallUninstall(number, true)) << Narrow(number);
    EXPECT_FALSE(frame_->InstallUninstall(number, false)) << Narrow(number);
    EXPECT_FALSE(frame_->ShowCertificate(number)) << Narrow(number);
    EXPECT_FALSE(frame_->ExportCertificate(number)) << Narrow(number);
  }
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(ui_.viewed.empty());
  EXPECT_TRUE(ui_.proposals.empty());
  // None of the calls reloaded anything.
  EXPECT_EQ(TakeReloads(), 0u);
  // Nothing was added, so the database was not even created.
  EXPECT_FALSE(std::filesystem::exists(platform::UserCertDatabaseDir()));
}

TEST_F(InstallCommand, UnwritableDatabaseReportsTheFailureWithItsErrorTextAndReloadsNothing) {
  // Where the database would have to be created stands a file, so it cannot be made.
  std::filesystem::create_directories(home_ / ".local/share");
  // A plain file stands where the database folder would be created.
  std::ofstream(home_ / ".local/share/pki") << "not a folder";
  OpenFrame();
  const TCertDetails root = Entry(kRootGroup, 0).record;

  EXPECT_FALSE(frame_->InstallUninstall(Number(kRootGroup, 0), true));
  EXPECT_EQ(TakeReloads(), 0u);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  const Box& box = ui_.boxes[0];
  EXPECT_EQ(box.style, kErrorStyle);
  const std::u16string head = u"Cannot enroll certificate\n" + root.subjectDN + u"\n\n";
  ASSERT_EQ(box.text.substr(0, head.size()), head);
  // 16 is the length of "System error: 0x", so this checks that a hexadecimal error code follows
  // the head.
  EXPECT_EQ(box.text.substr(head.size(), 16), u"System error: 0x") << Narrow(box.text);
  // The failed install leaves the entry uninstalled.
  EXPECT_EQ(Entry(kRootGroup, 0).installed, 0);
}

TEST_F(InstallCommand, ReadOnlyDatabaseReportsTheFailure) {
  // Root ignores permission bits, so the install would succeed and the test would prove nothing.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root writes through read-only permissions";
  }
  OpenFrame();
  ASSERT_TRUE(frame_->InstallUninstall(Number(kRootGroup, 0), true));
  // Closed so that the next install reopens the database under the new permissions.
  platform::CloseUserCertDatabase();
  const std::filesystem::path database = platform::UserCertDatabaseDir();
  for (const auto& file : std::filesystem::directory_iterator(database)) {
    chmod(file.path().c_str(), 0400);
  }
  chmod(database.c_str(), 0500);
  // Drops the reload of the setup install, so the count below holds only the failed attempt.
  TakeReloads();

  EXPECT_FALSE(frame_->InstallUninstall(Number(kRootGroup, 1), true));
  // Write access is restored right after the call, before any ASSERT below can return early.
  chmod(database.c_str(), 0700);
  EXPECT_EQ(TakeReloads(), 0u);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  const std::u16string head = u"Cannot enroll certificate\n" +
                              Entry(kRootGroup, 1).record.subjectDN + u"\n\nSystem error: ";
  EXPECT_EQ(ui_.boxes[0].text.substr(0, head.size()), head);
}

// A database that cannot be read is not an empty one: the page comes with one error box per load
// that names the database and the reason, not one box per certificate.
TEST_F(InstallCommand, UnreadableDatabaseShowsOneErrorBoxPerLoad) {
  const std::string dir = platform::UserCertDatabaseDir();
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(corvane_test::Certutil(dir, {"-N", "--empty-password"}));
  // Without key4.db the database is incomplete. The expected error text is the one for
  // kErrorDatabaseIncomplete.
  std::filesystem::remove(dir + "/key4.db");
  OpenFrame();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].style, kErrorStyle);
  EXPECT_EQ(ui_.boxes[0].text,
            u"Cannot read the certificate database Shared (Chromium, GNOME "
            u"programs) (" +
                ToWide(dir) + u")\n\n" + ErrorCodeText(platform::kErrorDatabaseIncomplete));
  EXPECT_EQ(Entry(kRootGroup, 0).installed, 0);

  // Each load reports the unreadable database again, so a second box appears, while the reload
  // still counts once.
  frame_->ReloadCatalogue();
  EXPECT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(TakeReloads(), 1u);
}

// A killed change in a database with a password shows in the window as waiting for it, and is
// left for the command that gets the password.
TEST_F(InstallCommand, UnfinishedChangeOfAPasswordDatabaseShowsAsWaitingForThePassword) {
  const std::string dir = platform::UserCertDatabaseDir();
  std::filesystem::create_directories(dir);
  corvane_test::WriteFile(home_.string() + "/password", "secret\n");
  // certutil makes the database with the password read from the file, so the journal cannot be
  // finished without it.
  ASSERT_TRUE(corvane_test::Certutil(dir, {"-N", "-f", home_.string() + "/password"}));
  TCertDetails root;
  ASSERT_EQ(DecodePemCertificate(CERTS_ROOT_TEST[0], root), 1);
  // The journal is written exactly as FormatJournal writes an add to Root, as a change killed
  // before it finished would leave it.
  const std::string journal = dir + "/corvane-change.journal";
  corvane_test::WriteFile(
      journal, platform::nss::FormatJournal(
                   {platform::nss::JournalEntry::Kind::kAdd, "Root", 5, root.certEncoded}));
  OpenFrame();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(Narrow(ui_.boxes[0].text).find("an unfinished change waits for the password"),
            std::string::npos)
      << Narrow(ui_.boxes[0].text);
  // The journal stays in place, left for a command that gets the password.
  EXPECT_TRUE(std::filesystem::exists(journal));
}

class UninstallCommand : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    OpenFrame();
    // Every uninstall test starts with root entry 2 installed. The reload of that install is
    // dropped, so each test counts only its own.
    ASSERT_TRUE(frame_->InstallUninstall(Number(kRootGroup, 2), true));
    record_ = Entry(kRootGroup, 2).record;
    TakeReloads();
  }
  TCertDetails record_;
};

TEST_F(UninstallCommand, DeclinedQuestionChangesNothing) {
  // No and Cancel both decline: the only box is the question, nothing reloads and the certificate
  // stays.
  for (const int answer : {platform::kIdNo, platform::kIdCancel}) {
    ui_.boxes.clear();
    ui_.answers = {answer};
    EXPECT_FALSE(frame_->InstallUninstall(Number(kRootGroup, 2), false));
    ASSERT_EQ(ui_.boxes.size(), 1u) << answer;  // the question only
    EXPECT_EQ(ui_.boxes[0].style, kQuestionStyle);
    EXPECT_EQ(ui_.boxes[0].text, ExpectedQuestion(record_, strings::kStoreTitleRoot));
    EXPECT_EQ(TakeReloads(), 0u);
    EXPECT_TRUE(InStore(record_, u"Root"));
    EXPECT_EQ(Entry(kRootGroup, 2).installed, 1);
  }
}

TEST_F(UninstallCommand, ConfirmedQuestionDeletesAndReloads) {
  ui_.answers = {platform::kIdYes};
  EXPECT_TRUE(frame_->InstallUninstall(Number(kRootGroup, 2), false));
  EXPECT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(TakeReloads(), 1u);
  EXPECT_FALSE(InStore(record_, u"Root"));
  EXPECT_EQ(Entry(kRootGroup, 2).installed, 0);
  // The database is empty again, since setup installed only this one certificate.
  EXPECT_TRUE(ListedByCertutil().empty());
}

TEST_F(UninstallCommand, IntermediateQuestionNamesItsStore) {
  ASSERT_TRUE(frame_->InstallUninstall(Number(kIntermediateGroup, 0), true));
  const TCertDetails intermediate = Entry(kIntermediateGroup, 0).record;
  ui_.answers = {platform::kIdYes};
  EXPECT_TRUE(frame_->InstallUninstall(Number(kIntermediateGroup, 0), false));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // The question names the CA store for an intermediate. The root installed in setup is left
  // alone.
  EXPECT_EQ(ui_.boxes[0].text, ExpectedQuestion(intermediate, strings::kStoreTitleCa));
  EXPECT_FALSE(InStore(intermediate, u"CA"));
  EXPECT_TRUE(InStore(record_, u"Root"));
}

TEST_F(UninstallCommand, CertificateRemovedByAnotherProgramReportsTheFailedSearch) {
  // Another process deletes the certificate after the page showed it as installed.
  const std::vector<corvane_test::CertutilEntry> listed = ListedByCertutil();
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(
      corvane_test::Certutil(platform::UserCertDatabaseDir(), {"-D", "-n", listed[0].nickname}));
  // The catalogue was not reloaded, so the page still shows the entry as installed.
  ASSERT_EQ(Entry(kRootGroup, 2).installed, 1);

  ui_.answers = {platform::kIdYes};
  EXPECT_FALSE(frame_->InstallUninstall(Number(kRootGroup, 2), false));
  EXPECT_EQ(TakeReloads(), 0u);
  // The question, then an error naming the subject with the text for kCryptENotFound; nothing
  // reloads.
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].style, kErrorStyle);
  EXPECT_EQ(ui_.boxes[1].text, u"Cannot delete certificate from the store\n" + record_.subjectDN +
                                   u"\n\n" + ErrorCodeText(platform::kCryptENotFound));
}

}  // namespace
}  // namespace commands_test
