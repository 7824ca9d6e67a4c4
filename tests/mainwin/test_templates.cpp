// The local side of the template download: which listed names become template names, which
// archives are unpacked (and with which times), how newer files reach a dictionary folder,
// and the checks that end the command before any server is asked.
#include "mainwin/templates.h"
#include "mainwin/templates_dialog.h"

#include "core_ui/drive.h"
#include "mainwin/test_templates_env.h"
#include "platform/ftp_client.h"
#include "platform/keyring.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <optional>

namespace
{

using namespace templates_test;

// An empty `name` stands for a listed name that must be turned down.
struct NameCase {
    const char *listed;
    std::optional<std::string> name;
};

TEST(Templates, ListedNamesThatBecomeFolderNames)
{
    // The ending is matched in any case and cut off, and the rest comes back in capitals: "Forest
    // 2.zip" gives "FOREST 2". A single dot inside is kept, as "a.b.zip" gives "A.B", but a
    // leading dot, two dots in a row, a slash of either kind, a colon or a line break refuses the
    // whole name instead of being stripped.
    const NameCase cases[] = {
        {"QRN.ZIP", "QRN"},         {"veg.zip", "VEG"},        {"Mix.Zip", "MIX"},
        {"Forest 2.zip", "FOREST 2"}, {"a.b.zip", "A.B"},      {"DEFAULT.ZIP", "DEFAULT"},
        {"../evil.zip", {}},        {"..zip", {}},             {"...zip", {}},
        {"a..b.zip", {}},           {".hidden.zip", {}},       {".zip", {}},
        {"sub/x.zip", {}},          {"sub\\x.zip", {}},        {"/abs.zip", {}},
        {"C:x.zip", {}},            {"x.txt", {}},             {"x.zip.txt", {}},
        {"line\nbreak.zip", {}},    {"zip", {}},               {"a:b.zip", {}},
    };
    // Comparing optionals covers both outcomes: a refused name equals the empty `{}` of its row,
    // and differs from an accepted empty string.
    for (const NameCase &c : cases)
        EXPECT_EQ(mainwin::templateName(c.listed), c.name) << c.listed;
}

// One archive for DECOMPRESSFILE and what must come of it.
struct ArchiveCase {
    const char *label;
    std::vector<Item> items;
    const char *refused; // the entry named in the refusal, nullptr when the archive is taken
};

TEST(Templates, UnpacksOnlyArchivesOfPlainDictionaryFiles)
{
    // In the link row the year is spelled out just to reach the fourth member, which makes the
    // entry a symbolic link with its bytes as the target. Several rows put a good "dbasedic.dbf"
    // before the bad entry, so that unpacking entry by entry until the first bad one would be
    // caught.
    const std::vector<ArchiveCase> cases = {
        {"plain", {{"dbasedic.dbf", "D", 2015}, {"HLPLISTS.FPT", "F", 2016}, {"Authors.Cdx", "C", 2017}}, nullptr},
        {"folder part", {{"dbasedic.dbf", "D"}, {"sub/files.dbf", "x"}}, "sub/files.dbf"},
        {"zip slip", {{"dbasedic.dbf", "D"}, {"../files.dbf", "x"}}, "../files.dbf"},
        {"absolute", {{"/tmp/files.dbf", "x"}}, "/tmp/files.dbf"},
        {"drive letter", {{"C:files.dbf", "x"}}, "C:files.dbf"},
        {"backslash", {{"..\\files.dbf", "x"}}, "..\\files.dbf"},
        {"other kind", {{"dbasedic.dbf", "D"}, {"setup.exe", "MZ"}}, "setup.exe"},
        {"hidden", {{".files.dbf", "x"}}, ".files.dbf"},
        {"twice in other case", {{"files.dbf", "1"}, {"FILES.DBF", "2"}}, "FILES.DBF"},
        {"symbolic link", {{"dbasedic.dbf", "D"}, {"files.dbf", "/etc/passwd", 2020, true}}, "files.dbf"},
    };
    for (const ArchiveCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, because the message lists below are compared whole and must
        // hold this case's texts only.
        dict_test::DictEnv t;
        const std::string work = mainwin::templateWorkFolder();
        std::filesystem::create_directories(work);
        const std::string archive = work + "T.ZIP";
        makeZip(archive, c.items);

        const bool ok = mainwin::DECOMPRESSFILE(work, archive);
        EXPECT_EQ(t.scripted().texts("wait"), std::vector<std::string>{"Decompressing file..."});
        // The archive goes whether it was taken or refused, which is why the refused cases can
        // expect an entirely empty work folder.
        EXPECT_FALSE(std::filesystem::exists(archive));
        if (!c.refused) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(t.scripted().texts("stop").empty());
            for (const Item &item : c.items) {
                EXPECT_EQ(readFile(work + item.name), item.bytes);
                // The times matter beyond this step: copyNewerFiles picks files by them, so an
                // unpacked file has to carry the archive's time and not the moment of unpacking.
                EXPECT_EQ(mtimeOf(work + item.name), localNoon(item.year)) << item.name;
            }
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(t.scripted().texts("stop"),
                  std::vector<std::string>{std::string("The archive holds \"") + c.refused +
                                           "\", which is not a dictionary file"});
        // Nothing was unpacked, here or beside the work folder.
        EXPECT_EQ(listing(work), std::vector<std::string>{});
        // This is the parent folder, where the "../files.dbf" entry would have landed. The work
        // folder itself must be the one thing in it.
        EXPECT_EQ(listing(work + "../"), std::vector<std::string>{"PlotwiseUpdate"});
    }
}

TEST(Templates, DamagedArchiveLeavesNothingUnpacked)
{
    dict_test::DictEnv t;
    const std::string work = mainwin::templateWorkFolder();
    std::filesystem::create_directories(work);
    const std::string archive = work + "T.ZIP";
    makeZip(archive, {{"dbasedic.dbf", std::string(4000, 'd')}, {"files.dbf", std::string(4000, 'f')}});
    // Damage the second entry's data: the first unpacks, the second fails its check.
    std::string bytes = readFile(archive);
    // The search starts at 4 to step over the signature of the first local header at offset 0, so
    // it finds the header of "files.dbf".
    const size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    // A local header has 30 fixed bytes, then the name and the extra field, whose lengths stand at
    // offsets 26 and 28, low byte first. Reading the low bytes is enough for lengths below 256,
    // such as the 9 of "files.dbf". The casts keep a byte above 127 from counting as negative.
    const size_t data = second + 30 + uint8_t(bytes[second + 26]) + uint8_t(bytes[second + 28]);
    // XOR with a value other than zero is sure to change the byte, whatever the compression put
    // there.
    bytes[data + 2] = char(bytes[data + 2] ^ 0x5a);
    writeFile(archive, bytes);

    EXPECT_FALSE(mainwin::DECOMPRESSFILE(work, archive));
    ASSERT_EQ(t.scripted().texts("stop").size(), 1u);
    // A search backwards from position 0 matches only at the start, so this checks the prefix and
    // leaves the reason that follows it open.
    EXPECT_EQ(t.scripted().texts("stop")[0].rfind("The archive could not be unpacked: ", 0), 0u);
    // The intact first file has to be gone as well: a failure halfway may not leave a part of the
    // set for the copy step.
    EXPECT_EQ(listing(work), std::vector<std::string>{});
}

// A file in the work folder and what the dictionary folder holds before and after.
struct CopyCase {
    const char *label;
    const char *source;
    int sourceYear;
    const char *existing; // the spelling in the dictionary folder, nullptr when missing
    int existingYear;
    bool copied;
};

TEST(Templates, CopiesMissingAndNewerFilesKeepingTheTargetsSpelling)
{
    // The last two rows belong together: "plants.fpt" of 2018 is older than the 2019 target, yet
    // it is copied because "plants.dbf" is newer. A table and its memo file must come from the
    // same set, since the table's records point into the memo by block.
    const CopyCase cases[] = {
        {"missing", "authors.dbf", 2020, nullptr, 0, true},
        {"newer", "hlplists.fpt", 2021, "hlplists.fpt", 2019, true},
        {"newer in other case", "dbasedic.dbf", 2021, "DBASEDIC.DBF", 2019, true},
        {"older", "files.dbf", 2018, "Files.dbf", 2019, false},
        {"same time", "files.cdx", 2019, "FILES.CDX", 2019, false},
        {"newer table", "plants.dbf", 2021, "PLANTS.DBF", 2019, true},
        {"older memo of a newer table", "plants.fpt", 2018, "Plants.fpt", 2019, true},
    };
    ScratchDir dir;
    const std::string from = dir / "work/";
    const std::string to = dir / "dict/";
    std::filesystem::create_directories(from);
    std::filesystem::create_directories(to);
    // The index of the newer table that the work folder lacks would serve stale keys.
    writeFile(to + "plants.cdx", "stale index", 2019);
    int expected = 0;
    for (const CopyCase &c : cases) {
        writeFile(from + c.source, std::string("new ") + c.label, c.sourceYear);
        if (c.existing) writeFile(to + c.existing, std::string("old ") + c.label, c.existingYear);
        // A bool adds 0 or 1, so the rows give 5. The stale index that is removed does not count
        // as a copy.
        expected += c.copied;
    }
    EXPECT_EQ(mainwin::copyNewerFiles(from, to), expected);
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A copy is looked for under the spelling already in the dictionary folder: "dbasedic.dbf"
        // must arrive as "DBASEDIC.DBF".
        const std::string path = to + (c.existing ? c.existing : c.source);
        EXPECT_EQ(readFile(path), std::string(c.copied ? "new " : "old ") + c.label);
        // A copied file takes over its source's time. Without that the second run below could not
        // tell that nothing is newer.
        EXPECT_EQ(mtimeOf(path), localNoon(c.copied ? c.sourceYear : c.existingYear));
    }
    // One file per name: a case-different copy never lands beside the existing one.
    EXPECT_EQ(listing(to), (std::vector<std::string>{"DBASEDIC.DBF", "FILES.CDX", "Files.dbf", "PLANTS.DBF", "Plants.fpt",
                                                  "authors.dbf", "hlplists.fpt"}));
    // Run again: everything there is as new as the work folder's files.
    EXPECT_EQ(mainwin::copyNewerFiles(from, to), 0);
}

