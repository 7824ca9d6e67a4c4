// The catalogue tree, the picker's OK, the catalogue dialog's refusals and the commands that
// open a database from the catalogue or from the recently-used list.
#include "database/opendb_env.h"

#include "database/catalogue.h"

namespace
{

using namespace opendb_test;

// Writes each browse call down as a word in call order, so a test can compare a whole sequence
// such as "close", "open". A header browse opened in default order gets its own word, "open
// default".
struct FakeOpener : database::HeaderBrowseOpener {
    std::vector<std::string> calls;
    void openHeaderBrowse(bool defaultOrder) override { calls.push_back(defaultOrder ? "open default" : "open"); }
    void openMultiBrowse() override { calls.push_back("multi"); }
    void closeHeaderBrowse() override { calls.push_back("close"); }
};

// Keeps items in the order they were saved, without merging duplicates, so a second save of the
// same item would show up as an extra entry.
struct FakeMru : database::DatabaseMru {
    std::vector<std::string> items;
    void save(const std::string &item) override { items.push_back(item); }
    void clear() override { items.clear(); }
};

// Picks the given positions of the first node that holds databases.
struct FakeCatalogue : database::CatalogueWindow {
    // Zero-based indexes into the chosen node's databases, handed to SELECTOKE in this order. Left
    // empty, they lead to its refusal.
    std::vector<int> positions;
    std::vector<database::CatalogueRequest> requests;
    bool select(const database::CatalogueRequest &request) override
    {
        // Recorded before anything can return, so a test can check what was asked for even when
        // the answer is false.
        requests.push_back(request);
        auto tree = database::DBASETREE(request.bothAreas);
        // Held in a std::function because the lambda calls itself. The pointers it returns point
        // into `tree`, which therefore has to live until the end of select.
        std::function<const database::DbNode *(const std::vector<database::DbNode> &)> first =
            [&](const std::vector<database::DbNode> &nodes) -> const database::DbNode * {
            for (const auto &n : nodes) {
                // A node's own databases come before those of its children, so a database directly
                // under a species list is found before one in a group folder.
                if (!n.databases.empty()) return &n;
                if (const auto *c = first(n.children)) return c;
            }
            return nullptr;
        };
        const database::DbNode *node = first(tree);
        if (!node) return false;
        // With an action the window runs it on the first database and answers false. The action's
        // own result is dropped.
        if (request.action) {
            request.action(node->databases.front());
            return false;
        }
        return database::SELECTOKE(node->databases, positions, positions.empty() ? 0 : positions.front());
    }
};

// Installs the recording fakes for the browse, the recently-used list and the catalogue window
// around each test, so that the commands run without any dialog.
class Catalogue : public ::testing::Test
{
  protected:
    // The commands get the addresses of members of this fixture, so the destructor has to take
    // them back before those members are gone.
    Catalogue()
    {
        database::installHeaderBrowseOpener(&opener);
        database::installDatabaseMru(&mru);
        database::installCatalogueWindow(&window);
    }
    ~Catalogue() override
    {
        database::installCatalogueWindow(nullptr);
        database::installDatabaseMru(nullptr);
        database::installHeaderBrowseOpener(nullptr);
        // A test may have set a command that captures its own locals by reference; it must not
        // outlive that test.
        database::setNewDatabaseCommand({});
    }
    // Builds an entry in memory without creating a folder. Area "C" takes the central root and any
    // other value the local one. The name is the last part of the path: "group/beta" gives "Beta",
    // and for "zeta" rfind finds no slash, npos + 1 wraps to 0 and the whole text is used.
    core::DbfEntryPtr entry(const std::string &relative, const std::string &flora, const std::string &area = "")
    {
        auto e = std::make_shared<core::DbfEntry>();
        const std::string root = area == "C" ? t.access().cRemPwDir : t.access().cLocPwDir;
        e->path = root + relative + "/";
        e->name = core::STRCAPFIRST(relative.substr(relative.rfind('/') + 1));
        e->flora = flora;
        e->area = area;
        return e;
    }
    // Flattens the tree to one line per node, parents before children and two spaces deeper per
    // level, so that a single comparison checks nesting, order, bitmaps and database names
    // together.
    std::vector<std::string> captions(const std::vector<database::DbNode> &nodes, const std::string &indent = "")
    {
        std::vector<std::string> out;
        for (const auto &n : nodes) {
            std::string line = indent + n.caption + " [" + n.bitmap + "]";
            for (const auto &d : n.databases)
                line += " " + d->name;
            out.push_back(line);
            for (const auto &c : captions(n.children, indent + "  "))
                out.push_back(c);
        }
        return out;
    }

