// What the ecological-database tests share: a current list with an ecological database,
// dialogs that answer from scripts, a browse that records what it is told, and the
// independent reader's view of ecodbase.dbf.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tool_output.h"
#include "species/flora_eco.h"
#include "species/test_list_env.h"
#include "species/test_species_entry_env.h" // LockHolder
#include "xbase/runtime.h"
#include "xbase/workarea.h"

struct FakeEcoDialogs : species::EcoDialogs {
    std::function<bool(species::FLORA &, xbase::Array &)> onConfigure;
    std::function<void(species::FLORA &)> onEdit;
    std::deque<xbase::FieldDef> columns;
    std::deque<std::optional<int>> picks;
    std::vector<bool> layersWhilePicking;

    bool configure(species::FLORA &flora, xbase::Array &rows) override
    {
        return onConfigure && onConfigure(flora, rows);
    }
    void edit(species::FLORA &flora) override
    {
        if (onEdit) onEdit(flora);
    }
    std::optional<xbase::FieldDef> addColumn(species::FLORA &, const xbase::DbStruct &structure) override
    {
        if (columns.empty()) return std::nullopt;
        xbase::FieldDef column = columns.front();
        columns.pop_front();
        if (!species::ValidEcoColumn(structure, column.name, column.width)) return std::nullopt;
        return column;
    }
    std::optional<int> pickSpecies(species::FLORA &flora) override
    {
        layersWhilePicking.push_back(flora.lIsLayer());
        if (picks.empty()) return std::nullopt;
        std::optional<int> pick = picks.front();
        picks.pop_front();
        return pick;
    }
};

// The editor's browse: columns 1 and 2 are the name and the number, then one per field.
struct FakeBrowse : species::EcoBrowse {
    std::vector<std::string> fields;
    std::vector<std::string> events;
    void enableControls(bool enable) override { events.push_back(enable ? "enable" : "disable"); }
    std::string columnField(int column) const override
    {
        return column >= 3 && column - 3 < static_cast<int>(fields.size()) ? fields[column - 3] : std::string();
    }
    void columnRemoved(const std::string &field) override
    {
        std::erase(fields, field);
        events.push_back("removed " + field);
    }
    void columnAdded(const std::string &field) override
    {
        fields.push_back(field);
        events.push_back("added " + field);
    }
    void reset() override { events.push_back("reset"); }
    void showCurrent() override { events.push_back("current"); }
};

// A meter nobody watches.
struct QuietProgress : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

class EcoEnv : public ListEnv
{
  public:
    EcoEnv()
    {
        species::setEcoDialogs(&dialogs);
        makeList("Alpha", sampleRows());
        flora.Scan();
        flora.Set("Alpha");
    }
    ~EcoEnv() { species::setEcoDialogs(nullptr); }

    std::string eco() const { return folder("Alpha") + "ecodbase.dbf"; }
    std::string settings() const { return folder("Alpha") + "ecodbase.set"; }

    // ecodbase.dbf with these fields; each row: species number, then the other fields' texts.
    void makeEco(const xbase::DbStruct &structure, const std::vector<std::vector<std::string>> &rows)
    {
        // A table made elsewhere comes without our index file.
        std::filesystem::remove(folder("Alpha") + "ecodbase.cdx");
        xbase::DbfTable::create(eco(), structure);
        auto table = xbase::DbfTable::open(eco(), {false, false});
        for (const auto &row : rows) {
            table->appendBlank();
            for (size_t i = 0; i < row.size() && i < structure.size(); ++i) {
                if (structure[i].type == 'N')
                    table->put(static_cast<int>(i), xbase::Value::number(std::stod(row[i]), structure[i].width, 0));
                else if (structure[i].type == 'M')
                    table->put(static_cast<int>(i), xbase::Value::memo(row[i]));
                else
                    table->put(static_cast<int>(i), xbase::Value::character(row[i]));
            }
        }
        table->close();
    }

    // Saves the configuration through EcoConfig: `edit` changes the merged rows first.
    void configure(const std::function<void(xbase::Array &)> &edit)
    {
        dialogs.onConfigure = [edit](species::FLORA &f, xbase::Array &rows) {
            edit(rows);
            return f.aEcoOke(rows);
        };
        flora.EcoConfig();
        dialogs.onConfigure = nullptr;
    }

    // The record number of a species in "__eco" (0 when none).
    uint32_t recordOf(int species)
    {
        xbase::WorkArea &area = core::workspace().area(species::kEcoAlias);
        const size_t order = area.order();
        area.setOrder("species_nr");
        const uint32_t recno = area.seek(xbase::Value::character(xbase::Str(species, 5, 0))) ? area.recNo() : 0;
        area.setOrder(order);
        return recno;
    }

    // Fields, then one line per record, as python3-dbfread reads the table.
    std::vector<std::string> dump(std::string file = {}) const
    {
        if (file.empty()) file = eco();
        const std::string out = toolOutput(
            "/usr/bin/python3 -c \"import sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1])\n"
            "print('|'.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields))\n"
            "for r in t: print('|'.join(str(r[f.name]).rstrip() for f in t.fields))\" '" +
            file + "'");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> alerts() const { return prompt.scripted.texts("alert"); }

    FakeEcoDialogs dialogs;
};
