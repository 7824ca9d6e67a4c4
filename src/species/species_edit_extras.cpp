// The list editor's field check as a SPECIES method, and the functions of the class and its
// module that no menu, dialog or other code reaches: reopening the list exclusively, the
// genus-code table, a reduced name parser, the name before its rank word, the unique
// species part of a letter code and the name shortener with rank abbreviations.
#include "species/species.h"

#include "species/flora.h"
#include "species/list_common.h"
#include "species/species_edit.h"
#include "species/species_names.h"

#include "core/dbfaccess.h"
#include "platform/ascii.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <array>
#include <filesystem>
#include <set>
#include <utility>

namespace species
{

namespace
{

constexpr const char *kGenusAlias = "gen";
constexpr int kGenusCode = 4;
constexpr int kGenusName = 50;

// The rank words of the reduced parser, with what it writes for them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kRankWords{{
    {"SUBSPECIES", "s."},
    {"SUBSP.", "s."},
    {"SSP.", "s."},
    {"VARIANT", "v."},
    {"VAR.", "v."},
    {"FORMA", "f."},
    {"FO.", "f."},
    {"NM.", "nm."},
    {"X", "x"},
}};

const std::string_view *reducedRank(const std::string &word)
{
    const std::string upper = platform::asciiUpper(word);
    for (const auto &row : kRankWords)
        if (row.first == upper) return &row.second;
    return nullptr;
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string genusTable()
{
    return (std::filesystem::current_path() / "genera.dbf").string();
}

// A new code for `genus`: its first four characters in capitals; while taken, the fourth
// tries the later letters of the genus, then the characters 33 to 126. "" when none is free.
std::string newGenusCode(xbase::WorkArea &gen, const std::string &genus)
{
    std::string code = xbase::PadR(platform::asciiUpper(genus.substr(0, kGenusCode)), kGenusCode);
    gen.setOrder("code");
    const auto taken = [&] { return gen.seek(xbase::Value::character(code)); };
    for (size_t i = kGenusCode; i < genus.size() && taken(); ++i)
        code.back() = platform::asciiUpper(genus[i]);
    for (int c = 33; c <= 126 && taken(); ++c)
        code.back() = static_cast<char>(c);
    return taken() ? std::string() : code;
}

} // namespace

bool SPECIES::ValidCode(const xbase::Value &newValue, const xbase::Value &oldValue)
{
    SpeciesEditor editor(flora(), cAlias);
    if (newValue.isNumber())
        return editor.ValidNumber(static_cast<int>(newValue.num()),
                                  oldValue.isNumber() ? static_cast<int>(oldValue.num()) : 0);
    if (newValue.isString())
        return editor.ValidLetterCode(newValue.str(), oldValue.isString() ? oldValue.str() : "");
    return false;
}

void SPECIES::Import()
{
    flora().Close(cAlias);
    flora().Open(cAlias, false, false);
}

std::string SPECIES::CheckGenus(const std::optional<std::string> &cGenus)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *gen = ws.find(kGenusAlias);
    if (!cGenus) {
        const std::string table = genusTable();
        if (gen) {
            ws.close(kGenusAlias);
            std::error_code ec;
            std::filesystem::remove(table, ec);
            std::filesystem::remove(std::filesystem::path(table).replace_extension(".cdx"), ec);
            return {};
        }
        try {
            xbase::DbfTable::create(table, {{"CODE", 'C', kGenusCode, 0}, {"NAME", 'C', kGenusName, 0}});
        } catch (const xbase::Error &) {
            return {};
        }
        std::vector<core::IndexDefinition> tags(2);
        tags[0].tag = tags[0].key = "code";
        tags[1].tag = tags[1].key = "name";
        core::OPENDBASE(table, kGenusAlias, true, false, false, tags);
        return {};
    }
    if (!gen) return {};
    const std::string name = rtrim(*cGenus);
    try {
        gen->setOrder("name");
        if (gen->seek(xbase::Value::character(xbase::PadR(name, kGenusName)))) return gen->get("CODE").str();
        const std::string code = newGenusCode(*gen, name);
        if (code.empty()) return {};
        gen->appendBlank();
        gen->replace("CODE", xbase::Value::character(code));
        gen->replace("NAME", xbase::Value::character(name));
        gen->commit();
        return code;
    } catch (const xbase::Error &) {
        return {};
    }
}

std::string SPECIES::GetSpecName(const std::string &cName)
{
    const std::vector<std::string> words = nameWords(cName);
    std::vector<std::string> out;
    size_t i = 0;
    const auto write = [&](const std::string &word) {
        const std::string_view *rank = reducedRank(word);
        out.emplace_back(rank ? std::string(*rank) : word);
        return rank != nullptr;
    };
    // The genus, after a hybrid mark, then the epithet, after a rank word or hybrid mark.
    if (i < words.size() && write(words[i++]) && i < words.size()) write(words[i++]);
    if (i < words.size() && write(words[i++]) && i < words.size()) write(words[i++]);
    // Further on only rank words and the epithet after each are kept.
    for (; i < words.size(); ++i)
        if (reducedRank(words[i])) {
            write(words[i]);
            if (i + 1 < words.size()) out.push_back(words[++i]);
        }
    std::string name;
    for (const std::string &word : out)
        name += (name.empty() ? "" : " ") + word;
    return name;
}

std::string AUTEUR(const std::string &cName)
{
    const std::string name = cName.substr(0, cName.find(" = "));
    for (const std::string_view word : {"ssp.", "var.", "forma", "fo.", "nm."}) {
        const size_t at = name.find(word);
        if (at != std::string::npos) return rtrim(name.substr(0, at));
    }
    return cName;
}

std::string UNIQUESPECCODE(const std::string &cName, const std::vector<std::string> &aCodes)
{
    return CreateSpecCode(nameWords(cName), std::set<std::string>(aCodes.begin(), aCodes.end()));
}

std::string SHORTEN(const std::string &cName, int nWidth)
{
    std::string name = cName;
    replaceAll(name, "subsp.", "s.");
    replaceAll(name, "ssp.", "s.");
    replaceAll(name, "var.", "v.");
    replaceAll(name, "aggr.", "ag.");
    replaceAll(name, " forma ", " f. ");
    return Shorten(name, nWidth);
}

} // namespace species
