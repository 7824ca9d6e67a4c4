// The species of the XML interchange file: matched against the target list by number, name
// and author, mapped by the user where they are not, and added to the list as new species
// when the user asked for it.
#include <algorithm>

#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/office.h"
#include "core/prompt.h"
#include "import/xml_parser.h"
#include "platform/ascii.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

constexpr int kHighestSpecies = 99999;

std::string rtrim(std::string_view s)
{
    return std::string(platform::rtrimBlanks(s));
}

int widthOf(const xbase::WorkArea &area, const char *field, int fallback)
{
    const int at = area.fieldIndex(field);
    return at >= 0 ? area.table().field(at).width : fallback;
}

// The list's area on its number order (tag 1), as the look-ups leave it.
void numberOrder(xbase::WorkArea &area)
{
    if (const size_t tag = area.orderPosition("speciesnr"); tag != 0) area.setOrder(tag);
}

bool seekNumber(xbase::WorkArea &area, int nr)
{
    // A seek works on the active order, so that is set first. The key is the number right-aligned
    // in five characters: 42 becomes three blanks and "42".
    numberOrder(area);
    return area.seek(xbase::Value::character(xbase::Str(double(nr), 5)));
}

} // namespace

// ---- the mapping rows -------------------------------------------------------------------

std::vector<std::string> SpeciesMapping::actions() const
{
    if (allowNew) return {"replace", "ignore", "new"};
    return {"replace", "ignore"};
}

bool SpeciesMapping::setAction(size_t row, const std::string &action)
{
    const auto offered = actions();
    if (row >= rows.size() || std::find(offered.begin(), offered.end(), action) == offered.end()) return false;
    if (action != "replace") {
        rows[row].action = action;
        rows[row].listNr = 0;
        return true;
    }
    // Without a picker, or when nothing is picked, the row keeps both its action and its number.
    if (!picker) return false;
    const auto chosen = picker("Replace '" + rows[row].name + "' with...");
    if (!chosen || *chosen <= 0) return false;
    pick(row, *chosen);
    return true;
}

void SpeciesMapping::pick(size_t row, int listNr)
{
    if (row >= rows.size()) return;
    rows[row].listNr = listNr;
    rows[row].action = "replace";
}

bool SpeciesMapping::replaceAll(const std::string &action)
{
    const auto offered = actions();
    if (std::find(offered.begin(), offered.end(), action) == offered.end()) return false;
    if (!core::prompt().yesNo("Are you sure to replace all actions with '" + action + "'")) return false;
    // A row given "replace" this way may still have the number 0; ReplaceSpecies passes over it,
    // so the species stays unmatched.
    for (SpeciesMapRow &row : rows)
        row.action = action;
    return true;
}

bool SpeciesMapping::save() const
{
    return SAVESPECIESLIST(rows);
}

bool SAVESPECIESLIST(const std::vector<SpeciesMapRow> &aRows)
{
    const std::string file = core::GETFILE("Excel files (*.xls) |*.xls|", "Save species list as...");
    if (file.empty()) return false;
    std::string text;
    for (const SpeciesMapRow &row : aRows)
        text += std::to_string(row.fileNr) + "\t" + row.name + "\t" + std::to_string(row.listNr) + "\t" + row.action +
                "\r\n";
    if (core::WRITE2EXCEL(file, text)) return true;
    core::prompt().alert("Unable to create " + xbase::Upper(file));
    return false;
}

// A name that fits is only padded. Otherwise letters are taken one at a time from the end of
// whichever word is longest, the later one on equal length, until letters and single blanks fit.
// "Festuca ovina" in 10 characters has 12 letters and a budget of 9: two letters go from the first
// word, then one from the second, giving "Festu ovin".
std::string SHORTEN(std::string_view cName, size_t nWidth)
{
    const std::string name = rtrim(cName);
    if (name.size() <= nWidth) return xbase::PadR(name, int64_t(nWidth));
    std::vector<std::string> words;
    for (size_t at = 0; at < name.size();) {
        const size_t blank = name.find(' ', at);
        const size_t end = blank == std::string::npos ? name.size() : blank;
        if (end > at) words.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    // The letters allowed once one blank between neighbouring words is set aside. With far more
    // words than room this is negative, and the cut at the end enforces the width.
    const long budget = long(nWidth) - (long(words.size()) - 1);
    const auto letters = [&] {
        long n = 0;
        for (const auto &w : words)
            n += long(w.size());
        return n;
    };
    while (letters() > std::max(budget, 0L)) {
        size_t longest = 0;
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i].size() >= words[longest].size()) longest = i;
        if (words[longest].empty()) break;
        words[longest].pop_back();
    }
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i)
        joined += (i ? " " : "") + words[i];
    return xbase::PadR(joined.substr(0, nWidth), int64_t(nWidth));
}

