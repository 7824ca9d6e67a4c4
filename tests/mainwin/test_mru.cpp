// The recently-used lists: their items in the menu and their section of the settings file,
// read back by an independent reader (python3's configparser).
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/catalogue.h"
#include "mainwin/mru.h"
#include "platform/scratch.h"
#include "species/flora.h"

using mainwin::TMru;

namespace
{

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The section's keys and values as configparser reads them (keys in file order, exactly as
// spelled; a value's tab shown as "<TAB>"). "missing" when the section is not there.
Pairs readSection(const std::string &file, const std::string &section)
{
    // The parser is set to change as little as possible: interpolation off keeps a "%" literal,
    // "=" as the sole delimiter leaves colons alone, optionxform=str keeps the case of keys, and
    // latin-1 can decode every byte. A missing section still exits with 0, so it comes back as the
    // single pair ("missing", "") and not as a failed run. configparser strips blanks and tabs at
    // the ends of values, so those can't be checked through this reader.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser(interpolation=None,delimiters=('=',),strict=False)\n"
                               "c.optionxform=str\n"
                               "c.read(sys.argv[1],encoding='latin-1')\n"
                               "s=sys.argv[2]\n"
                               "if not c.has_section(s): print('missing'); sys.exit(0)\n"
                               "for k,v in c.items(s): print(k+'\\x1f'+v.replace('\\t','<TAB>'))\n";
    // Handed over in the environment because the shell does not rescan an expanded variable for
    // quotes, so the script's own quotes and newlines reach python3 intact.
    setenv("MRU_SCRIPT", script.c_str(), 1);
    FILE *p = ::popen(("python3 -c \"$MRU_SCRIPT\" '" + file + "' '" + section + "'").c_str(), "r");
    Pairs out;
    if (!p) return out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, p)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // The unit separator splits key from value, so a value may itself contain "=". A line
        // without one, such as "missing", becomes a key with an empty value.
        const auto sep = line.find('\x1f');
        if (sep == std::string::npos)
            out.emplace_back(line, "");
        else
            out.emplace_back(line.substr(0, sep), line.substr(sep + 1));
    }
    // A python3 that is absent or raises an error gives a non-zero status here; otherwise its lack
    // of output would pass for an empty section.
    EXPECT_EQ(pclose(p), 0) << "configparser failed on " << file;
    return out;
}

// Builds what readSection should return for a list: keys count from "1" and tabs are spelled out,
// so {"Heide\tCommon"} gives {"1", "Heide<TAB>Common"}.
Pairs numbered(const std::vector<std::string> &values)
{
    Pairs out;
    int key = 0;
    for (const std::string &v : values) {
        std::string shown = v;
        // Ends because the replacement text contains no tab, so each pass leaves one fewer.
        for (size_t at; (at = shown.find('\t')) != std::string::npos;)
            shown.replace(at, 1, "<TAB>");
        out.emplace_back(std::to_string(++key), shown);
    }
    return out;
}

// Texts keep their "&" mnemonic marks, and a separator shows as "---", so one comparison covers
// order, numbering and separators.
std::vector<std::string> prompts(const QMenu &menu)
{
    std::vector<std::string> out;
    for (const QAction *a : menu.actions())
        out.push_back(a->isSeparator() ? "---" : a->text().toStdString());
    return out;
}

// The section under test sits between two others, so a rewrite that spills over in either
// direction shows up. With no values the section header is still written, with no keys below it.
std::string initial(const std::vector<std::string> &values, const std::string &section)
{
    std::string text = "[User]\r\nLast_user=manager\r\n[" + section + "]\r\n";
    int key = 0;
    for (const std::string &v : values)
        text += std::to_string(++key) + "=" + v + "\r\n";
    return text + "[Format]\r\nDecimal=.\r\n";
}

// One row of the table below: start from `before`, save each of `saved` in order, expect `after`.
// Position 0 is the newest entry, the top of the menu.
struct SaveCase {
    const char *name;
    int maxItems;
    std::vector<std::string> before; // section values at start
    std::vector<std::string> saved;  // entries saved in turn
    std::vector<std::string> after;  // the section afterwards, keys "1" to n
};

class MruSave : public ::testing::TestWithParam<SaveCase>
{
};

} // namespace

