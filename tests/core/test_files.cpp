// Files and folders: normalisation, creation, the overwrite check, the copy that never
// tears its target, the search, the pickers and the small file functions with their texts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "platform/ascii.h"
#include "platform/scratch.h"
#include "platform/tempdir.h"

using namespace core;
namespace fs = std::filesystem;

namespace
{

// Directory order is not defined, so the names are sorted to make them comparable with a fixed
// list.
std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The prompt's log as "kind:text" lines.
std::vector<std::string> logged(const ScriptedPrompt &p)
{
    std::vector<std::string> lines;
    for (const auto &e : p.log)
        lines.push_back(e.kind + ":" + e.text);
    return lines;
}

// Runs `check` as an unprivileged user in a child process (root writes anywhere, so a
// read-only folder only refuses someone else); true when it returned true.
bool asOtherUser(const std::function<bool()> &check)
{
    // An ordinary user is already refused by a read-only folder, so no child is needed.
    if (getuid() != 0) return check();
    pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first, because after giving up the root user the process may no
        // longer change it. A failure to switch ends with 2 and so counts as a failed check.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // Skips the destructors, which would otherwise remove the parent's scratch folder from
        // within the child.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lets writes fail past `bytes`, as on a full disk, for the life of the object.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit the system sends SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write return an error instead, as the code under test would see on a full disk.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so that there is no moment with the low limit
        // and the deadly default signal action together.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_;
    void (*oldHandler_)(int);
};

} // namespace

TEST(Files, DosErrorTexts)
{
    // The last two codes, 1 and 99, have no text and give the question marks.
    const std::pair<int, const char *> table[] = {
        {0, "Successful"},
        {2, "File not found"},
        {3, "Path not found"},
        {4, "Too many files open"},
        {5, "Access denied"},
        {6, "Invalid handle"},
        {8, "Insufficient memory"},
        {15, "Invalid drive specified"},
        {19, "Attempted to write to a write-protected disk"},
        {21, "Drive not ready"},
        {23, "Data CRC error"},
        {29, "Write fault"},
        {30, "Read fault"},
        {32, "Sharing violation"},
        {33, "Lock Violation"},
        {1, "??"},
        {99, "??"},
    };
    for (const auto &[code, text] : table)
        EXPECT_EQ(CDDOSMSG(code), text) << code;

    ScratchDir dir;
    // The same system error has two codes: 2 when the folder exists and just the file is missing,
    // 3 when the folder itself is missing. That is why the path is passed along.
    EXPECT_EQ(dosErrorCode(ENOENT, dir / "x.dbf"), 2);
    EXPECT_EQ(dosErrorCode(ENOENT, dir / "nofolder/x.dbf"), 3);
    EXPECT_EQ(dosErrorCode(EACCES), 5);
    EXPECT_EQ(dosErrorCode(EROFS), 19);
    // A full disk is reported as a write fault, as the table has no text of its own for it.
    EXPECT_EQ(dosErrorCode(ENOSPC), 29);
}

