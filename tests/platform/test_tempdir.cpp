// The private temporary folder: created 0700, refused when someone could have planted it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/scratch.h"
#include "platform/tempdir.h"
#include "xbase/error.h"

namespace
{

// Points TMPDIR somewhere for one test and puts it back afterwards.
class TmpdirOverride
{
  public:
    explicit TmpdirOverride(const std::string &value)
    {
        // Copied before setenv, since the pointer from getenv may no longer hold once the variable
        // changes.
        if (const char *old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    // A variable that was not set is removed again, not set to an empty text, which a program
    // could take differently.
    ~TmpdirOverride()
    {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> old_;
};

// The permission bits with setuid, setgid and sticky. 0 stands for a path that cannot be read, so
// it cannot pass for 0700.
mode_t modeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(TempDir, CreatedPrivateAndReused)
{
    ScratchDir dir;
    // Declared after the scratch folder and so destroyed before it: TMPDIR does not go on naming
    // the folder once that is gone.
    TmpdirOverride env(dir.path()); // with its trailing "/"
    const std::string expected = dir.path() + "plotdesk-" + std::to_string(getuid()) + "/";
    EXPECT_EQ(platform::privateTempDir(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
    // The file shows that the second call keeps the folder and its contents instead of making it
    // anew.
    dir.write("plotdesk-" + std::to_string(getuid()) + "/keep.dbf", "x");
    chmod(expected.c_str(), 0755);
    EXPECT_EQ(platform::privateTempDir(), expected);
    EXPECT_EQ(modeOf(expected), 0700u) << "loose permissions are tightened";
    EXPECT_EQ(dir.read("plotdesk-" + std::to_string(getuid()) + "/keep.dbf"), "x");
}

TEST(TempDir, RelativeTmpdirFallsBackToTmp)
{
    // A relative folder would depend on the working directory, so it is ignored. This call
    // therefore works on the real /tmp of the user running the test.
    TmpdirOverride env("relative/dir");
    EXPECT_EQ(platform::privateTempDir(), "/tmp/plotdesk-" + std::to_string(getuid()) + "/");
}

TEST(TempDir, RefusesWhatItDidNotMake)
{
    const std::string name = "plotdesk-" + std::to_string(getuid());
    struct Case {
        const char *what;
        // A plain function pointer is enough, since the lambdas capture nothing and get the folder
        // and the name as arguments.
        void (*plant)(const ScratchDir &, const std::string &);
    };
    const Case cases[] = {
        {"a file", [](const ScratchDir &d, const std::string &n) { d.write(n, "x"); }},
        {"a symbolic link to a folder",
         [](const ScratchDir &d, const std::string &n) {
             // The link leads to a real folder of the same user, so a check that follows links
             // would find nothing wrong; the entry itself has to be looked at.
             std::filesystem::create_directory(d / "elsewhere");
             std::filesystem::create_directory_symlink(d / "elsewhere", d / n);
         }},
        {"a dangling symbolic link",
         [](const ScratchDir &d, const std::string &n) {
             // For a link to nowhere, a test that follows links reports that nothing exists,
             // though the name is taken.
             std::filesystem::create_symlink(d / "nowhere", d / n);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder per case, as each case plants its entry under the same name.
        ScratchDir dir;
        TmpdirOverride env(dir.path());
        c.plant(dir, name);
        EXPECT_THROW(platform::privateTempDir(), xbase::Error);
    }
}

TEST(TempDir, RefusesAFolderOfAnotherUser)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    ScratchDir dir;
    TmpdirOverride env(dir.path());
    const std::string folder = dir / ("plotdesk-" + std::to_string(getuid()));
    // Name and mode are right, so the foreign owner is the one ground left for refusal.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_THROW(platform::privateTempDir(), xbase::Error);
}

TEST(TempDir, OnlyOurOwnPrivateFolderCountsAsOne)
{
    ScratchDir dir;
    const std::string name = "plotdesk-" + std::to_string(getuid());
    // Here the parent is passed as an argument, so TMPDIR plays no part.
    const std::string made = platform::privateTempDir(dir.path());
    // Each of the next folders breaks one condition: "loose" has the right name but mode 0755,
    // "other-name" has mode 0700 but the wrong name, and the one under "link" is a symbolic link
    // to the proper folder.
    std::filesystem::create_directories(dir / ("loose/" + name));
    chmod((dir / ("loose/" + name)).c_str(), 0755);
    std::filesystem::create_directories(dir / "other-name");
    chmod((dir / "other-name").c_str(), 0700);
    std::filesystem::create_directories(dir / "link");
    std::filesystem::create_directory_symlink(made, dir / ("link/" + name));
    // The path counts with or without its closing slash. A missing folder and an empty path give
    // false, not an exception.
    struct Case {
        std::string folder;
        bool counts;
    } cases[] = {
        {made, true},
        {made.substr(0, made.size() - 1), true},
        {dir / ("loose/" + name), false},
        {dir / "other-name", false},
        {dir / ("link/" + name), false},
        {dir / ("missing/" + name), false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::isPrivateTempDir(c.folder), c.counts) << c.folder;
}
