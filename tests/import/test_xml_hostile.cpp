// Hostile interchange files: names that would leave their folder, template rows naming paths
// or calling programs, field descriptions out of range, numbers out of range, and bytes a
// text file should not hold. Every file is refused or read in part; outside the open
// database's folder nothing changes but the one folder the dialog approved, nothing the
// file names is run, and every refusal is logged or shown.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "import/xml_import_env.h"

namespace
{

using namespace xml_import_test;
namespace fs = std::filesystem;

// Every file below `root` with a hash of its bytes, but those below the skipped folders.
std::map<std::string, size_t> tree(const std::string &root, const std::vector<std::string> &skipped)
{
    std::map<std::string, size_t> files;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        const std::string path = e.path().string();
        bool skip = false;
        for (const std::string &s : skipped)
            skip = skip || path.starts_with(s);
        if (skip || !e.is_regular_file()) continue;
        std::ifstream in(path, std::ios::binary);
        files[path] = std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

struct Case {
    const char *name;
    std::function<void(Package &)> change;
    std::function<void(importing::ImportXmlForm &)> fill;
    const char *approved; // a folder below the root the dialog approved, "" none
    std::vector<std::string> logged;   // lines the log must hold
    std::vector<std::string> shown;    // messages that must have been shown
    std::function<void(std::string &)> raw = {}; // changes the file's bytes as they are
};

Package base()
{
    Package p;
    p.plots = plot("1", "releve_nr=\"1\" coverscale=\"02\"", {}, {{"101", "r", "0"}});
    p.species = {speciesRecord(101, "ACHIMIL", "Achillea millefolium", "L.")};
    return p;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const char *name : {"..", "../x", "/tmp/x", "a:b"}) {
        all.push_back({"list", [=](Package &p) { p.speciesList = name; }, {}, "", {}, {}});
        all.push_back({"dictionary", [=](Package &p) { p.dictionary = name; }, {}, "", {}, {}});
    }
    all.push_back(
        {"template",
         [](Package &p) {
             p.dictionary = "newdict";
             p.templ = {"|<Template>",
                        "||<Files>",
                        "|||<record file_nr=\"1\" file_name=\"/abs/x\" file_desc=\"Dictionary\"/>",
                        "|||<record file_nr=\"5\" file_name=\"..\\..\\x\" file_desc=\"REFERENCES\"/>",
                        "|||<record file_nr=\"6\" file_name=\"C:\\x\\pwscale\" file_desc=\"Cover scales\" "
                        "file_tag=\"CODE\" file_menu=\"true\" array_pos=\"1\" file_local=\"false\"/>",
                        "|||<record file_nr=\"7\" file_name=\"..\" file_desc=\"Up\"/>",
                        "||</Files>",
                        "||<Dbasedic>",
                        "|||<record file_nr=\"2\" field_name=\"RELEVE_NR\" field_type=\"N\" field_len=\"6\" "
                        "field_dec=\"0\" field_pict=\"\" field_disp=\"\" field_eval=\"Run(&quot;touch MARKER&quot;)\"/>",
                        "||</Dbasedic>",
                        "|</Template>"};
         },
         {}, "popup/newdict/",
         {"Template row with file name '/abs/x' not taken over", "Template row with file name '..' not taken over"},
         {}});
    all.push_back({"fields",
                   [](Package &p) {
                       std::vector<std::string> udfs = {udf("huge", "C", 99999999, 0, "x"), udf("negdec", "N", 5, -3, "1"),
                                                        udf("xtype", "X", 5, 0, "1"), udf("a b", "C", 5, 0, "1"),
                                                        udf("1a", "C", 5, 0, "1")};
                       for (int i = 0; i < 400; ++i)
                           udfs.push_back(udf("f" + std::to_string(i) + "x", "C", 200, 0, "v"));
                       p.plots = plot("1", "releve_nr=\"1\" coverscale=\"02\"", udfs, {{"101", "r", "0"}});
                   },
                   {}, "",
                   {"Field 'huge' has a width out of range (1-254): not added",
                    "Field 'negdec' has decimals out of range: not added",
                    "Field 'xtype' has a type that cannot be imported: not added",
                    "Field 'a b' is not a valid field name: not added", "Field '1a' is not a valid field name: not added",
                    "does not fit into the table: not added"},
                   {}});
    all.push_back({"numbers",
                   [](Package &p) {
                       p.plots = plot("1234567", "releve_nr=\"1234567\" coverscale=\"02\"", {}, {{"101", "r", "0"}});
                       const auto more = plot("2", "releve_nr=\"2\" coverscale=\"02\"", {}, {{"101", "r", "77"}});
                       p.plots.insert(p.plots.end(), more.begin(), more.end());
                       p.lookups = {"||<Coverscale_list>",
                                    "|||<coverscale_record>",
                                    "||||<code>05</code>",
                                    "||||<description>Huge</description>",
                                    "||||<data_record code=\"h\" percentage=\"1e308\"/>",
                                    "||||<data_record code=\"w\" percentage=\"123456789\"/>",
                                    "|||</coverscale_record>",
                                    "||</Coverscale_list>"};
                   },
                   [](importing::ImportXmlForm &f) { f.updatePopupLists = true; }, "popup/",
                   {"Releve number (1234567) out of range: releve not imported",
                    "Species row (101, layer 77) out of range: not imported",
                    "Percentage of cover code (w) of method 'Huge' out of range"},
                   {}});
    all.push_back({"bytes",
                   [](Package &p) {
                       p.plots = plot("3", "releve_nr=\"3\" coverscale=\"02\" remarks=\"a\x81" "b\"",
                                      {udf(std::string("n\0l", 3), "C", 5, 0, "v"),
                                       "ispredefined=\"false\" name=\"open\" type=\"C\" len=\"5\" dec=\"0\" value=\"abc"},
                                      {{"101", "r", "0"}});
                   },
                   {}, "", {"Field 'n"}, {},
                   [](std::string &bytes) { bytes.insert(0, "\xEF\xBB\xBF"); }});
    all.push_back({"long line", [](Package &) {}, {}, "", {}, {}, [](std::string &bytes) {
                       const size_t plots = bytes.find("<Plots>");
                       bytes.insert(plots, std::string(20 << 20, 'x') + "\r\n");
                   }});
    return all;
}

class XmlHostile : public ::testing::Test
{
  protected:
    XmlEnv t;
};

TEST_F(XmlHostile, RefusedOrReadInPartNothingOutsideChanges)
{
    const std::string root = t.env.root.path();
    const std::vector<Case> all = cases();
    for (size_t i = 0; i < all.size(); ++i) {
        const Case &c = all[i];
        SCOPED_TRACE(c.name);
        database::CLOSEDATABASE();
        // A hostile template may have become the current dictionary.
        t.g().SetDict("");
        const auto db = t.target("db" + std::to_string(i));
        t.scripted().log.clear();
        t.windows.fill = c.fill;
        // The settings file (the current dictionary) is neither a base nor a temporary folder.
        std::vector<std::string> skipped = {db->path, root + "in.xml", t.errors.cFile, root + "config/"};
        if (*c.approved) skipped.push_back(root + c.approved);
        // The species list's index may be rebuilt when it is opened writable.
        skipped.push_back(t.access().cFloraDir + "floraned/species.cdx");
        const auto before = tree(root, skipped);
        Package p = base();
        c.change(p);
        const std::string path = t.file(p.lines());
        if (c.raw) {
            std::string bytes = XmlEnv::slurp(path);
            c.raw(bytes);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }
        // Every question is answered Yes: the dialog's own approvals.
        t.import(path, {true, true, true, true});
        const auto after = tree(root, skipped);
        for (const auto &[file, hash] : after)
            EXPECT_TRUE(before.contains(file) && before.at(file) == hash) << "changed: " << file;
        for (const auto &[file, hash] : before)
            EXPECT_TRUE(after.contains(file)) << "gone: " << file;

        EXPECT_FALSE(fs::exists(root + "MARKER"));
        EXPECT_FALSE(fs::exists("MARKER"));
        const auto lines = t.logLines();
        for (const std::string &text : c.logged)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string &line) { return line.find(text) != std::string::npos; }))
                << text;
        // A file refused before the dialog closed tells why.
        if (t.windows.shown.empty() || t.scripted().texts("noyes").empty()) {
            EXPECT_FALSE(t.scripted().texts("alert").empty() && t.scripted().texts("stop").empty() &&
                         lines.empty());
        }
        t.windows.shown.clear();
    }
}

} // namespace