TEST(Templates, ClearDirErasesFilesOnly)
{
    ScratchDir dir;
    writeFile(dir / "a.dbf", "a");
    writeFile(dir / "noext", "b");
    std::filesystem::create_directories(dir / "keep/");
    writeFile(dir / "keep/inner.dbf", "c");
    // A file without an extension goes too, while a subfolder stays with what it holds.
    mainwin::CLEARDIR(dir.path());
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"keep"});
    EXPECT_EQ(listing(dir / "keep/"), std::vector<std::string>{"inner.dbf"});
}

// The command's checks that end it before any server is asked.
struct StartCase {
    const char *label;
    std::string what;
    bool databaseOpen;
    bool networked;
    std::string host;
    std::vector<std::pair<std::string, std::string>> shown; // {kind, text}
};

TEST(Templates, ChecksBeforeTheServerIsAsked)
{
    const std::string question = "Are you sure that you have enough administrative rights\r\n"
                                 "to update the Plotwise templates and associated lookup tables?\r\n"
                                 "Also make sure that Plotwise is not running on any client machine!!";
    // The order of the checks shows in the first row: it is networked as well, but the open
    // database ends the command before the question is put. The last row has a server set and
    // still gets no further than the message.
    const StartCase cases[] = {
        {"database open", "templates", true, true, "127.0.0.1", {{"alert", "Close databases first"}}},
        {"networked, answered No", "templates", false, true, "127.0.0.1", {{"yesno", question}}},
        {"no server set", "templates", false, false, "", {{"alert", platform::kFtpNoServerText}}},
        // Nothing downloaded is ever run: the program update is not offered.
        {"program update", "core", false, false, "127.0.0.1",
         {{"info", "Program updates come from the installed package"}}},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.label);
        dict_test::DictEnv t;
        // An entry in the list is what makes a database count as open, so an empty one will do.
        if (c.databaseOpen) t.g().aDbfSels.push_back(std::make_shared<core::DbfEntry>());
        t.access().lIsNetwork = c.networked;
        t.ini("FTP", "Host", c.host);
        // The single answer is No. It is used only by the networked row that gets as far as the
        // question.
        t.scripted().answers = {false};
        mainwin::CHECKNEWVERSION(c.what);
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto &e : t.scripted().log)
            shown.emplace_back(e.kind, e.text);
        // The whole log is compared, kinds included, so an additional message fails the case too.
        EXPECT_EQ(shown, c.shown);
        // Ending early also means that the work folder has not been created.
        EXPECT_FALSE(std::filesystem::exists(mainwin::templateWorkFolder()));
    }
}

