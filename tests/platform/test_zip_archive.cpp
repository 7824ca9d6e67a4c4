// ZIP archives: what the writer makes passes unzip's own test with every entry deflated and
// the comment in place; the reader lists, reads the comment and extracts; failures leave the
// target as it was, and damaged or foreign files give the engine's typed errors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "bounded_child.h"
#include "platform/scratch.h"
#include "platform/zip_archive.h"
#include "tool_output.h"
#include "xbase/error.h"

using namespace platform;
namespace fs = std::filesystem;

namespace
{

// Text that compresses, and bytes that do not.
std::string sampleText()
{
    std::string s;
    for (int i = 0; i < 500; ++i)
        s += "Poa annua L. " + std::to_string(i) + "\r\n";
    return s;
}

std::string noise(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

xbase::ErrorKind kindOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const xbase::Error &e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return xbase::ErrorKind::Argument;
}

TEST(ZipArchive, WrittenArchivePassesUnzipWithEveryEntryDeflatedAndItsComment)
{
    ScratchDir dir;
    dir.write("species.dbf", sampleText());
    dir.write("species.fpt", noise(3000));
    dir.write("empty.cdx", "");
    ZipWriter w(dir / "backup.zip");
    for (const char *name : {"species.dbf", "species.fpt", "empty.cdx"})
        w.addFile(name, dir / name);
    w.addBytes("notes/readme.txt", "made by a test");
    w.setComment("Backup of Example");
    EXPECT_FALSE(fs::exists(dir / "backup.zip")); // nothing before commit
    w.commit();

    const std::string test = toolOutput("/usr/bin/unzip -t '" + (dir / "backup.zip") + "'");
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
    // zipinfo: one line per entry, the method in column 6 ("defX" is deflate at maximum).
    std::istringstream info(toolOutput("/usr/bin/zipinfo '" + (dir / "backup.zip") + "'"));
    std::string line;
    int entries = 0;
    while (std::getline(info, line)) {
        if (line.empty() || (line[0] != '-' && line[0] != 'd')) continue;
        std::istringstream cols(line);
        std::string c[6];
        for (auto &x : c)
            cols >> x;
        EXPECT_EQ(c[5], "defX") << line;
        ++entries;
    }
    EXPECT_EQ(entries, 4);

    ZipReader r(dir / "backup.zip");
    EXPECT_EQ(r.comment(), "Backup of Example");
    ASSERT_EQ(r.entries().size(), 4u);
    EXPECT_EQ(r.entries()[0].name, "species.dbf");
    EXPECT_EQ(r.entries()[0].size, sampleText().size());
    EXPECT_LT(r.entries()[0].compressedSize, r.entries()[0].size);
    for (const ZipEntry &e : r.entries())
        EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(r.find("SPECIES.FPT"), -1);
    EXPECT_EQ(r.find("SPECIES.FPT", true), 1);

    r.extract("species.fpt", dir / "out.fpt");
    EXPECT_EQ(dir.read("out.fpt"), noise(3000));
    extractZipEntry(dir / "backup.zip", "notes/readme.txt", dir / "readme");
    EXPECT_EQ(dir.read("readme"), "made by a test");
    EXPECT_EQ(zipComment(dir / "backup.zip"), "Backup of Example");
    EXPECT_EQ(listZip(dir / "backup.zip").size(), 4u);
}

TEST(ZipArchive, FailedWriteLeavesTheOldArchiveAndNoTemporaryFile)
{
    ScratchDir dir;
    dir.write("a.txt", "a");
    {
        ZipWriter w(dir / "out.zip");
        w.addFile("a.txt", dir / "a.txt");
        w.commit();
    }
    const std::string before = dir.read("out.zip");
    ZipWriter w(dir / "out.zip");
    w.addFile("a.txt", dir / "a.txt");
    w.addFile("gone.txt", dir / "gone.txt");
    EXPECT_EQ(kindOf([&] { w.commit(); }), xbase::ErrorKind::Io);
    EXPECT_EQ(dir.read("out.zip"), before);
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(dir.path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u); // a.txt and out.zip
}

TEST(ZipArchive, ArchiveWithoutEntriesKeepsItsComment)
{
    ScratchDir dir;
    ZipWriter w(dir / "empty.zip");
    w.setComment("nothing here");
    w.commit();
    ZipReader r(dir / "empty.zip");
    EXPECT_TRUE(r.entries().empty());
    EXPECT_EQ(r.comment(), "nothing here");
}

TEST(ZipArchive, MissingForeignAndDamagedArchivesGiveTypedErrors)
{
    ScratchDir dir;
    dir.write("not.zip", "this is not an archive at all, just some text long enough");
    EXPECT_EQ(kindOf([&] { ZipReader r(dir / "missing.zip"); }), xbase::ErrorKind::NotFound);
    EXPECT_EQ(kindOf([&] { ZipReader r(dir / "not.zip"); }), xbase::ErrorKind::CorruptFile);

    // Damage the compressed bytes of the only entry: the checksum catches it on extraction.
    {
        ZipWriter w(dir / "d.zip");
        w.addBytes("text.txt", sampleText());
        w.commit();
    }
    std::string bytes = dir.read("d.zip");
    const size_t data = 30 + std::string("text.txt").size() + 40; // inside the deflated data
    bytes[data] = static_cast<char>(bytes[data] ^ 0x55);
    dir.write("d.zip", bytes);
    dir.write("target.txt", "keep me");
    ZipReader r(dir / "d.zip");
    EXPECT_EQ(kindOf([&] { r.extract("text.txt", dir / "target.txt"); }), xbase::ErrorKind::CorruptFile);
    EXPECT_EQ(dir.read("target.txt"), "keep me");
    EXPECT_EQ(kindOf([&] { r.extract("other.txt", dir / "target.txt"); }), xbase::ErrorKind::NotFound);
}

// Sets the declared (uncompressed) size of every entry, in its local header (offset 22) and
// its central directory record (offset 24), as a forged archive would have it.
void declareSize(std::string &zip, uint32_t size)
{
    const auto patch = [&](const std::string &signature, size_t offset) {
        for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
            for (int i = 0; i < 4; ++i)
                zip[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    patch(std::string("PK\x03\x04", 4), 22);
    patch(std::string("PK\x01\x02", 4), 24);
}

// An archive whose one entry "link" is marked as a symbolic link (python3's zipfile).
void writeLinkArchive(const std::string &path)
{
    const std::string script = "import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "i = zipfile.ZipInfo('link')\n"
                               "i.create_system = 3\n"
                               "i.external_attr = 0o120777 << 16\n"
                               "z.writestr(i, '/etc/passwd')\n"
                               "z.close()\n";
    std::ofstream(path + ".py") << script;
    ASSERT_EQ(toolOutput("python3 '" + path + ".py' '" + path + "'"), "");
}

struct HostileCase {
    const char *name;
    std::function<void(ScratchDir &)> make; // writes "in.zip"
    xbase::ErrorKind expected;
};

class HostileArchives : public ::testing::TestWithParam<HostileCase>
{
};

// Each archive is read in a child whose files may not grow past 64 KB and which may not wait
// long: writing past the declared size or hanging on the open shows as the wrong outcome.
TEST_P(HostileArchives, AreRefusedWithoutWritingOrWaiting)
{
    const HostileCase &c = GetParam();
    ScratchDir dir;
    c.make(dir);
    dir.write("target", "keep me");
    const int outcome = bounded_child::run(
        [&] {
            try {
                ZipReader r(dir / "in.zip");
                r.extract(0, dir / "target");
            } catch (const xbase::Error &e) {
                return 1 + static_cast<int>(e.kind());
            }
            return 0;
        },
        10, [] { bounded_child::limitFileSize(64 * 1024); });
    EXPECT_EQ(outcome, 1 + static_cast<int>(c.expected)) << "0: extracted, -1: hung, else 1 + the error kind";
    EXPECT_EQ(dir.read("target"), "keep me");
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(dir.path()))
        files += e.path().filename().string().starts_with("target") ? 1 : 0;
    EXPECT_EQ(files, 1u); // no temporary left
}

INSTANTIATE_TEST_SUITE_P(
    ZipArchive, HostileArchives,
    ::testing::Values(
        // 200 KB of text declared as 1,000 bytes.
        HostileCase{"longer_than_declared",
                    [](ScratchDir &dir) {
                        ZipWriter w(dir / "in.zip");
                        w.addBytes("big.dbf", std::string(200 * 1024, 'a'));
                        w.commit();
                        std::string bytes = dir.read("in.zip");
                        declareSize(bytes, 1000);
                        dir.write("in.zip", bytes);
                    },
                    xbase::ErrorKind::CorruptFile},
        HostileCase{"symbolic_link", [](ScratchDir &dir) { writeLinkArchive(dir / "in.zip"); },
                    xbase::ErrorKind::CorruptFile},
        HostileCase{"fifo", [](ScratchDir &dir) { ASSERT_EQ(::mkfifo((dir / "in.zip").c_str(), 0600), 0); },
                    xbase::ErrorKind::Io},
        HostileCase{"folder", [](ScratchDir &dir) { fs::create_directory(dir / "in.zip"); },
                    xbase::ErrorKind::Io}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST(ZipArchive, ExtractionsTogetherStopAtTheirRoom)
{
    ScratchDir dir;
    {
        ZipWriter w(dir / "two.zip");
        w.addBytes("a.dbf", noise(600));
        w.addBytes("b.dbf", noise(600));
        w.commit();
    }
    ZipReader r(dir / "two.zip");
    r.setRoom(1000);
    r.extract(0, dir / "a.dbf");
    EXPECT_EQ(r.written(), 600u);
    EXPECT_EQ(kindOf([&] { r.extract(1, dir / "b.dbf"); }), xbase::ErrorKind::Io);
    EXPECT_FALSE(fs::exists(dir / "b.dbf"));
    EXPECT_EQ(r.written(), 600u);
}

} // namespace