TEST(Files, ProperFolder)
{
    setenv("PLOTDESK_TEST_VEG", "/srv/veg", 1);
    unsetenv("PLOTDESK_TEST_UNSET");
    struct Case {
        const char *in;
        std::string expected;
    };
    // The result ends in one slash, or is empty for an empty or drive-letter input. Doubled
    // slashes are folded except for the leading pair of a server name, so /base/ followed by the
    // value /srv/veg gives /base/srv/veg. An unset variable keeps its percent signs.
    const Case cases[] = {
        {"/data", "/data/"},
        {"/data/   ", "/data/"},
        {"\\\\SERVER\\SHARE", "//SERVER/SHARE/"},
        {"%PLOTDESK_TEST_VEG%\\VEG", "/srv/veg/VEG/"},
        {"^PLOTDESK_TEST_VEG^", "/srv/veg/"},
        {"/base/%PLOTDESK_TEST_VEG%/x", "/base/srv/veg/x/"}, // replaced where it stands
        {"%PLOTDESK_TEST_UNSET%/y", "%PLOTDESK_TEST_UNSET%/y/"},
        {"^TEMP^", platform::privateTempDir()},
        {"C:\\DATA", ""}, // written on Windows: no such folder here
        {"d:", ""},
        {"/a//b///", "/a/b/"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PROPERDIR(c.in), c.expected) << c.in;
}

TEST(Files, ValidFolderAsksAndCreatesLevelByLevel)
{
    ScratchDir dir;
    // An ordinary file that stands where the later cases need a folder.
    dir.write("afile", "x");
    const std::string upper = dir / "new/sub";
    struct Case {
        const char *what;
        std::string folder;
        bool ask;
        std::deque<bool> answers;
        bool result;
        bool created;                      // dir/new/sub exists afterwards
        std::vector<std::string> messages; // kind:text
    };
    // The question and the alert name the folder with forward slashes and without a closing one. A
    // drive letter is refused without asking, because no answer could make that folder; with ask
    // off nothing is shown in either failure.
    const Case cases[] = {
        {"existing", dir.path(), true, {}, true, false, {}},
        {"empty", "", true, {}, true, false, {}},
        {"asked, yes",
         dir / "new/sub/",
         true,
         {true},
         true,
         true,
         {"yesno:Directory " + upper + " does not exist. Create?"}},
        {"asked, no",
         dir / "new/sub",
         true,
         {false},
         false,
         false,
         {"yesno:Directory " + upper + " does not exist. Create?"}},
        {"not asked, stored backslashes", dir / "new\\sub", false, {}, true, true, {}},
        {"a file in the way, quiet", dir / "afile/sub", false, {}, false, false, {}},
        {"a file in the way, asked",
         dir / "afile/sub",
         true,
         {true},
         false,
         false,
         {"yesno:Directory " + (dir / "afile/sub") + " does not exist. Create?",
          "alert:Can not create directory " + (dir / "afile/sub")}},
        {"drive letter, quiet", "D:NEW\\SUB", false, {}, false, false, {}},
        {"drive letter, asked",
         "d:new\\sub",
         true,
         {},
         false,
         false,
         {"alert:Can not create directory d:new/sub"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the folder, or an earlier creation would make the next one pass
        // as existing.
        fs::remove_all(dir / "new");
        ScopedPrompt p;
        p.scripted.answers = c.answers;
        EXPECT_EQ(VALIDDIR(c.folder, c.ask), c.result);
        EXPECT_EQ(fs::is_directory(dir / "new/sub"), c.created);
        EXPECT_EQ(logged(p.scripted), c.messages);
    }
    // On this platform D:NEW is a valid relative name, so a careless creation would show up in the
    // current folder.
    EXPECT_FALSE(fs::exists("D:NEW")) << "no folder named after a drive appears";
}

TEST(Files, WritableTargetCheck)
{
    ScratchDir dir;
    dir.write("old.txt", "keep");
    struct Case {
        const char *what;
        const char *name;
        bool refuseEmpty;
        std::deque<bool> answers;
        bool result;
        bool oldKept;
        std::vector<std::string> messages;
    };
    const std::string old = dir / "old.txt";
    // Agreeing to overwrite deletes the old file at once, before anything new is written. Trailing
    // blanks of a name are ignored, and an empty name is refused only on request.
    const Case cases[] = {
        {"new file", "new.txt  ", false, {}, true, true, {}},
        {"existing, keep it",
         "old.txt",
         false,
         {false},
         false,
         true,
         {"yesno:File '" + old + "' exists. Overwrite ?"}},
        {"existing, overwrite",
         "old.txt",
         false,
         {true},
         true,
         false,
         {"yesno:File '" + old + "' exists. Overwrite ?"}},
        {"empty name refused", "", true, {}, false, true, {"alert:Empty file name"}},
        {"empty name allowed", "", false, {}, true, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, since the overwriting one removes it.
        dir.write("old.txt", "keep");
        ScopedPrompt p;
        p.scripted.answers = c.answers;
        EXPECT_EQ(FILEEXISTS(c.name, dir.path(), c.refuseEmpty), c.result);
        EXPECT_EQ(fs::exists(old), c.oldKept);
        EXPECT_EQ(logged(p.scripted), c.messages);
        // Whether the folder can be written is found by creating a file there, and that file must
        // not stay.
        EXPECT_FALSE(fs::exists(dir / "temp.$$$")) << "the probe is gone";
    }
    {
        ScopedPrompt p;
        EXPECT_FALSE(FILEEXISTS("x.txt", dir / "nofolder"));
        // The slash operator binds tighter than plus, so the path is joined first and then added
        // to the text.
        EXPECT_EQ(
            p.scripted.texts("alert"),
            std::vector<std::string>{"Unable to create file '" + dir / "nofolder/x.txt (Error code: 3)"});
    }
    {
        ScopedPrompt p;
        EXPECT_FALSE(FILEEXISTS("x.txt", "C:\\EXPORT\\"))
            << "a drive letter is no folder here, nor the current one";
        EXPECT_EQ(p.scripted.texts("alert"),
                  std::vector<std::string>{"Unable to create file 'C:/EXPORT/x.txt (Error code: 3)"});
    }
    // A read-only folder reports its error code and refuses.
    fs::create_directory(dir / "ro");
    chmod((dir / "ro").c_str(), 0555);
    // The scratch folder is opened to others, so that the unprivileged user can reach the
    // read-only folder and is refused there, not on the way.
    chmod(dir.path().c_str(), 0755);
    const std::string ro = dir / "ro/";
    // The prompt is created and read inside the check, because with a child process nothing it
    // records would come back to the parent.
    EXPECT_TRUE(asOtherUser([&] {
        ScopedPrompt p;
        return !FILEEXISTS("x.txt", ro) && FERROR() == 5 &&
               p.scripted.texts("alert") ==
                   std::vector<std::string>{"Unable to create file '" + ro + "x.txt (Error code: 5)"};
    }));
}

TEST(Files, CopyNeverTearsTheTarget)
{
    ScratchDir dir;
    // Large enough for several blocks. The pattern runs through all 256 byte values, including
    // zero and line ends, so a copy that treats the data as text would differ.
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    dir.write("src.dbf", data);
    const std::string src = dir / "src.dbf";

    {
        ScopedPrompt p;
        // Written a year ago: the copy keeps that time.
        const time_t then = ::time(nullptr) - 365 * 24 * 3600;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
        EXPECT_TRUE(FCOPY(src, dir / "copy.dbf"));
        EXPECT_EQ(dir.read("copy.dbf"), data);
        struct stat st;
        ASSERT_EQ(::stat((dir / "copy.dbf").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, then);
        // The meter is the only thing the user sees of a successful copy.
        ASSERT_EQ(p.scripted.log.size(), 1u);
        EXPECT_EQ(p.scripted.log[0].kind, "meter");
        EXPECT_EQ(p.scripted.log[0].title, "Copying...");
    }
    struct Case {
        const char *what;
        std::function<bool()> copy;
    };
    // Every way to fail must return false, keep the old target byte for byte and leave no
    // additional file. The first two break off after copying has begun, the others are refused
    // because of their paths.
    const Case failures[] = {
        {"cancelled after two blocks",
         [&] {
             ScopedPrompt p;
             // The scripted user lets two steps of the meter pass and then cancels.
             p.scripted.cancelAfterSteps = 2;
             return FCOPY(src, dir / "old.dbf");
         }},
        {"disk full half-way",
         [&] {
             ScopedPrompt p;
             // The source has 300000 bytes, so the writing fails about a third of the way through.
             FileSizeLimit limit(100000);
             return FCOPY(src, dir / "old.dbf");
         }},
        {"onto itself", [&] { return FCOPY(dir / "old.dbf", dir / "old.dbf"); }},
        {"onto itself through a link", [&] { return FCOPY(dir / "link.dbf", dir / "old.dbf"); }},
        {"missing source", [&] { return FCOPY(dir / "none.dbf", dir / "old.dbf"); }},
        {"missing target folder", [&] { return FCOPY(src, dir / "nofolder/old.dbf"); }},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.what);
        dir.write("old.dbf", "old target");
        // The link has to go first, since creating it over an existing name would throw.
        fs::remove(dir / "link.dbf");
        fs::create_symlink(dir / "old.dbf", dir / "link.dbf");
        EXPECT_FALSE(c.copy());
        EXPECT_EQ(dir.read("old.dbf"), "old target");
        // copy.dbf is left from the successful copy above; any fifth name would be a work file not
        // cleared away.
        EXPECT_EQ(entries(dir.path()),
                  (std::vector<std::string>{"copy.dbf", "link.dbf", "old.dbf", "src.dbf"}))
            << "no temporary left behind";
    }
}

TEST(Files, CopyChecksFreeSpaceFirst)
{
    ScratchDir dir;
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
    // One GiB more than an ordinary user may still fill, so that space freed during the test does
    // not make the copy possible.
    const off_t beyond = static_cast<off_t>(vfs.f_bavail * vfs.f_frsize + (1LL << 30));
    {
        std::ofstream touch(dir / "huge.dbf");
    }
    // Extending an empty file this way takes up no blocks, so the size is reported without the
    // disk being filled. File systems with a lower size limit refuse, and the test is skipped.
    if (truncate((dir / "huge.dbf").c_str(), beyond) != 0) GTEST_SKIP() << "no sparse file that large here";
    dir.write("old.dbf", "old target");
    ScopedPrompt p;
    EXPECT_FALSE(FCOPY(dir / "huge.dbf", dir / "old.dbf"));
    // One entry, the alert: a started meter would have been a second one.
    ASSERT_EQ(p.scripted.log.size(), 1u) << "refused before the meter starts";
    const std::string &msg = p.scripted.log[0].text;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(msg.rfind("Not enough space on disk /", 0), 0u) << msg;
    EXPECT_TRUE(msg.ends_with(" to copy " + dir / "old.dbf")) << msg;
    EXPECT_EQ(dir.read("old.dbf"), "old target");
}

// The search ignores case and goes four folders below the start: A/b/C/d is the fourth and still
// counts, e is the fifth.
TEST(Files, FindsFilesFourLevelsDeep)
{
    ScratchDir dir;
    fs::create_directories(dir / "A/b/C/d/e");
    dir.write("PwHabita.dbf", "");
    dir.write("A/pwhabita.DBF", "");
    dir.write("A/b/C/d/pwhabita.dbf", "");
    dir.write("A/b/C/d/e/pwhabita.dbf", ""); // five levels below: not searched
    dir.write("A/b/other.dbf", "");
    ScopedPrompt p;
    // Found files are added behind what the list already holds. In byte order A comes before
    // PwHabita.dbf, and inside A the folder b comes before the file, so the deepest match is
    // first.
    std::vector<std::string> list = {"kept"};
    AFINDFILE("pwhabita.dbf", dir.path(), list);
    // Depth first, entries in byte order, real spellings.
    EXPECT_EQ(list, (std::vector<std::string>{"kept", dir / "A/b/C/d/pwhabita.dbf", dir / "A/pwhabita.DBF",
                                              dir / "PwHabita.dbf"}));
    EXPECT_TRUE(AFINDFILE("none.dbf", dir.path()).empty());
}

TEST(Files, FileAndFolderPickers)
{
    const std::string txt = "Text files (*.txt) |*.txt|";
    struct Case {
        const char *title;
        std::string filter;
        std::string picked;
        int chosenFilter;
        std::string expected;
        const char *kind;
    };
    // The title decides between the save and the open dialog, in either language. Only a save adds
    // the extension of the chosen pattern, and only when the last part of the path has no dot: the
    // one in j.v does not count. The pattern *.* adds nothing.
    const Case cases[] = {
        {"Save as..", txt, "/home/j/log", 0, "/home/j/log.txt", "save"},
        {"Save as..", txt, "/home/j/log.csv", 0, "/home/j/log.csv", "save"},
        {"Save as..", txt, "/home/j.v/log", 0, "/home/j.v/log.txt", "save"},
        {"Save as..", txt, "/home/j/log", 1, "/home/j/log", "save"}, // "All files" was added as pair 1
        {"Opslaan als..", txt, "/x/y", 0, "/x/y.txt", "save"},
        {"Save as..", txt, "", 0, "", "save"},
        {"Select file", txt, "/x/y", 0, "/x/y", "open"},
        {"Save as..", "All (*.*)|*.*|", "/x/y", 0, "/x/y", "save"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title + (": " + c.picked));
        ScopedPrompt p;
        p.scripted.paths = {c.picked};
        p.scripted.filterChoices = {c.chosenFilter};
        EXPECT_EQ(GETFILE(c.filter, c.title, "/home/j"), c.expected);
        ASSERT_EQ(p.scripted.log.size(), 1u);
        EXPECT_EQ(p.scripted.log[0].kind, c.kind);
        EXPECT_EQ(p.scripted.log[0].title, c.title);
    }
    ScopedPrompt p;
    // A lone backslash counts as no choice, just like the empty answer of a cancelled dialog.
    p.scripted.paths = {"\\", "/data/veg", ""};
    EXPECT_EQ(GETDIR("ignored"), "");
    EXPECT_EQ(GETDIR(), "/data/veg");
    EXPECT_EQ(GETDIR(), "");
    EXPECT_EQ(p.scripted.log[0].title, "") << "the title is not used";
}

TEST(Files, SmallFileFunctions)
{
    ScratchDir dir;
    ScopedPrompt p;
    EXPECT_TRUE(MEMOWRITE(dir / "a.txt", "first"));
    EXPECT_TRUE(MEMOWRITE(dir / "a.txt", "2nd"));
    // The new text is shorter than the old, so leftover characters would show.
    EXPECT_EQ(dir.read("a.txt"), "2nd");
    EXPECT_FALSE(MEMOWRITE(dir / "nofolder/a.txt", "x"));
    {
        // The file can be created but takes 1000 of the 5000 bytes, which must be reported as a
        // failure.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(MEMOWRITE(dir / "big.txt", std::string(5000, 'x'))) << "a short write is no success";
    }
    EXPECT_EQ(FILESIZE(dir / "a.txt"), 3);
    EXPECT_EQ(FILESIZE(dir / "none"), 0);
    EXPECT_EQ(FILESIZE(dir.path()), 0);
    // None of the calls so far may speak to the user; their failures show in the return value
    // alone.
    EXPECT_TRUE(p.scripted.log.empty());

    dir.write("b.txt", "b");
    fs::create_directory(dir / "sub");
    // The two helpers build the expected alert from the file and the text of its error code. A
    // rename names the file it started from, even when the target is at fault.
    auto renameText = [](const std::string &f, const char *why) {
        return "alert:Unable to rename the file " + f + "\r\nError description: " + why;
    };
    auto eraseText = [](const std::string &f, const char *why) {
        return "alert:Unable to delete the file " + f + "\r\nError description: " + why;
    };
    struct Op {
        const char *what;
        std::function<int()> run;
        int result;
        std::vector<std::string> messages;
    };
    // The order matters: a.txt must exist until the rename to c.txt succeeds, c.txt is then
    // erased, and the next case relies on its being gone.
    const Op ops[] = {
        {"rename onto an existing name",
         [&] { return _FRENAME(dir / "a.txt", dir / "b.txt"); },
         -1,
         {renameText(dir / "a.txt", "Access denied")}},
        {"rename a missing file",
         [&] { return _FRENAME(dir / "none.txt", dir / "c.txt"); },
         -1,
         {renameText(dir / "none.txt", "File not found")}},
        {"rename into a missing folder",
         [&] { return _FRENAME(dir / "a.txt", dir / "nofolder/c.txt"); },
         -1,
         {renameText(dir / "a.txt", "Path not found")}},
        {"rename", [&] { return _FRENAME(dir / "a.txt", dir / "c.txt"); }, 0, {}},
        {"erase", [&] { return _FERASE(dir / "c.txt"); }, 0, {}},
        {"erase a missing file",
         [&] { return _FERASE(dir / "c.txt"); },
         -1,
         {eraseText(dir / "c.txt", "File not found")}},
        {"erase in a missing folder",
         [&] { return _FERASE(dir / "nofolder/c.txt"); },
         -1,
         {eraseText(dir / "nofolder/c.txt", "Path not found")}},
        {"erase a folder",
         [&] { return _FERASE(dir / "sub"); },
         -1,
         {eraseText(dir / "sub", "Access denied")}},
    };
    for (const auto &op : ops) {
        SCOPED_TRACE(op.what);
        p.scripted.log.clear();
        EXPECT_EQ(op.run(), op.result);
        EXPECT_EQ(logged(p.scripted), op.messages);
        // The error code is 0 exactly when the operation succeeded, so a success also clears the
        // code of the failure before it.
        EXPECT_EQ(FERROR() == 0, op.result == 0);
    }
    EXPECT_EQ(dir.read("b.txt"), "b") << "a rename never replaces a file";
    EXPECT_FALSE(fs::exists(dir / "c.txt"));
    dir.write("sub/x", "");
    // A folder that still holds a file is not removed; once it is empty the same call succeeds.
    EXPECT_FALSE(LRMDIR(dir / "sub/"));
    fs::remove(dir / "sub/x");
    EXPECT_TRUE(LRMDIR(dir / "sub/"));
    EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST(Files, DateAndTimeOfAFile)
{
    ScratchDir dir;
    dir.write("f.txt", "x");
    std::tm tm{};
    // The year counts from 1900 and the month from 0.
    tm.tm_year = 100; // 2000-01-01 13:45:07 local time
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 7;
    // Leaves it to mktime to find out whether summer time applied, so the test holds in any time
    // zone.
    tm.tm_isdst = -1;
    // The first entry sets the access time and the second the modification time.
    const timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f.txt").c_str(), times, 0), 0);
    EXPECT_EQ(FILEDATE(dir / "f.txt").julian, 2451545); // the Julian day of 2000-01-01
    EXPECT_EQ(FILETIME(dir / "f.txt"), "13:45:07");
    // A missing file gives an empty date and an empty text, not an error.
    EXPECT_TRUE(FILEDATE(dir / "none").empty());
    EXPECT_EQ(FILETIME(dir / "none"), "");
}
