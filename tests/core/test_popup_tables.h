// What the popup tests build: tables from a structure and rows of values (with tags in their
// index file), popup-list rows from texts, and the scratch program state whose popup folder
// and lists they read.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/global.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "xbase/dbf_table.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace popup_test
{

struct TableRow {
    xbase::Array values; // in field order; nil leaves the field blank
    bool deleted = false;
};

// Writes a table and its records; with tags, builds them into the table's .cdx.
inline void makeTable(const std::string &path, const xbase::DbStruct &structure,
                      const std::vector<TableRow> &rows, const std::vector<xbase::IndexDef> &tags = {})
{
    xbase::DbfTable::create(path, structure);
    xbase::Workspace ws;
    xbase::WorkArea &a = ws.open(path, "fill", {false, false});
    for (const TableRow &row : rows) {
        a.appendBlank();
        for (size_t i = 0; i < row.values.size(); ++i)
            if (!row.values[i].isNil()) a.replace(int(i), row.values[i]);
        if (row.deleted) a.deleteRecord();
    }
    a.commit();
    std::string index = path.substr(0, path.size() - 4) + ".cdx";
    for (const auto &tag : tags)
        a.createTag(index, tag);
    a.commit();
}

inline xbase::Value text(const std::string &s)
{
    return xbase::Value::character(s);
}
inline xbase::Value number(double n)
{
    return xbase::Value::number(n);
}

// A popup-list row of texts.
inline core::DictRow row(std::initializer_list<const char *> cells)
{
    core::DictRow r;
    for (const char *c : cells)
        r.push_back(text(c));
    return r;
}

// A files.dbf row as the loader keeps it: number, name, description, tag, menu flag,
// ARRAY_POS, local flag.
inline core::DictRow filesRow(int nr, const std::string &name, const std::string &description, int arrayPos)
{
    return {number(nr),
            text(name),
            text(description),
            text(""),
            xbase::Value::logical(true),
            number(arrayPos),
            xbase::Value::logical(true)};
}

// ACCESS with a popup folder in the scratch folder, GLOBAL, and a prompt that records.
class PopupEnv
{
  public:
    PopupEnv()
    {
        popupDir = env.root.path() + "popup/";
        std::filesystem::create_directories(popupDir);
        env.newAccess().cPopUpDir = popupDir;
        global = &env.newGlobal();
    }

    ProgramEnv env;
    core::ScopedPrompt ui;
    std::string popupDir;
    core::GLOBAL *global = nullptr;
};

} // namespace popup_test
