// The header-import tests' program state: the XML tests' dictionary with a text DATE field
// (3), a numeric ALT (4) and a text PLOTCODE (7), a database "plots" of given relevés opened
// shared as the only open one, and input files written into the test's folder.
#pragma once

#include "xml_import_env.h"

#include "database/opendb.h"
#include "import/headtable.h"

#include <map>

namespace header_import_test
{

using xbase::Value;

// The wizard's window: runs `steps` over the wizard as a user would click through it.
struct FakeHeadWindows : importing::HeadTableWindows {
    std::function<void(importing::HEADTABLE &)> steps;
    std::optional<size_t> sheet = 0;
    std::vector<std::vector<std::string>> sheetsOffered;
    void wizard(importing::HEADTABLE &w) override
    {
        if (steps) steps(w);
    }
    std::optional<size_t> chooseSheet(const std::vector<std::string> &names) override
    {
        sheetsOffered.push_back(names);
        return sheet;
    }
};

class HeadEnv : public xml_import_test::XmlEnv
{
  public:
    HeadEnv()
    {
        dictionary.dic[4] = {2, "DATE", 'C', 8};
        dictionary.dic[5] = {2, "ALT", 'N', 4};
        dictionary.dic[8] = {2, "PLOTCODE", 'C', 10};
        dictionary.write(popup());
        loaded = load();
        importing::installHeadTableWindows(&wizardWindows);
    }
    ~HeadEnv() { importing::installHeadTableWindows(nullptr); }

    // The database "plots" with `releves`, each given header fields set, opened shared.
    core::DbfEntryPtr plots(const std::vector<dbfolder_test::Releve> &releves,
                            const std::map<long, std::map<std::string, std::string>> &fields = {})
    {
        const std::string folder = makeDb("plots", releves);
        {
            auto t = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= t->recCount(); ++r) {
                t->go(r);
                const auto it = fields.find(long(t->get("RELEVE_NR").num()));
                if (it == fields.end()) continue;
                for (const auto &[name, value] : it->second)
                    t->put(name, t->field(t->fieldIndex(name)).type == 'N' ? Value::number(std::stod(value))
                                                                          : Value::character(value));
            }
            t->close();
        }
        auto e = entry(folder, "plots");
        g().aDbfNames.push_back(e);
        if (!database::_OPENDATABASE(e)) throw std::logic_error("the database does not open");
        g().aDbfSels = {e};
        return e;
    }

    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = env.root.path() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The header table's live records with the named fields.
    std::vector<std::string> header(const std::vector<std::string> &fields)
    {
        return rows(g().aDbfSels.front()->path + "pwhabita.dbf", fields);
    }

    FakeHeadWindows wizardWindows;
};

} // namespace header_import_test