    // Declared before the fakes, so the program state is set up first and taken down last.
    OpenEnv t;
    FakeOpener opener;
    FakeMru mru;
    FakeCatalogue window;
};

TEST_F(Catalogue, TreeOfListsAndFolders)
{
    // Unsorted on purpose and with mixed case: "Heukels" and "heukels" must share one node, and
    // alpha must come before zeta although it is listed later.
    t.g().aDbfNames = {entry("zeta", "Heukels"),        entry("alpha", "heukels"),    entry("group/beta", "Heukels"),
                       entry("Group/gamma", "Floraned"), entry("deep/er/delta", "Heukels")};
    const auto tree = database::DBASETREE(true);
    EXPECT_EQ(captions(tree), (std::vector<std::string>{"Floraned [BookClose]", "  Group [FoldClose] Gamma",
                                                        "Heukels [BookClose] Alpha Zeta",
                                                        "  Group [FoldClose] Beta"}));
    // The deeper one is left out with one line in the log, and its settings stay as they are.
    EXPECT_EQ(t.logLines().size(), 1u);
}

TEST_F(Catalogue, NetworkedTreeHasAnAreaRootEach)
{
    t.access().lIsNetwork = true;
    t.access().cRemPwDir = t.env.root.path() + "central/";
    t.g().aDbfNames = {entry("one", "Heukels", "C"), entry("two", "Heukels", "P")};
    EXPECT_EQ(captions(database::DBASETREE(true)),
              (std::vector<std::string>{"Common (" + t.access().cRemPwDir + ") [_computer]",
                                        "  Heukels [BookClose] One",
                                        "Private (" + t.access().cLocPwDir + ") [_computer]",
                                        "  Heukels [BookClose] Two"}));
    // Without both areas the central root goes together with its database, while the private root
    // stays, even as the only one.
    EXPECT_EQ(captions(database::DBASETREE(false)),
              (std::vector<std::string>{"Private (" + t.access().cLocPwDir + ") [_computer]",
                                        "  Heukels [BookClose] Two"}));
}

TEST_F(Catalogue, PickerOkNeedsAChoice)
{
    const auto a = entry("a", "Heukels"), b = entry("b", "Heukels");
    // Position 0 as the current row does not count as a choice; only the list of picked positions
    // does.
    EXPECT_FALSE(database::SELECTOKE({a, b}, {}, 0));
    EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"Select a database(s) first"});
    EXPECT_TRUE(opener.calls.empty());
    // An earlier selection, so that the accepted choice has something to close. The first open in
    // the recently-used test starts without one and records no "close".
    t.g().aDbfSels = {a};
    // The selection follows the order of the positions, not that of the databases: {1, 0} gives b,
    // then a.
    EXPECT_TRUE(database::SELECTOKE({a, b}, {1, 0}, 1));
    EXPECT_EQ(t.g().aDbfSels, (std::vector<core::DbfEntryPtr>{b, a}));
    EXPECT_EQ(opener.calls, std::vector<std::string>{"close"});
}

TEST_F(Catalogue, EmptyCatalogueAndMissingPermission)
{
    // `answer` is the reply queued for the yes/no question and `created` is how often the
    // new-database command must run.
    struct Case {
        bool networked;
        int level;
        bool answer;
        std::vector<std::string> yesno, alerts;
        int created;
    };
    // A local user at level 1 and a networked user at level 0 are both asked; a networked user at
    // level 1 only gets the alert. Even when a database is created, SELECTDATABASE returns false.
    const std::vector<Case> cases = {
        {false, 1, true, {"No database found. Create one?"}, {}, 1},
        {true, 0, false, {"No database found. Create one?"}, {}, 0},
        {true, 1, false, {}, {"No database found"}, 0},
    };
    for (const Case &c : cases) {
        t.scripted().log.clear();
        t.access().lIsNetwork = c.networked;
        t.access().nLevel = c.level;
        t.scripted().answers = {c.answer};
        int created = 0;
        database::setNewDatabaseCommand([&] { ++created; });
        EXPECT_FALSE(database::SELECTDATABASE());
        EXPECT_EQ(t.scripted().texts("yesno"), c.yesno);
        EXPECT_EQ(t.scripted().texts("alert"), c.alerts);
        EXPECT_EQ(created, c.created);
        // The third case asks nothing and so leaves its answer queued; it must not reach a later
        // question.
        t.scripted().answers.clear();
    }
    // An action needs level 0; a networked user only loses the central area.
    t.g().aDbfNames = {entry("a", "Heukels")};
    t.scripted().log.clear();
    t.access().lIsNetwork = false;
    t.access().nLevel = 1;
    EXPECT_FALSE(database::SELECTDATABASE(false, "Delete", [](const core::DbfEntryPtr &) { return false; }));
    EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"You have no permission to delete"});
    // The refusal comes before the window is shown, so no request was recorded.
    EXPECT_TRUE(window.requests.empty());
    t.access().lIsNetwork = true;
    // The private area is the one this user keeps, so the fake window still finds a database to
    // run the action on.
    t.g().aDbfNames.front()->area = "P";
    EXPECT_FALSE(database::SELECTDATABASE(false, "Delete", [](const core::DbfEntryPtr &) { return true; }));
    ASSERT_EQ(window.requests.size(), 1u);
    EXPECT_FALSE(window.requests[0].bothAreas);
}

