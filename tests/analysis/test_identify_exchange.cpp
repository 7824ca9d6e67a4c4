// The files the identification programs read: "associa.dat" for each program year and
// option, "syndiat.cmd", numbers as the programs read them, Wine's drive mapping, the
// SynDiaT user folder and the listed reference systems.
#include "analysis/identify.h"
#include "platform/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

using analysis::AssociaOptions;
using Lines = std::vector<std::string>;

TEST(IdentifyExchange, AssociaDatForEachYearAndOption)
{
    // Both folders end in a slash because file names are simply appended to them.
    const std::string ident = "/data/ident/", w = "/tmp/w/";
    AssociaOptions plain;
    AssociaOptions absent = plain;
    // Clearing ignore is what brings the "u" into the flag line of the 2005 and 2006 cases below.
    absent.ignore = false;
    struct Case {
        int version;
        AssociaOptions options;
        bool diagnostics, save;
        std::string system;
        Lines lines;
    };
    // A flag line starting with "*" appears only when there is a flag to give, and it moves all
    // later lines down by one. The "d" needs both diagnostics and Save. Version 2005 adds the
    // dummy file and the .syn file after the system. The line after the export file is "0" for
    // PG-2005 in any spelling of upper and lower case and "1" for PG-01-43.
    const Case cases[] = {
        {2006,
         plain,
         false,
         false,
         "PG-01-43",
         {"/data/ident/PG-01-43.sys", "", "/tmp/w/pwexport.cc!", "1", "1", "0", "0.6", "20", "10"}},
        {2006,
         absent,
         true,
         true,
         "pg-2005",
         {"*ud", "/data/ident/pg-2005.sys", "", "/tmp/w/pwexport.cc!", "0", "1", "0", "0.6", "20", "10"}},
        // Diagnostics without Save: no "d".
        {2006,
         absent,
         true,
         false,
         "PG-01-43",
         {"*u", "/data/ident/PG-01-43.sys", "", "/tmp/w/pwexport.cc!", "1", "1", "0", "0.6", "20", "10"}},
        {2006,
         plain,
         true,
         true,
         "PG-2005",
         {"*d", "/data/ident/PG-2005.sys", "", "/tmp/w/pwexport.cc!", "0", "1", "0", "0.6", "20", "10"}},
        {2005,
         plain,
         false,
         true,
         "PG-01-43",
         {"/data/ident/PG-01-43.sys", "/tmp/w/dummy.txt", "/data/ident/PG-01-43.syn", "",
          "/tmp/w/pwexport.cc!", "1", "1", "0", "0.6", "20", "10"}},
        {2005,
         absent,
         true,
         true,
         "pg-2005",
         {"*ud", "/data/ident/pg-2005.sys", "/tmp/w/dummy.txt", "/data/ident/pg-2005.syn", "",
          "/tmp/w/pwexport.cc!", "0", "1", "0", "0.6", "20", "10"}},
        // Older programs get no flag line, whatever is asked.
        {2004,
         absent,
         true,
         true,
         "PG-01-43",
         {"/data/ident/PG-01-43.sys", "", "/tmp/w/pwexport.cc!", "1", "1", "0", "0.6", "20", "10"}},
        {2004,
         plain,
         false,
         false,
         "Pg-2005",
         {"/data/ident/Pg-2005.sys", "", "/tmp/w/pwexport.cc!", "0", "1", "0", "0.6", "20", "10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.system);
        // The .syn path is passed for every version, though only the 2005 cases expect it among
        // the lines.
        EXPECT_EQ(analysis::associaDatLines(c.version, c.options, c.diagnostics, c.save, ident, c.system,
                                            ident + c.system + ".syn", w, ""),
                  c.lines);
    }
    // Numbers in plain decimals, the dialogs' defaults and steps included.
    AssociaOptions d = analysis::kAssociaDefaults;
    d.weight = 0.05;
    // In binary this sum is slightly more than 0.15, so printing all its digits would put a tail
    // such as 0.15000000000000002 into the file.
    d.extra = 0.1 + 0.05;
    const Lines all = analysis::associaDatLines(2006, d, false, false, ident, "X", "", w, "");
    // Counting from the end finds the five numbers whether or not a flag line or extra file lines
    // precede them. kAssociaDefaults differs from a default AssociaOptions here: 0.4 and 5 where
    // the cases above have 0.6 and 10.
    const Lines tail(all.end() - 5, all.end());
    EXPECT_EQ(tail, (Lines{"0.05", "0.15", "0.4", "20", "5"}));
    // Each line gets its line end, the last and the empty ones too.
    EXPECT_EQ(analysis::crlfText({"a", ""}), "a\r\n\r\n");
}

TEST(IdentifyExchange, WinePathsAndSyndiatControlFile)
{
    // Without a drive the path stays as it is. With one, the drive is put in front and every slash
    // becomes a backslash.
    EXPECT_EQ(analysis::exchangePath("/tmp/w/pwexport.cc!", ""), "/tmp/w/pwexport.cc!");
    EXPECT_EQ(analysis::exchangePath("/tmp/w/pwexport.cc!", "Z:"), "Z:\\tmp\\w\\pwexport.cc!");
    // Default options without diagnostics give no flag line, so index 2 is the export file, after
    // the system and the empty line.
    EXPECT_EQ(analysis::associaDatLines(2006, {}, false, false, "/i/", "S", "", "/w/", "Z:")[2],
              "Z:\\w\\pwexport.cc!");

    // The Options line is written only when its text is not empty, and the flag chooses between
    // Batch and Interactive.
    EXPECT_EQ(analysis::syndiatCmdLines("/w/", "Qrn_veg", "Qrn_veg", true, ""),
              (Lines{"InFileType = cnd", "InFileName = /w/pwexport.cc!", "Syntaxa = Qrn_veg",
                     "ResFileName = /w/pwexport.sdr", "Options = Qrn_veg", "AutoRun = Batch"}));
    EXPECT_EQ(analysis::syndiatCmdLines("/w/", "Torbalin", "", false, "Z:"),
              (Lines{"InFileType = cnd", "InFileName = Z:\\w\\pwexport.cc!", "Syntaxa = Torbalin",
                     "ResFileName = Z:\\w\\pwexport.sdr", "AutoRun = Interactive"}));
}

TEST(IdentifyExchange, SyndiatUserFolder)
{
    ScratchDir dir;
    // Only Me is created, so the path to Gone in the third case is well formed but leads nowhere.
    std::filesystem::create_directories(dir / "Users/Me");
    struct Case {
        std::string ini;
        std::string drive;
        std::string expected;
    };
    // The key is found in any case and with or without a section or blanks around the equals sign.
    // Trailing blanks are dropped, drive and backslashes are turned back into a local path, and
    // the result ends in exactly one slash.
    const Case cases[] = {
        {"[General]\r\nuserpath = " + dir / "Users/Me" + "  \r\n", "", dir / "Users/Me/"},
        {"UserPath=Z:" + dir / "Users\\Me\\" + "\r\n", "Z:", dir / "Users/Me/"},
        {"USERPATH=" + dir / "Users/Gone" + "\r\n", "", ""}, // a folder that does not exist
        {"Other=1\r\n", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        // Each case overwrites the same file, so no line of an earlier case can answer for a later
        // one.
        dir.write("FieldRec2.INI", c.ini);
        EXPECT_EQ(analysis::USERPATH(dir.path(), c.drive), c.expected);
    }
    // With the file gone the answer is empty text, the same as for a file without the key.
    std::filesystem::remove(dir / "FieldRec2.INI");
    EXPECT_EQ(analysis::USERPATH(dir.path()), "");
}

TEST(IdentifyExchange, ReferenceSystemsByTheirRealNames)
{
    ScratchDir dir;
    // Both spellings of the extension must be found and the text file left out.
    for (const char *f : {"PG-01-43.SYS", "pg-2005.sys", "notes.txt", "qrn_veg.sys"})
        dir.write(f, "x");
    // Each entry pairs a display name, capital first and the rest small, with the file's real
    // spelling. The real one is needed to build a path on a file system that tells upper from
    // lower case.
    EXPECT_EQ(analysis::referenceSystems(dir.path(), "sys"),
              (std::vector<analysis::ReferenceSystem>{
                  {"Pg-01-43", "PG-01-43"}, {"Pg-2005", "pg-2005"}, {"Qrn_veg", "qrn_veg"}}));
    EXPECT_TRUE(analysis::referenceSystems(dir / "none/", "sys").empty());
}