std::string CREATECODE(const std::string &cAlias, const std::string &cCode)
{
    xbase::WorkArea *area = core::workspace().find(cAlias);
    if (!area) return cCode;
    const int width = widthOf(*area, "LETTERCODE", 7);
    std::string code = xbase::PadR(cCode, width);
    const size_t tag = area->orderPosition("lettercode");
    // Only the seventh character is varied, so a code without one, or a list without the
    // lettercode order, gets the padded code unchecked.
    if (tag == 0 || code.size() < 7) return code;
    area->setOrder(tag);
    const auto used = [&](const std::string &c) { return area->seek(xbase::Value::character(c)); };
    // The seventh character is replaced until a seek finds no such code. If "QUERROB" is taken,
    // "QUERROA" is tried first; if that is taken too, the next new candidate is "QUERROC".
    if (used(code))
        for (char c = 'A'; c <= '{'; ++c) {
            code[6] = c;
            if (!used(code)) break;
        }
    numberOrder(*area);
    return code;
}

// ---- reading and matching -------------------------------------------------------------------

void TXmlParser::ReadSpecList()
{
    species::FLORA *flora = species::flora();
    if (!flora) return;
    const std::string alias = flora->cAlias;
    flora->Close(alias);
    flora->Open(alias, false);
    while (!atEnd()) {
        const std::string line = readLine();
        // The records must follow one another from the current line; the first line of another
        // kind ends the list and is consumed.
        if (!line.starts_with("<species_record")) break;
        const auto v = GetAttrData(line);
        const auto at = [&](size_t i) { return i < v.size() ? v[i] : std::string(); };
        SpeciesRecord rec;
        const double nr = xbase::Val(at(0)).value;
        // The number becomes an int and the key of the species map, so its range is checked first.
        // A refused record makes no map entry.
        if (!(nr >= 1 && nr <= kHighestSpecies)) {
            log("Species number (" + at(0) + ") out of range: species not imported");
            continue;
        }
        rec.nr = int(nr);
        rec.code = at(1);
        rec.name = at(2);
        rec.author = at(3);
        const double valid = xbase::Val(at(4)).value;
        rec.validNr = valid >= 1 && valid <= kHighestSpecies ? int(valid) : 0;
        rec.validName = at(5);
        rec.validAuthor = at(6);
        rec.synonym = at(7) == "yes";
        rec.matched = CheckSpecies(rec);
        // An unmatched species gets an entry of 0, which ReadSpeciesData skips and ReplaceSpecies
        // may overwrite. A number repeated in the file takes the result of its last record.
        aSpeciesList[rec.nr] = rec.matched;
        if (!rec.matched) aSpeciesNotFound.push_back(rec);
    }
    // The mapping serves the species rows, so without relevé data the user is not asked and no new
    // species are added.
    if (lImportReleveData && !aSpeciesNotFound.empty()) ReplaceSpecies();
    flora->Close(alias);
    flora->Open(alias);
}