// Checks three views of one list against the same expectation: the menu's items, entries() and the
// file on disk. Nothing is flushed or closed between Save and the reading, so Save itself must
// have written the file.
TEST_P(MruSave, ListAndSectionAfterwards)
{
    const SaveCase &c = GetParam();
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    dir.write("pwdesk.ini", initial(c.before, "Mru popups"));
    QMenu menu;
    auto *list = new TMru(ini, "Mru popups", c.maxItems, "Open popup list", {}, &menu, 0);
    for (const std::string &item : c.saved)
        list->Save(item);

    std::vector<std::string> expectedPrompts;
    int n = 0;
    // The expected prompts come from mruPrompt itself, so this test checks order and count; the
    // literal form, such as "&1 Heukels", is pinned by the tests further down.
    for (const std::string &v : c.after)
        expectedPrompts.push_back(mainwin::mruPrompt(++n, v));
    EXPECT_EQ(prompts(menu), expectedPrompts);
    EXPECT_EQ(list->entries(), c.after);
    EXPECT_EQ(readSection(ini, "Mru popups"), numbered(c.after));
    // The rest of the file is untouched.
    EXPECT_EQ(readSection(ini, "Format"), (Pairs{{"Decimal", "."}}));
    EXPECT_EQ(readSection(ini, "User"), (Pairs{{"Last_user", "manager"}}));

    // A new list over the same file (the next start) shows the same entries.
    QMenu again;
    // Declared after its menu, so it is destroyed before it.
    TMru reread(ini, "Mru popups", c.maxItems, "Open popup list", {}, &again, 0);
    EXPECT_EQ(reread.entries(), c.after);
}

// In EleventhDropsOldest the limit is 10, so saving d11 pushes d10 off the end. In
// LineBreakBecomesBlank "\r" and "\n" each turn into a blank, hence two between a and b; a raw
// line break would split the entry over two lines of the file. Each name becomes part of a test
// name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MruSave,
    ::testing::Values(
        SaveCase{"MovesToTop", 40, {"A", "B", "C"}, {"B"}, {"B", "A", "C"}},
        SaveCase{"NewOnTop", 40, {"A", "B"}, {"C"}, {"C", "A", "B"}},
        SaveCase{"TopStays", 40, {"A", "B"}, {"A"}, {"A", "B"}},
        SaveCase{"IntoEmpty", 40, {}, {"Database dictionary"}, {"Database dictionary"}},
        SaveCase{"EleventhDropsOldest",
                 10,
                 {"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10"},
                 {"d11"},
                 {"d11", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}},
        SaveCase{"TabAndDash",
                 10,
                 {"Heide\tPrivate"},
                 {"Duinen - kust\tCommon", "Heide\tPrivate"},
                 {"Heide\tPrivate", "Duinen - kust\tCommon"}},
        // A single-user database has an empty area: its entry ends with a tab, which the
        // settings file does not keep; the entry read back is the same entry.
        SaveCase{"TrailingTabIsTheSameEntry", 10, {"Heide"}, {"Heide\t", "Bos\t", "Heide\t"}, {"Heide", "Bos"}},
        SaveCase{"BlankEntryIgnored", 10, {"A"}, {"  ", ""}, {"A"}},
        SaveCase{"LineBreakBecomesBlank", 10, {}, {"a\r\nb"}, {"a  b"}},
        SaveCase{"AmpersandKept", 10, {}, {"T&R plots - x y"}, {"T&R plots - x y"}}),
    [](const auto &info) { return std::string(info.param.name); });

// With a limit of 10, key 11 is not read, the empty 2 and 4 are skipped, and 3 is trimmed and
// moves up to number 2. Saving then rewrites the section as keys 1 to 3, so 4 and 11 must be gone
// from the file too.
TEST(Mru, NewSkipsEmptyValuesAndStaleKeysGo)
{
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    dir.write("pwdesk.ini", "[Mru species]\n1=Heukels\n2=\n3=  Flora ned  \n11=beyond\n4=\n");
    QMenu menu;
    auto *list = new TMru(ini, "Mru species", 10, "Open species list", {}, &menu, 0);
    EXPECT_EQ(prompts(menu), (std::vector<std::string>{"&1 Heukels", "&2 Flora ned"}));
    list->Save("Oberdorfer");
    EXPECT_EQ(readSection(ini, "Mru species"), numbered({"Oberdorfer", "Heukels", "Flora ned"}));
}

