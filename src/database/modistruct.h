// The structure editor of the header and species tables: the fixed fields the user may not
// touch, the check of a field being added or replaced, the state of one editor page (its list
// lines, highlighted line and edit mode, and the buttons that state enables), and the
// commands MODISTRUCT and _MODISTRUCT. Nothing is written before "&Rebuild"; the rebuild
// itself is REBUILD (database/rebuild.h).
//
// The dialog "Modify_Structure32" is reached through StructureWindow, which the ui library
// installs; without it the editor is cancelled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/global.h"
#include "xbase/dbf_table.h"

namespace database
{

// Limits of the number of fields: the header table holds at most 236, the species table at
// most its fixed fields and 15 more.
inline constexpr int kHeaderFieldLimit = 236;
inline constexpr int kSpeciesExtraFields = 15;

// Fixed header fields: the 36 basic ones, then every following field of the table that still
// equals the dictionary's field at the same position (name, type, width and decimals), up
// to the first difference or the end of the shorter list.
int headerFixedCount(const xbase::DbStruct &table, const xbase::DbStruct &dictionary);

// One line of the editor's field list: name, type, width and decimals.
std::string fieldLine(const xbase::FieldDef &field);
// FIELDINFO: {name, type, width, decimals} of a list line: the first token is the name, the
// last character of the second the type, the third and fourth the width and decimals.
xbase::FieldDef FIELDINFO(const std::string &line);

// Why a field cannot be added (the text, and the title; "" the default title).
struct FieldFault {
    std::string text;
    std::string title;
    friend bool operator==(const FieldFault &, const FieldFault &) = default;
};
// The checks of "&Add" and "&Replace" in order: CHKFIELD on the name, decimals of a "C"
// field, width 0, width against decimals, and a list line (other than `editing`, from 0)
// whose first ten characters equal the name. Nothing when the field may go in.
std::optional<FieldFault> checkField(const std::vector<std::string> &lines, const xbase::FieldDef &field,
                                     int editing = -1);

// One page of the editor ("Modi_Struct"): the list lines and the edit controls.
struct StructPage {
    std::vector<std::string> lines;
    int fixed = 0;   // fields the user may not edit or delete
    int limit = 0;   // fields the table may hold
    int current = -1; // highlighted line (from 0), -1 none
    bool editing = false;
    int editLine = -1;                 // the line being replaced in edit mode
    xbase::FieldDef input{"", 'C', 0, 0}; // name 110, type 120, width 130, decimals 140

    // "&Add" while the list holds fewer fields than the limit (and "&Replace" always).
    bool canAdd() const;
    // "&Edit" and "&Delete": the highlighted line lies after the fixed fields ("&Edit" not
    // while editing).
    bool canEdit() const;
    bool canDelete() const;
    // The caption of button 150: "&Add", or "&Replace" in edit mode.
    std::string addCaption() const;

    // ADDFIELD: checks the edit controls (a refusal is shown), then appends the field or, in
    // edit mode, replaces the edited line and leaves edit mode. The name is cleared.
    bool ADDFIELD();
    // EDITFIELD: the highlighted line into the edit controls and edit mode ("Select a field
    // to edit" without one).
    bool EDITFIELD();
    // "&Delete": removes the highlighted line.
    bool deleteField();
    // The structure the lines describe.
    xbase::DbStruct structure() const;
};

// What "Modify_Structure32" shows and gives back.
struct StructureForm {
    std::string caption;
    StructPage pages[2]; // "Header file", "Species file"
    int page = 0;        // the page showing when "&Rebuild" was pressed
};

class StructureWindow
{
  public:
    virtual ~StructureWindow() = default;
    // True when "&Rebuild" closed the dialog.
    virtual bool modify(StructureForm &form) = 0;
};
void installStructureWindow(StructureWindow *window); // the caller keeps ownership; null: none

// The editor's form for the open database (its two tables open under "hab" and "abu").
StructureForm structureForm(const core::DbfEntry &entry, bool layers);

// MODISTRUCT: the editor on the one open database, otherwise on a database chosen in the
// catalogue dialog.
void MODISTRUCT();
// _MODISTRUCT: the editor on one database, and the rebuild of the page showing at "&Rebuild".
bool _MODISTRUCT(const core::DbfEntryPtr &entry);

} // namespace database
