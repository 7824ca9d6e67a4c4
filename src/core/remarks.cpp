// GETREMARKS and SAVEREMARKS over the open header ("hab") and remarks ("rem") tables.
#include "core/remarks.h"

#include "core/dbfaccess.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <optional>

namespace core
{

namespace
{

// The relevé tables' aliases while a database is open.
constexpr const char *kHabAlias = "hab";
constexpr const char *kRemAlias = "rem";

// Keyed by the header table's file and the relevé: databases used together may share numbers.
struct Kept {
    std::string table;
    std::optional<long> releve;
    std::string text;
};
Kept kept;

long releveOf(const xbase::WorkArea &area)
{
    const xbase::Value v = area.get("RELEVE_NR");
    return v.isNumber() ? long(v.num()) : 0;
}

// The record numbers of the relevé's remarks records in the order of the "releve_nr" tag.
// The area's order is restored afterwards.
std::vector<uint32_t> remarksRecords(xbase::WorkArea &rem, long releve)
{
    std::vector<uint32_t> records;
    const size_t previous = rem.order();
    const size_t position = rem.orderPosition("releve_nr");
    if (position == 0) {
        // Without its tag the table is read in record order, which is the order it was written in.
        rem.setOrder(size_t(0));
        for (rem.goTop(); !rem.eof(); rem.skip())
            if (releveOf(rem) == releve) records.push_back(rem.recNo());
    } else {
        rem.setOrder(position);
        const std::string key = xbase::Str(double(releve), 6);
        if (rem.seek(xbase::Value::character(key)))
            for (; !rem.eof() && releveOf(rem) == releve; rem.skip())
                records.push_back(rem.recNo());
    }
    rem.setOrder(previous);
    return records;
}

std::string fieldText(const xbase::WorkArea &area, std::string_view field)
{
    const int index = area.fieldIndex(field);
    if (index < 0) return {};
    return std::string(area.table().raw(index));
}

} // namespace

std::vector<std::string> remarksPieces(std::string_view text)
{
    std::vector<std::string> pieces;
    for (size_t at = kRemarksHeadWidth; at < text.size(); at += kRemarksPieceWidth)
        pieces.emplace_back(text.substr(at, kRemarksPieceWidth));
    return pieces;
}

std::string GETREMARKS(bool cached)
{
    xbase::Workspace &ws = workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias);
    if (!hab) return {};
    const long releve = releveOf(*hab);
    const std::string table = hab->table().path();
    if (cached && kept.releve == releve && kept.table == table) return kept.text;
    std::string text = hab->eof() ? std::string() : fieldText(*hab, "REMARKS");
    if (xbase::WorkArea *rem = ws.find(kRemAlias); rem && !hab->eof()) {
        const uint32_t at = rem->recNo();
        for (uint32_t record : remarksRecords(*rem, releve)) {
            rem->goTo(record);
            text += fieldText(*rem, "REMARKS");
        }
        rem->goTo(at);
    }
    kept = {table, releve, std::string(platform::trimBlanks(text))};
    return kept.text;
}

bool SAVEREMARKS(long releve, std::string_view text)
{
    xbase::WorkArea *rem = workspace().find(kRemAlias);
    if (!rem) return false;
    const bool held = rem->table().fileLocked() || !rem->table().shared();
    if (!held && !NETLOCK(*rem, kLockFile)) return false;
    const auto error = MYHANDLER([&] {
        const std::vector<std::string> pieces = remarksPieces(text);
        const std::vector<uint32_t> records = remarksRecords(*rem, releve);
        const int remarks = rem->fieldIndex("REMARKS");
        for (size_t k = 0; k < records.size(); ++k) {
            rem->goTo(records[k]);
            if (k < pieces.size()) {
                rem->replaceRaw(remarks, pieces[k]);
            } else {
                rem->replaceRaw(remarks, "");
                rem->deleteRecord();
            }
        }
        for (size_t k = records.size(); k < pieces.size(); ++k) {
            rem->appendBlank(false);
            rem->replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
            rem->replaceRaw(remarks, pieces[k]);
        }
        rem->commit();
    });
    if (!held) rem->unlock();
    kept = {};
    return !error;
}

void forgetRemarks()
{
    kept = {};
}

} // namespace core