// The enabled state has to travel with its entry. Before: A on, B off, C on. After C moves up: C
// on, A on, B off. Were states tied to positions, A would now be the disabled one.
TEST(Mru, MovingUpShiftsEnabledStates)
{
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    dir.write("pwdesk.ini", initial({"A", "B", "C"}, "Mru popups"));
    QMenu menu;
    auto *list = new TMru(ini, "Mru popups", 40, "Open popup list", {}, &menu, 0);
    list->items()[1]->setEnabled(false); // B
    list->Save("C");
    // C on top and enabled; A and B each took the state of the one above them.
    ASSERT_EQ(list->entries(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(list->items()[0]->isEnabled());
    EXPECT_TRUE(list->items()[1]->isEnabled());
    EXPECT_FALSE(list->items()[2]->isEnabled());
}

TEST(Mru, ClearRemovesItemsSeparatorAndSection)
{
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    dir.write("pwdesk.ini", initial({"A", "B"}, "Mru databases"));
    QMenu menu;
    menu.addAction("&Open");
    menu.addAction("&Close");
    // This menu already holds two items, and a separator is expected between them and the entries.
    auto *list = new TMru(ini, "Mru databases", 10, "Open database", {}, &menu);
    EXPECT_EQ(prompts(menu), (std::vector<std::string>{"&Open", "&Close", "---", "&1 A", "&2 B"}));
    EXPECT_EQ(list->items()[0]->statusTip().toStdString(), "Open database");

    list->Clear();
    EXPECT_EQ(prompts(menu), (std::vector<std::string>{"&Open", "&Close"}));
    // The header itself must go, not just the keys: an empty section would read back as no pairs
    // instead of "missing".
    EXPECT_EQ(readSection(ini, "Mru databases"), (Pairs{{"missing", ""}}));
    EXPECT_EQ(readSection(ini, "Format"), (Pairs{{"Decimal", "."}}));

    // A cleared list stays usable: the next Save brings back the separator and the section, and
    // numbering restarts at 1.
    list->Save("C");
    EXPECT_EQ(prompts(menu), (std::vector<std::string>{"&Open", "&Close", "---", "&1 C"}));
    EXPECT_EQ(readSection(ini, "Mru databases"), numbered({"C"}));
}

// The action receives the bare entry, tab included, without the "&2 " of its prompt.
TEST(Mru, ItemRunsItsActionWithTheEntry)
{
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    dir.write("pwdesk.ini", initial({"Heide - groep\tCommon", "Bos"}, "Mru databases"));
    QMenu menu;
    std::vector<std::string> ran;
    auto *list = new TMru(
        ini, "Mru databases", 10, "Open database",
        [&](const std::string &text, TMru &mru) {
            ran.push_back(text);
            // Saving from inside the action reorders the list while the item's trigger is still
            // running, so Save has to cope with that.
            mru.Save(text);
        },
        &menu, 0);
    list->items()[1]->trigger();
    // items() is asked again because the first run changed the order: Bos moved to the top, so
    // index 1 now holds the Heide entry, and running that puts it back on top.
    list->items()[1]->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"Bos", "Heide - groep\tCommon"}));
    EXPECT_EQ(readSection(ini, "Mru databases"), numbered({"Heide - groep\tCommon", "Bos"}));
}

// Only the first blank counts, so "&2 a b" keeps "a b". Text without a blank comes back whole, and
// "&3 " gives an empty string.
TEST(Mru, NoNumberTakesTheTextAfterTheFirstBlank)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&1 Heide", "Heide"}, {"&10 Duinen - kust\tCommon", "Duinen - kust\tCommon"},
        {"&2 a b", "a b"},     {"plain", "plain"},
        {"", ""},              {"&3 ", ""}};
    for (const auto &[prompt, text] : cases)
        EXPECT_EQ(mainwin::NONUMBER(prompt), text) << prompt;
}

TEST(Mru, ServesTheLowerSubsystemsUntilItsMenuGoes)
{
    ScratchDir dir;
    // No settings file is written beforehand, so the first save has to create it.
    const std::string ini = dir / "pwdesk.ini";
    auto menus = std::make_unique<QMenu>();
    // Called with a list, OMRUDBASES registers it and hands it back; called without one, as at the
    // end, it returns the current registration.
    auto *dbs = mainwin::OMRUDBASES(new TMru(ini, "Mru databases", 10, "Open database", {}, menus.get(), 0));
    auto *species = new TMru(ini, "Mru species", 100, "Open species list", {}, menus.get());
    auto *popups = new TMru(ini, "Mru popups", 40, "Open popup list", {}, menus.get());
    mainwin::setMruSpecies(species);
    mainwin::setMruPopups(popups);
    // Fatal checks, since the pointers are dereferenced right after.
    ASSERT_NE(database::databaseMru(), nullptr);
    ASSERT_NE(species::mruSpecies(), nullptr);
    ASSERT_NE(core::mruPopups(), nullptr);

    database::databaseMru()->save("Heide\tPrivate");
    // The local variable `species` does not get in the way here: a name before "::" is looked up
    // among namespaces and types, not variables.
    species::mruSpecies()->save("Heukels");
    core::mruPopups()->save("Database dictionary");
    core::mruPopups()->save("Observers");
    EXPECT_EQ(dbs->entries(), (std::vector<std::string>{"Heide\tPrivate"}));
    EXPECT_EQ(readSection(ini, "Mru species"), numbered({"Heukels"}));
    EXPECT_EQ(readSection(ini, "Mru popups"), numbered({"Observers", "Database dictionary"}));
    core::mruPopups()->clear();
    EXPECT_EQ(readSection(ini, "Mru popups"), (Pairs{{"missing", ""}}));

    // Ending the menu's life must also withdraw its lists, so the getters return null and not a
    // stale pointer. The local list pointers are not to be used from here on.
    menus.reset();
    EXPECT_EQ(database::databaseMru(), nullptr);
    EXPECT_EQ(species::mruSpecies(), nullptr);
    EXPECT_EQ(core::mruPopups(), nullptr);
    EXPECT_EQ(mainwin::OMRUDBASES(), nullptr);
    EXPECT_EQ(mainwin::OMRUSPECIES(), nullptr);
}