TEST_F(Catalogue, OpenFromTheCatalogueAndTheRecentlyUsedList)
{
    const std::string folder = t.makeDb("grp/flora1", {{1}});
    t.makeDb("plain", {{1}});
    t.g().ReadDatabases();
    ASSERT_EQ(t.g().aDbfNames.size(), 2u);
    // Picks "Plain": it lies directly under its species list and is found before the one in the
    // folder grp.
    window.positions = {0};
    database::OPENDATABASE(false);
    ASSERT_EQ(t.g().aDbfSels.size(), 1u);
    EXPECT_TRUE(core::workspace().find("hab"));
    // An item is the name, a tab and the area. Outside a network the area is empty, which leaves
    // the tab at the end; a database in a group folder reads "Flora1 - grp".
    EXPECT_EQ(mru.items, std::vector<std::string>{"Plain\t"});
    EXPECT_EQ(opener.calls, std::vector<std::string>{"open"});
    EXPECT_EQ(window.requests.at(0).helpTopic, 9);

    // The recently-used item of the other database.
    opener.calls.clear();
    // A list separate from the installed one, to show that the item is saved to the list passed
    // in.
    FakeMru list;
    database::OPENMRUDBASE("Flora1 - grp\t", list);
    EXPECT_EQ(list.items, std::vector<std::string>{"Flora1 - grp\t"});
    ASSERT_EQ(t.g().aDbfSels.size(), 1u);
    EXPECT_EQ(t.g().aDbfSels.front()->path, folder);
    // Plain is still open from the step above, so its browse closes before the new one opens.
    EXPECT_EQ(opener.calls, (std::vector<std::string>{"close", "open"}));
    // The alert shows the name in capitals and without the area after the tab.
    database::OPENMRUDBASE("Missing\tPrivate", list);
    EXPECT_EQ(t.scripted().texts("alert").back(), "Unable to open database MISSING");

    opener.calls.clear();
    database::REOPENDATABASE();
    EXPECT_EQ(opener.calls, (std::vector<std::string>{"close", "open default"}));
    EXPECT_TRUE(core::workspace().find("hab"));

    // A database that will not open is reported and closed.
    std::filesystem::remove(folder + "remarks.dbf");
    window.positions = {0};
    // Leaves the damaged database as the only one in the catalogue, so position 0 can pick nothing
    // else.
    t.g().aDbfNames = {t.entryOf(folder, "flora1")};
    database::OPENDATABASE(false);
    EXPECT_EQ(t.scripted().texts("alert").back(), "Unable to open database FLORA1");
    // A failed open must not leave the database selected.
    EXPECT_TRUE(t.g().aDbfSels.empty());
}

TEST_F(Catalogue, SeveralDatabasesOpenTheMultiBrowse)
{
    t.makeDb("one", {{1}});
    t.makeDb("two", {{2}});
    t.g().ReadDatabases();
    window.positions = {0, 1};
    database::OPENDATABASE(true);
    EXPECT_EQ(t.g().aDbfSels.size(), 2u);
    EXPECT_EQ(opener.calls, std::vector<std::string>{"multi"});
    // Several databases are only selected here; no header table is opened under "hab" as it is for
    // a single one.
    EXPECT_FALSE(core::workspace().find("hab"));
}

} // namespace
