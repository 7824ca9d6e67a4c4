// The line reader: every line ending, whole long lines, moving about, searching, and the
// handle table shared with _FCREATE.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "platform/scratch.h"

using namespace core;

namespace
{

// Opens `bytes` written to a file; closes the handle at the end of the scope.
class TextFile
{
  public:
    // A failed open leaves -1 in handle without a test failure here, so a test that depends on the
    // handle has to check it. Two objects in the same folder need different names, or the second
    // overwrites the first one's bytes.
    TextFile(const ScratchDir &dir, const std::string &bytes, const std::string &name = "in.txt")
    {
        dir.write(name, bytes);
        handle = _FOPEN(dir / name);
    }
    // Objects are destroyed in reverse order, so a TextFile declared after its ScratchDir closes
    // the file before the folder object goes.
    ~TextFile() { _FCLOSE(handle); }
    int handle;
};

// Reads from the current line, not from the top. FEOF is asked before each read, so an empty file
// gives no lines instead of one empty line.
std::vector<std::string> readAll(int h)
{
    std::vector<std::string> lines;
    while (!FEOF(h))
        lines.push_back(FREADLINE(h));
    return lines;
}

} // namespace

TEST(TextFile, LinesEndWithCrLfLfOrCr)
{
    const std::string longLine(5000, 'x');
    // Bytes 0 to 65534 are 'b', the CR sits at offset 65535 and the LF at 65536. The case only
    // meets the edge while the reader's window is 65536 bytes.
    std::string boundary(65535, 'b'); // CR as the window's last byte, its LF in the next window
    boundary += "\r\nnext";
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // An ending closes a line and does not open another: "a\r\nb\r\n" is two lines. In "a\r\r\n"
    // the first CR ends "a" and the CR LF after it ends an empty line, whereas LF CR counts as two
    // endings.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF, last line without ending", "a\nb", {"a", "b"}},
        {"lone CR and empty line", "a\rb\r\n\r\nc", {"a", "b", "", "c"}},
        {"empty file", "", {}},
        {"one empty line", "\r\n", {""}},
        {"CR then CR LF", "a\r\r\n", {"a", ""}},
        {"LF CR is two endings", "a\n\rb", {"a", "", "b"}},
        {"long line whole", longLine + "\nend", {longLine, "end"}},
        {"CR LF across the window edge", boundary, {std::string(65535, 'b'), "next"}},
        {"bytes above 127 untouched", "\x82t\xe9\r\n", {"\x82t\xe9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        TextFile f(dir, c.bytes);
        ASSERT_GE(f.handle, 0);
        // Counting comes before reading on purpose: readAll still has to see the first line, so
        // FLINECOUNT may not move the position.
        EXPECT_EQ(FLINECOUNT(f.handle), static_cast<long long>(c.lines.size()));
        EXPECT_EQ(readAll(f.handle), c.lines);
        EXPECT_EQ(FREADLINE(f.handle), "") << "past the end";
        FGOTOP(f.handle);
        EXPECT_EQ(readAll(f.handle), c.lines) << "again from the top";
    }
}

TEST(TextFile, MovesBetweenLines)
{
    ScratchDir dir;
    TextFile f(dir, "one\r\ntwo\nthree\rfour");
    const int h = f.handle;
    EXPECT_TRUE(FBOL(h));
    EXPECT_FALSE(FREWIND(h)) << "nothing before the first line";
    EXPECT_TRUE(FADVANCE(h));
    EXPECT_FALSE(FBOL(h));
    EXPECT_EQ(FREADLINE(h), "two");
    // Reading "two" moved on to "three", so one step back returns to the line just read.
    EXPECT_TRUE(FREWIND(h));
    EXPECT_EQ(FREADLINE(h), "two");
    EXPECT_TRUE(FREWIND(h));
    EXPECT_TRUE(FREWIND(h));
    EXPECT_TRUE(FBOL(h));
    // Lines are numbered from 1, so 4 is the last line of this file.
    EXPECT_TRUE(FSEEKLINE(h, 4));
    EXPECT_EQ(FREADLINE(h), "four");
    EXPECT_TRUE(FEOF(h));
    EXPECT_TRUE(FREWIND(h)) << "from past the end back to the last line";
    EXPECT_EQ(FREADLINE(h), "four");
    EXPECT_TRUE(FSEEKLINE(h, 3));
    EXPECT_FALSE(FADVANCE(h) && FADVANCE(h)) << "the second advance leaves the last line";
    EXPECT_TRUE(FEOF(h));
    EXPECT_FALSE(FADVANCE(h));
    EXPECT_FALSE(FSEEKLINE(h, 5));
    EXPECT_TRUE(FEOF(h));
}

TEST(TextFile, RewindsOverLinesLongerThanTheWindow)
{
    ScratchDir dir;
    // Both lines are longer than a 65536-byte window; 150000 bytes touch at least three, so
    // stepping back has to carry its search for the line start across windows.
    const std::string a(200000, 'a'), b(150000, 'b');
    TextFile f(dir, a + "\r\n" + b + "\r\nc\r\n");
    ASSERT_TRUE(FSEEKLINE(f.handle, 3));
    ASSERT_TRUE(FREWIND(f.handle));
    EXPECT_EQ(FREADLINE(f.handle), b);
    ASSERT_TRUE(FREWIND(f.handle));
    ASSERT_TRUE(FREWIND(f.handle));
    EXPECT_TRUE(FBOL(f.handle));
    EXPECT_EQ(FREADLINE(f.handle), a);
}

TEST(TextFile, LocatesTextFromTheCurrentLine)
{
    ScratchDir dir;
    TextFile f(dir, "alpha\r\nBeta gamma\r\ndelta");
    const int h = f.handle;
    // The result is the zero-based offset of the line's start, not of the match: "alpha" and its
    // CR LF take 7 bytes, while "gamma" itself begins at 12.
    EXPECT_EQ(FLOCATE(h, "gamma"), 7);
    EXPECT_EQ(FREADLINE(h), "Beta gamma") << "positioned on the line that holds it";
    EXPECT_EQ(FLOCATE(h, "alpha"), -1) << "lines already passed are not searched";
    EXPECT_EQ(FREADLINE(h), "delta") << "a failed search does not move";
    FGOTOP(h);
    // The third argument asks for matching case, so "beta" misses "Beta"; with false, "BETA" finds
    // it.
    EXPECT_EQ(FLOCATE(h, "beta", true), -1);
    EXPECT_TRUE(FBOL(h));
    EXPECT_EQ(FLOCATE(h, "BETA", false), 7);
    EXPECT_EQ(FLOCATE(h, "Beta"), 7) << "the current line is searched too";
    // "delta" begins at 7 + 10 + 2 = 19.
    EXPECT_EQ(FLOCATE(h, "lta"), 19);
}

TEST(TextFile, HandlesAreSharedWithFcreateAndChecked)
{
    ScratchDir dir;
    EXPECT_EQ(_FOPEN(dir / "missing.txt"), -1);
    // FERROR tells the failures apart: 2 for a missing file, 3 for a missing folder, and 5 below
    // for a FIFO or device.
    EXPECT_EQ(FERROR(), 2);
    EXPECT_EQ(_FOPEN(dir / "nofolder/x.txt"), -1);
    EXPECT_EQ(FERROR(), 3);
    EXPECT_EQ(_FOPEN(dir.path()), -1) << "a folder is no text file";
    // Neither a FIFO nor a device holds the open (no writer would ever come).
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string &special : {dir / "fifo", std::string("/dev/null")}) {
        EXPECT_EQ(_FOPEN(special), -1) << special;
        EXPECT_EQ(FERROR(), 5) << special;
    }

    int out = _FCREATE(dir / "out.txt");
    ASSERT_GE(out, 0);
    EXPECT_EQ(FWRITE(out, "line 1\r\n"), 8);
    EXPECT_TRUE(FEOF(out)) << "a plain file has no lines to read";
    EXPECT_TRUE(_FCLOSE(out));
    EXPECT_FALSE(_FCLOSE(out)) << "closed already";
    // Writing through a closed handle reports 0 bytes, and the file read back next still holds
    // just the first write.
    EXPECT_EQ(FWRITE(out, "x"), 0);
    EXPECT_EQ(dir.read("out.txt"), "line 1\r\n");
    EXPECT_EQ(_FCREATE(dir / "nofolder/x.txt"), -1);

    // A descriptor the table never handed out is not closed behind its owner's back.
    int foreign = ::open((dir / "out.txt").c_str(), O_RDONLY);
    ASSERT_GE(foreign, 0);
    EXPECT_FALSE(_FCLOSE(foreign));
    // fcntl gives -1 for a closed descriptor, so any other result proves that the refused _FCLOSE
    // left it open.
    EXPECT_NE(fcntl(foreign, F_GETFD), -1);
    ::close(foreign);
    // With a handle the table does not know, each reader answers as for an empty file, so a loop
    // on FEOF ends at once.
    EXPECT_TRUE(FEOF(foreign));
    EXPECT_EQ(FREADLINE(foreign), "");
    EXPECT_EQ(FLINECOUNT(foreign), 0);
    EXPECT_EQ(FLOCATE(foreign, "x"), -1);

    // The buffer length only sizes buffers: lines stay whole.
    FLINELEN(16);
    TextFile f(dir, std::string(100, 'z') + "\n");
    EXPECT_EQ(FREADLINE(f.handle), std::string(100, 'z'));
    // FLINELEN takes no handle, so the 16 would otherwise stay in force after this test.
    FLINELEN(2048);
}

