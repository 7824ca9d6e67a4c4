// Dictionary and species-list packages on disk, with archives made by python3's zipfile: which
// package is installed where, and which stay untouched with the message that says why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/prompt.h"
#include "mainwin/packages.h"
#include "platform/ascii.h"
#include "platform/scratch.h"
#include "platform/zip_archive.h"
#include "test_startup_env.h"

namespace fs = std::filesystem;

namespace
{

// Writes a ZIP archive whose entries carry exactly the given names (python3's zipfile keeps
// a ZipInfo's name as it stands); a name "link:NAME" is a symbolic link NAME.
void makeZip(const std::string &path, const std::map<std::string, std::string> &entries)
{
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (const auto &[name, bytes] : entries) {
        const bool link = name.starts_with("link:");
        std::string quoted;
        for (char c : link ? name.substr(5) : name)
            quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
        script += "i = zipfile.ZipInfo('" + quoted + "')\n";
        if (link) script += "i.create_system = 3\ni.external_attr = 0o120777 << 16\n";
        script += "z.writestr(i, '" + bytes + "')\n";
    }
    script += "z.close()\n";
    const std::string file = path + ".py";
    std::ofstream(file) << script;
    ASSERT_EQ(std::system(("python3 '" + file + "' '" + path + "'").c_str()), 0);
    fs::remove(file);
}

struct Package {
    std::string file; // in the base folder
    std::map<std::string, std::string> entries;
};

struct Case {
    const char *name;
    std::vector<Package> packages;
    std::vector<std::string> folders; // made first, below the scratch root ("popup/", "species/floraned/")
    std::vector<std::string> files;   // made first, empty, below the root
    std::vector<std::string> installed; // files expected afterwards below the root
    std::vector<std::string> kept;      // packages still in the base folder
    std::vector<std::string> absent;    // paths that must not exist
    std::vector<std::string> alerts;
};

const std::string failed = mainwin::kPackageFailed;

class PackageCases : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(PackageCases, InstallOrKeep)
{
    const Case &c = GetParam();
    ScratchDir root;
    const std::string base = root.path() + "base/", popup = root.path() + "popup/", flora = root.path() + "species/";
    for (const std::string &folder : {base, popup, flora})
        fs::create_directories(folder);
    for (const std::string &folder : c.folders)
        fs::create_directories(root.path() + folder);
    for (const std::string &file : c.files)
        root.write(file, "");
    for (const Package &p : c.packages)
        makeZip(base + p.file, p.entries);
    // The fixture's names reach the reader as written.
    for (const Package &p : c.packages) {
        std::vector<std::string> names;
        for (const auto &entry : platform::listZip(base + p.file))
            names.push_back(entry.name);
        std::vector<std::string> expected;
        for (const auto &[name, bytes] : p.entries)
            expected.push_back(name.starts_with("link:") ? name.substr(5) : name);
        std::sort(expected.begin(), expected.end());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, expected);
    }

    core::ScopedPrompt prompt;
    mainwin::installPackages(base, popup, flora);

