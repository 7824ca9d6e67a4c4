// Code look-ups in the popup lists, the pick list's incremental search and the second set of
// database tables. See popup.h for what each function promises.
#include "core/popup.h"

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"

namespace core
{

namespace
{

const std::vector<DictRow> *list(int nList)
{
    const GLOBAL *global = OGLOBAL();
    if (!global || nList < 1 || size_t(nList) > global->aHelpLst.size()) return nullptr;
    return &global->aHelpLst[size_t(nList) - 1];
}

// The row a code stands for: the one whose trimmed code is the code, else the first whose
// code begins with it. A list ordered by description may hold "10" before "1"; the code "1"
// still means "1".
const DictRow *findCode(int nList, const std::string &cCode)
{
    const std::vector<DictRow> *rows = list(nList);
    const std::string code = xbase::RTrim(cCode);
    if (!rows || code.empty()) return nullptr;
    for (const DictRow &row : *rows)
        if (xbase::RTrim(listCode(row)) == code) return &row;
    for (const DictRow &row : *rows)
        if (listCode(row).starts_with(code)) return &row;
    return nullptr;
}

std::string describe(int nList, const std::string &cCode, std::string *cExtra, const std::string &none)
{
    const DictRow *row = findCode(nList, cCode);
    if (!row) return none;
    if (cExtra && row->size() > 2 && (*row)[2].isString()) *cExtra = xbase::RTrim((*row)[2].str());
    return dictText(*row, 1);
}

// The folder without one trailing separator, followed by "/" and the table name.
std::string tableIn(const std::string &cFolder, const std::string &name)
{
    std::string folder = cFolder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder + "/" + name;
}

IndexDefinition releveTag(const std::string &key)
{
    return {"releve_nr", key, {}, "", "! Deleted()"};
}

} // namespace

std::string listCode(const DictRow &row)
{
    const xbase::Value &v = dictCell(row, 0);
    if (v.isString()) return v.str();
    return v.isNil() ? std::string() : xbase::AllTrim(xbase::cValToChar(v));
}

std::string listTitle(int nList)
{
    const GLOBAL *global = OGLOBAL();
    if (!global) return {};
    for (const DictRow &row : global->aFiles)
        if (dictCell(row, kFilesArrayPos).isNumber() && dictNumber(row, kFilesArrayPos) == nList)
            return dictText(row, kFilesDesc);
    return {};
}

std::string AGETSTRING(int nList, const std::string &cCode, std::string *cExtra)
{
    return describe(nList, cCode, cExtra, cCode);
}

std::string AGETSTRINGEX(int nList, const std::string &cCode, std::string *cExtra)
{
    return describe(nList, cCode, cExtra, {});
}

// ---- INCSEARCH ----------------------------------------------------------------------------

INCSEARCH::INCSEARCH(const std::vector<std::string> &descriptions)
{
    lower_.reserve(descriptions.size());
    for (const auto &d : descriptions)
        lower_.push_back(platform::asciiLower(d));
}

void INCSEARCH::reset()
{
    text_.clear();
    last_ = 0;
}

std::optional<size_t> INCSEARCH::find(size_t from) const
{
    for (size_t row = from; row < lower_.size(); ++row)
        if (lower_[row].starts_with(text_)) return row;
    return std::nullopt;
}

std::optional<size_t> INCSEARCH::key(int nKey)
{
    if (nKey == kBackspace) {
        if (!text_.empty()) text_.pop_back();
        last_ = 0;
        return std::nullopt;
    }
    if (nKey == kSpace) {
        if (text_.empty()) return std::nullopt;
        const auto row = find(last_ + 1);
        if (row) last_ = *row;
        return row;
    }
    // Every printable character searches, "(" and "!" included: the page and arrow keys
    // reach the browse as key codes and never come here.
    if (nKey <= kSpace || nKey > 255) return std::nullopt;
    text_ += platform::asciiLower(char(nKey));
    const auto row = find(0);
    if (row)
        last_ = *row;
    else
        text_.pop_back();
    return row;
}

std::string INCSEARCH::label() const
{
    std::string shown = text_;
    if (shown.size() < 10) shown.append(10 - shown.size(), '.');
    if (!text_.empty()) shown += " (Press Space bar to jump to the next matching item)";
    return shown;
}

// ---- Second database ------------------------------------------------------------------------

ProvenanceNames provenanceNames()
{
    if (const AdminPort *admin = OADMIN()) return {admin->provenanceTable(), admin->provenanceAlias()};
    // TADMIN's values after New, made at start-up before any table is open.
    return {kProvenanceTable, kProvenanceAlias};
}

bool OPENSECOND(const std::string &cFolder, bool lShared, bool lReadOnly, std::string &cError)
{
    const std::string releve = "str(releve_nr, 6)";
    if (!OPENDBASE(tableIn(cFolder, "pwhabita"), "_hab", true, lShared, lReadOnly, {releveTag(releve)}))
        return false;
    if (!OPENDBASE(tableIn(cFolder, "pwabund"), "_abu", true, lShared, lReadOnly,
                   {releveTag("str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)"),
                    {"species_nr", "str(species_nr, 5) + str(layer, 1)", {}, "", "! Deleted()"}}))
        return false;
    if (!OPENDBASE(tableIn(cFolder, "remarks"), "_rem", true, lShared, lReadOnly, {releveTag(releve)}))
        return false;
    const ProvenanceNames admin = provenanceNames();
    const std::string alias = "_" + admin.cAlias;
    MYHANDLER([&] { workspace().close(alias); });
    if (!OPENDBASE(tableIn(cFolder, admin.cTable), alias, true, lShared, lReadOnly, {releveTag(releve)})) {
        cError = "Unable to open Admin table";
        return false;
    }
    return true;
}

bool OPENASSOCIA(const std::string &cFolder)
{
    CLOSEASSOCIA();
    OPENDBASE(tableIn(cFolder, "associa"), "ass", true, true, true,
              {{"releve_nr", "Str(releve_nr, 6, 0)", {}, ""}});
    return workspace().find("ass") != nullptr;
}

void CLOSEASSOCIA()
{
    MYHANDLER([] { workspace().close("ass"); });
}

} // namespace core