TEST(Templates, ProgressBarCancelStopsTheTransfer)
{
    // Set up before the call, because PROGRESSBAR returns only once the transfer has ended.
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "ProgressBar");
        EXPECT_NE(d->findChild<QProgressBar *>("101"), nullptr);
        drive::click(d, "2");
    });
    long long steps = 0;
    const bool arrived = mainwin::PROGRESSBAR("QRN.ZIP", [&](const mainwin::TransferStep &step) {
        // A transfer that goes on until it is told to stop.
        while (step(++steps % 1000, 1000)) {
        }
        // The transfer claims success even so. The false expected below must therefore come from
        // PROGRESSBAR having noted the Cancel.
        return true;
    });
    EXPECT_FALSE(arrived);
    EXPECT_GT(steps, 0);
}

TEST(Templates, PasswordQuestionIsMaskedAndCanBeCancelled)
{
    // Without a stored password to fall back on, the account can be had only through the question.
    NoKeyring none;
    platform::setKeyring(&none);
    mainwin::installFtpPasswordQuestion();
    platform::FtpSettings settings;
    settings.host = "templates.example";
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered" : "cancelled");
        // Clears what an earlier round may have left, so that the question comes up in both.
        platform::forgetFtpPassword(settings);
        drive::whenShown([answer](QWidget *d) {
            EXPECT_EQ(d->objectName(), "FtpPassword");
            EXPECT_EQ(d->windowTitle(), "FTP password");
            auto *edit = d->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            std::vector<std::string> captions;
            for (const QPushButton *b : d->findChildren<QPushButton *>())
                captions.push_back(b->text().toStdString());
            // Sorted because the order of the buttons is not what is being tested.
            std::sort(captions.begin(), captions.end());
            EXPECT_EQ(captions, (std::vector<std::string>{"&Cancel", "&Ok"}));
            // The text is entered before a cancel as well, which shows that a typed password is
            // dropped when the dialog is rejected.
            edit->setText("s3cret-word");
            if (answer)
                qobject_cast<QDialog *>(d)->accept();
            else
                qobject_cast<QDialog *>(d)->reject();
        });
        const std::optional<platform::FtpAccount> account = platform::ftpAccount(settings);
        // A cancelled question gives no account at all, not one with an empty password. The
        // assertion also guards the dereference below.
        ASSERT_EQ(account.has_value(), answer);
        if (answer) {
            EXPECT_EQ(account->password, "s3cret-word");
        }
    }
    // The password, the asker and the keyring are shared by the process, so they are reset for
    // later tests. The keyring pointer refers to the local `none` and must not outlive it.
    platform::forgetFtpPassword(settings);
    platform::setFtpPasswordAsker(nullptr);
    platform::setKeyring(nullptr);
}

} // namespace