// The number is tried first: if the list has it and name or author agrees, it is kept. Otherwise
// the name index is searched. The result is 0 when nothing agrees or an error interrupts the
// search, and ReadSpecList then collects the record for the mapping.
int TXmlParser::CheckSpecies(SpeciesRecord &aRec)
{
    species::FLORA *flora = species::flora();
    xbase::WorkArea *area = flora ? core::workspace().find(flora->cAlias) : nullptr;
    if (!area) return 0;
    // Cut to the field's width, because a longer name could never equal the stored one.
    const std::string name = rtrim(aRec.name.substr(0, size_t(widthOf(*area, "ABBREVIAT", 56))));
    const std::string key = species::abbreviatKey(name);
    const int abbreviat = area->fieldIndex("ABBREVIAT");
    const int authorField = flora->lAuthor() ? area->fieldIndex("AUTHOR") : -1;
    // Names are stored encoded, as NewSpeciesNr writes them through EnCode, so they are decoded
    // before being compared.
    const auto storedName = [&] { return abbreviat < 0 ? std::string() : rtrim(flora->DeCode(area->table().raw(abbreviat))); };
    const auto agrees = [&](const std::string &author) {
        // An equal name is enough. A differing one is accepted only on an equal, non-empty author,
        // so lists or records without authors are matched by name alone.
        if (storedName() == name) return true;
        if (authorField < 0 || author.empty()) return false;
        const std::string stored = rtrim(area->table().get(authorField).str());
        return !stored.empty() && stored == author;
    };
    const auto byName = [&](const std::string &author) {
        const size_t tag = area->orderPosition("combinatio");
        int found = 0;
        if (tag != 0) {
            area->setOrder(tag);
            // The scan runs over neighbouring records while their key begins with the key sought,
            // and takes the first that agrees.
            if (area->seek(xbase::Value::character(key), true))
                for (; !area->eof() && species::abbreviatKey(storedName()).starts_with(key); area->skip())
                    if (agrees(author)) {
                        found = int(area->get("SPECIES_NR").num());
                        break;
                    }
        }
        numberOrder(*area);
        return found;
    };
    int matched = 0;
    const auto error = core::MYHANDLER([&] {
        if (seekNumber(*area, aRec.nr))
            matched = agrees(aRec.author) ? aRec.nr : byName(aRec.validAuthor);
        else
            matched = byName(aRec.author);
    });
    if (error || !matched) {
        log("Species name '" + name + "' not found");
        return 0;
    }
    return matched;
}

void TXmlParser::ReplaceSpecies()
{
    SpeciesMapping mapping;
    mapping.listName = cSpeciesList;
    mapping.allowNew = lUpdateSpeciesList;
    // Rows start as "ignore" with number 0, so when no dialog is installed the map stays as
    // ReadSpecList left it.
    for (const SpeciesRecord &rec : aSpeciesNotFound)
        mapping.rows.push_back({rec.nr, rec.name, 0, "ignore", rec});
    if (XmlImportWindows *windows = xmlImportWindows()) windows->replaceSpecies(mapping);
    for (const SpeciesMapRow &row : mapping.rows) {
        if (row.action == "replace" && row.listNr > 0)
            aSpeciesList[row.fileNr] = row.listNr;
        else if (row.action == "new" && lUpdateSpeciesList)
            aSpeciesList[row.fileNr] = NewSpeciesNr(row.record);
    }
}