TEST(TextFile, AnOverlongLineIsRefusedAndStopsTheReading)
{
    // A first line, then 16 MiB and one byte without a line ending, then a third line.
    ScratchDir dir;
    const uint64_t limit = uint64_t(16) << 20;
    dir.write("big.txt", "first\r\n");
    {
        // ftruncate does not move the write position; O_APPEND puts the third line after the zero
        // bytes instead of over "first".
        const int fd = ::open((dir / "big.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(7 + limit + 1)), 0); // zero bytes, no ending
        ASSERT_EQ(::write(fd, "\r\nthird\r\n", 9), 9);
        ::close(fd);
    }
    core::ScopedPrompt prompt;
    const int h = _FOPEN(dir / "big.txt");
    ASSERT_GE(h, 0);
    EXPECT_EQ(FREADLINE(h), "first");
    EXPECT_EQ(FERROR(), 0);
    // An empty result could also be an empty line; FERROR going from 0 to 8 is what marks the
    // refusal.
    EXPECT_EQ(FREADLINE(h), "");
    EXPECT_EQ(FERROR(), 8);
    EXPECT_TRUE(FEOF(h)) << "the caller's loop stops";
    EXPECT_EQ(prompt.scripted.texts("stop"),
              std::vector<std::string>{"Line 2 of '" + (dir / "big.txt") + "' is longer than 16777216 "
                                       "characters: the file is not read any further."});
    // Searching meets the same line and stops the same way.
    FGOTOP(h);
    // A search that merely finds nothing stays where it was, but one stopped by the overlong line
    // ends at the end of the file and reports the stop a second time.
    EXPECT_EQ(FLOCATE(h, "third"), -1);
    EXPECT_TRUE(FEOF(h));
    EXPECT_EQ(prompt.scripted.texts("stop").size(), 2u);
    EXPECT_TRUE(_FCLOSE(h));
    // A line of exactly the limit is still read whole.
    dir.write("edge.txt", std::string(limit, 'a') + "\nend");
    const int e = _FOPEN(dir / "edge.txt");
    // The limit counts the text without its ending: 16777216 characters plus LF pass, one
    // character more does not.
    EXPECT_EQ(FREADLINE(e).size(), limit);
    EXPECT_EQ(FREADLINE(e), "end");
    EXPECT_TRUE(_FCLOSE(e));
}
