// _IMPORT: the permission check, the clipboard and browse reset, and the importer of each
// type as the registry holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program_env.h"
#include "core/prompt.h"
#include "import/import.h"

namespace
{

// Fixture that puts recorders in place of the real steps. The two hooks and the XML importer write
// their name to ran, so a test can compare both what ran and in which order.
class Dispatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ACCESS &access = env.newAccess();
        // Level 0 may import; the second test raises it to 3, which may not.
        access.nLevel = 0;
        core::GLOBAL &global = env.newGlobal();
        auto db = std::make_shared<core::DbfEntry>();
        db->name = "Meadows";
        db->path = env.root.path() + "meadows/";
        global.aDbfSels = {db};
        importing::importHooks().clearClipboard = [this] { ran.push_back("clipboard"); };
        importing::importHooks().setDefOrdFilt = [this] { ran.push_back("browse"); };
        importing::registerImporter(importing::kXmlImport, [this] { ran.push_back("IMP_XML"); });
    }
    void TearDown() override
    {
        // Hooks and registry outlive the fixture, and the functions in them hold its address. Left
        // in place, they would write to a destroyed object in a later test.
        importing::importHooks() = {};
        importing::registerImporter(importing::kXmlImport, {});
    }

    ProgramEnv env;
    core::ScopedPrompt prompt;
    std::vector<std::string> ran;
};

TEST_F(Dispatch, EachTypeRunsItsImporterOrNothing)
{
    struct Case {
        int type;
        std::vector<std::string> ran;
        std::vector<std::string> infos;
    };
    // The reset runs for any of these types, even -1 and 99, and comes before the importer. Type 6
    // shows a message, 13 has an importer, and the rest end silently.
    const Case cases[] = {
        {13, {"clipboard", "browse", "IMP_XML"}, {}},
        {6, {"clipboard", "browse"}, {"Under construction"}},
        {5, {"clipboard", "browse"}, {}},
        {9, {"clipboard", "browse"}, {}},
        {15, {"clipboard", "browse"}, {}},
        {-1, {"clipboard", "browse"}, {}},
        {99, {"clipboard", "browse"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ran.clear();
        prompt.scripted.log.clear();
        importing::_IMPORT(c.type);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(prompt.scripted.texts("info"), c.infos);
        EXPECT_TRUE(prompt.scripted.texts("alert").empty());
    }
    EXPECT_TRUE(importing::importerAvailable(13));
    EXPECT_FALSE(importing::importerAvailable(15));
    // Registering an empty function takes the importer away again, which TearDown relies on too.
    importing::registerImporter(13, {});
    EXPECT_FALSE(importing::importerAvailable(13));
}

TEST_F(Dispatch, WithoutTheRightToEditNothingRuns)
{
    core::OACCESS()->nLevel = 3;
    // With permission these three would import, show a message and do nothing. Without it they all
    // end in the same alert, before the clipboard and browse reset.
    for (const int type : {13, 6, 5}) {
        ran.clear();
        prompt.scripted.log.clear();
        importing::_IMPORT(type);
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(prompt.scripted.texts("alert"),
                  std::vector<std::string>{"You have NO permission to import data into the database MEADOWS"});
        EXPECT_TRUE(prompt.scripted.texts("info").empty());
    }
}

} // namespace