int TXmlParser::NewSpeciesNr(const SpeciesRecord &aRec)
{
    species::FLORA *flora = species::flora();
    xbase::WorkArea *area = flora ? core::workspace().find(flora->cAlias) : nullptr;
    if (!area) return 0;
    int newNr = 1;
    core::MYHANDLER([&] {
        numberOrder(*area);
        // In number order the last record has the highest number; an empty list starts at 1.
        area->goBottom();
        if (!area->eof()) newNr = int(area->get("SPECIES_NR").num()) + 1;
    });
    // A synonym may need two numbers, its own and the accepted name's. With 99998 as the highest
    // in use, a species still gets 99999 but a synonym is refused.
    if (newNr + (aRec.synonym ? 1 : 0) > kHighestSpecies) {
        log("The species list has no free number for '" + aRec.name + "'");
        return 0;
    }
    if (!core::NETLOCK(*area, core::kLockFile)) {
        log("Unable to lock the species list for updating");
        return 0;
    }
    const int shortWidth = widthOf(*area, "SHORTNAME", 22);
    const int abbrWidth = widthOf(*area, "ABBREVIAT", 56);
    const bool hasAuthor = area->fieldIndex("AUTHOR") >= 0;
    const auto append = [&](int nr, const std::string &code, const std::string &name, const std::string &author,
                            bool synonym) {
        // The code is made before the blank record is added, because CREATECODE's seeks move the
        // list to another record.
        const std::string letterCode = CREATECODE(flora->cAlias, code);
        area->appendBlank(false);
        area->replace("SPECIES_NR", xbase::Value::number(double(nr), 5));
        area->replace("LETTERCODE", xbase::Value::character(letterCode));
        area->replace("SHORTNAME", xbase::Value::character(SHORTEN(name, size_t(shortWidth))));
        area->replace("ABBREVIAT", xbase::Value::character(flora->EnCode(SHORTEN(name, size_t(abbrWidth)))));
        area->replace("SYNONYM", xbase::Value::logical(synonym));
        if (hasAuthor && author != "?") area->replace("AUTHOR", xbase::Value::character(author));
        return letterCode;
    };
    int mapped = newNr;
    const auto error = core::MYHANDLER([&] {
        const std::string code = append(newNr, aRec.code, aRec.name, aRec.author, aRec.synonym);
        log(aRec.synonym ? "New synonym added (" + aRec.name + ")" : "New species added (" + aRec.name + ")");
        // An accepted species points to itself through VALID_NR; a synonym goes on to find or
        // create its accepted name.
        if (!aRec.synonym) {
            area->replace("VALID_NR", xbase::Value::number(double(newNr), 5));
            return;
        }
        const uint32_t synonymRecord = area->recNo();
        // The accepted name in the list already?
        const std::string validName = rtrim(aRec.validName.substr(0, size_t(abbrWidth)));
        const std::string key = species::abbreviatKey(validName);
        const int authorField = flora->lAuthor() ? area->fieldIndex("AUTHOR") : -1;
        std::optional<std::pair<int, std::string>> accepted;
        if (const size_t tag = area->orderPosition("combinatio"); tag != 0) {
            area->setOrder(tag);
            // Only records with exactly the key of the accepted name are looked at; an equal name
            // or an equal author settles it. Number and short name are copied out, because the
            // loop skips once more before it ends.
            if (area->seek(xbase::Value::character(key)))
                for (; !area->eof() && accepted == std::nullopt; area->skip()) {
                    const std::string stored = rtrim(flora->DeCode(area->get("ABBREVIAT").str()));
                    if (species::abbreviatKey(stored) != key) break;
                    const bool sameAuthor = authorField >= 0 && !aRec.validAuthor.empty() &&
                                            rtrim(area->table().get(authorField).str()) == aRec.validAuthor;
                    if (stored == validName || sameAuthor)
                        accepted.emplace(int(area->get("SPECIES_NR").num()), area->get("SHORTNAME").str());
                }
        }
        area->goTo(synonymRecord);
        if (accepted) {
            area->replace("VALID_NR", xbase::Value::number(double(accepted->first), 5));
            area->replace("SHORTNAME", xbase::Value::character(accepted->second));
            return;
        }
        // The accepted name is missing, so it is added under the next number. With 812 as the
        // highest so far, the synonym becomes 813 and the accepted species 814, and VALID_NR is
        // 814 in both. The synonym's fields are filled first, since append moves on to the new
        // record.
        area->replace("VALID_NR", xbase::Value::number(double(newNr + 1), 5));
        area->replace("SHORTNAME", xbase::Value::character(aRec.validName.substr(0, size_t(shortWidth))));
        // The synonym's code is in the list by now, so where CREATECODE can check for duplicates
        // this record gets a different seventh character.
        append(newNr + 1, code, aRec.validName, aRec.validAuthor, false);
        area->replace("VALID_NR", xbase::Value::number(double(newNr + 1), 5));
        log("New species added (" + aRec.validName + ")");
        mapped = newNr + 1;
    });
    // A handler of its own, so that commit and unlock are reached even after a failure above.
    core::MYHANDLER([&] {
        area->commit();
        area->unlock();
        numberOrder(*area);
    });
    if (error) {
        log("Species '" + aRec.name + "' not added to the species list (" + error->what() + ")");
        return 0;
    }
    return mapped;
}

} // namespace importing