    for (const std::string &file : c.installed)
        EXPECT_TRUE(fs::is_regular_file(root.path() + file)) << file;
    for (const std::string &file : c.kept)
        EXPECT_TRUE(fs::is_regular_file(base + file)) << file;
    for (const std::string &path : c.absent)
        EXPECT_FALSE(fs::exists(root.path() + path)) << path;
    // Packages not kept are gone; no staging folder stays behind.
    for (const Package &p : c.packages) {
        const bool kept = std::find(c.kept.begin(), c.kept.end(), p.file) != c.kept.end();
        EXPECT_EQ(fs::exists(base + p.file), kept) << p.file;
    }
    for (const std::string &folder : {popup, flora})
        for (const std::string &name : startup_test::filesIn(folder))
            EXPECT_FALSE(name.starts_with(".package-")) << name;
    std::vector<std::string> alerts;
    for (std::string text : c.alerts) {
        if (const size_t at = text.find("@BASE@"); at != std::string::npos) text.replace(at, 6, base);
        if (const size_t at = text.find("@ROOT@"); at != std::string::npos) text.replace(at, 6, root.path());
        alerts.push_back(text);
    }
    EXPECT_EQ(prompt.scripted.texts("alert"), alerts);
    // One wait box per package unpacked.
    const size_t unpacked = c.installed.empty() ? 0 : c.packages.size() - c.kept.size();
    EXPECT_EQ(prompt.scripted.texts("wait"), std::vector<std::string>(unpacked, mainwin::kInstallingPackage));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, PackageCases,
    ::testing::Values(
        // One dictionary package, its extension in capitals: unpacked into its own folder, the
        // package and the old popup-list cache erased.
        Case{"one_upper_case_pkp",
             {{"Vegdict.PKP", {{"files.dbf", "f"}, {"dbasedic.dbf", "d"}}}},
             {"popup/Vegdict/"},
             {"popup/Vegdict/hlplists.dbf", "popup/Vegdict/hlplists.fpt"},
             {"popup/Vegdict/files.dbf", "popup/Vegdict/dbasedic.dbf"},
             {},
             {"popup/Vegdict/hlplists.dbf", "popup/Vegdict/hlplists.fpt", "popup/files.dbf"},
             {}},
        // A missing dictionary folder is made.
        Case{"pkp_new_folder",
             {{"new.pkp", {{"files.dbf", "f"}}}},
             {},
             {},
             {"popup/new/files.dbf"},
             {},
             {},
             {}},
        // Two of a kind: neither is installed, both stay.
        Case{"two_pkp",
             {{"a.pkp", {{"files.dbf", "a"}}}, {"b.pkp", {{"files.dbf", "b"}}}},
             {},
             {},
             {},
             {"a.pkp", "b.pkp"},
             {"popup/a", "popup/b"},
             {}},
        // The Dutch list under its other name.
        Case{"nederlnd_into_floraned",
             {{"NEDERLND.pks", {{"species.dbf", "s"}}}},
             {"species/floraned/"},
             {},
             {"species/floraned/species.dbf"},
             {},
             {"species/nederlnd"},
             {}},
        Case{"pks_and_pkp",
             {{"Heath.pks", {{"species.dbf", "s"}}}, {"d.pkp", {{"files.dbf", "f"}}}},
             {},
             {},
             {"species/heath/species.dbf", "popup/d/files.dbf"},
             {},
             {},
             {}},
        // Entries that are not plain file names refuse the whole package: nothing is written.
        Case{"dotdot_entry",
             {{"evil.pkp", {{"../x", "x"}, {"files.dbf", "f"}}}},
             {},
             {},
             {},
             {"evil.pkp"},
             {"x", "popup/x", "popup/evil/files.dbf"},
             {failed + "\r\nEntry \"../x\" of @BASE@evil.pkp: \"..\""}},
        Case{"absolute_entry",
             {{"abs.pks", {{"/tmp/x", "x"}}}},
             {},
             {},
             {},
             {"abs.pks"},
             {"species/abs/x"},
             {failed + "\r\nEntry \"/tmp/x\" of @BASE@abs.pks: an absolute path"}},
        Case{"backslash_entry",
             {{"back.pkp", {{"a\\b", "x"}}}},
             {},
             {},
             {},
             {"back.pkp"},
             {"popup/back/a\\b", "popup/back/b"},
             {failed + "\r\nEntry \"a\\b\" of @BASE@back.pkp: a backslash"}},
        Case{"folder_entry",
             {{"sub.pkp", {{"sub/x", "x"}}}},
             {},
             {},
             {},
             {"sub.pkp"},
             {"popup/sub/sub", "popup/sub/x"},
             {failed + "\r\nEntry \"sub/x\" of @BASE@sub.pkp: a folder part"}},
        // A target folder that cannot be made (a file has its name): reported, the package
        // stays, and nothing goes into the popup folder itself.
        Case{"target_not_made",
             {{"blocked.pkp", {{"files.dbf", "f"}}}},
             {},
             {"popup/blocked"},
             {},
             {"blocked.pkp"},
             {"popup/files.dbf"},
             {failed + "\r\nCan not create directory @ROOT@popup/blocked"}},
        Case{"species_target_not_made",
             {{"Blocked.pks", {{"species.dbf", "s"}}}},
             {},
             {"species/blocked"},
             {},
             {"Blocked.pks"},
             {"species/species.dbf"},
             {failed + "\r\nCan not create directory @ROOT@species/blocked"}},
        // A symbolic link is no file to unpack: the package stays, and the folder made for it
        // goes again.
        Case{"link_entry",
             {{"linked.pkp", {{"files.dbf", "f"}, {"link:soil.dbf", "/etc/passwd"}}}},
             {},
             {},
             {},
             {"linked.pkp"},
             {"popup/linked", "popup/soil.dbf"},
             {failed + "\r\nEntry \"soil.dbf\" of @BASE@linked.pkp: a symbolic link"}},
        // Stems that name no folder of their own (the popup or species folder itself, or the
        // one above it): refused, the package stays.
        Case{"dot_stem_pkp",
             {{"..pkp", {{"files.dbf", "f"}}}},
             {},
             {},
             {},
             {"..pkp"},
             {"popup/files.dbf", "files.dbf"},
             {failed + "\r\nThe package name \"..pkp\" names no folder"}},
        Case{"dotdot_stem_pkp",
             {{"...pkp", {{"files.dbf", "f"}}}},
             {},
             {},
             {},
             {"...pkp"},
             {"popup/files.dbf", "files.dbf"},
             {failed + "\r\nThe package name \"...pkp\" names no folder"}},
        Case{"dot_stem_pks",
             {{"..pks", {{"species.dbf", "s"}}}},
             {},
             {},
             {},
             {"..pks"},
             {"species/species.dbf", "species.dbf"},
             {failed + "\r\nThe package name \"..pks\" names no folder"}},
        Case{"dotdot_stem_pks",
             {{"...pks", {{"species.dbf", "s"}}}},
             {},
             {},
             {},
             {"...pks"},
             {"species/species.dbf", "species.dbf"},
             {failed + "\r\nThe package name \"...pks\" names no folder"}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
