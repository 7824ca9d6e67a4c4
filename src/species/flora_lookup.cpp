// The name, synonym and group look-ups on the current species list. A look-up by number
// seeks the number as 5 characters, right-aligned (the key of tag 1). None fails: a number
// the list lacks gives the number as text, or 0.
#include "species/flora.h"

#include "core/dbfaccess.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

namespace
{

std::string numberText(int nSpecies)
{
    return std::to_string(nSpecies);
}

// Puts the order back when the look-up ends, however it ends.
class KeepOrder
{
  public:
    // Only the order is remembered, as a position with 0 for natural order. The record is not put
    // back: after a look-up the list may stand on another record than before.
    explicit KeepOrder(xbase::WorkArea &list) : list_(list), order_(list.order()) {}
    ~KeepOrder()
    {
        // An exception leaving a destructor would end the program, so a failed restore is
        // swallowed here.
        try {
            if (list_.order() != order_) list_.setOrder(order_);
        } catch (const xbase::Error &) {
            // The order list was the same a moment ago; nothing to restore into.
        }
    }
    KeepOrder(const KeepOrder &) = delete;
    KeepOrder &operator=(const KeepOrder &) = delete;

  private:
    xbase::WorkArea &list_;
    size_t order_;
};

bool has(const xbase::WorkArea &list, std::string_view field)
{
    return list.fieldIndex(field) >= 0;
}

// A missing field and a value that is not a number both read as 0, so a caller cannot tell them
// from a stored 0.
int numberOf(const xbase::WorkArea &list, std::string_view field)
{
    const int index = list.fieldIndex(field);
    if (index < 0) return 0;
    const xbase::Value value = list.fieldValue(index);
    return value.isNumber() ? int(value.num()) : 0;
}

bool logicalOf(const xbase::WorkArea &list, std::string_view field)
{
    const int index = list.fieldIndex(field);
    if (index < 0) return false;
    const xbase::Value value = list.fieldValue(index);
    return value.isLogical() && value.logical();
}

std::string textOf(const xbase::WorkArea &list, std::string_view field)
{
    const int index = list.fieldIndex(field);
    if (index < 0) return {};
    const xbase::Value value = list.fieldValue(index);
    return value.isString() ? value.str() : std::string();
}

// The suffix goes on before the padding, so the padded width includes it. Layers outside 0 to 9
// add no suffix.
std::string withLayer(std::string name, int nLayer, bool lPad)
{
    if (nLayer >= 0 && nLayer < 10) name += layerSuffixes()[size_t(nLayer)];
    return lPad ? xbase::PadR(name, kPaddedName) : name;
}

// Seeks `key` in the current order (tag 1 when the area is in natural order).
bool seekHere(xbase::WorkArea &list, int nSpecies)
{
    // An order that is already set is kept, so the seek then runs on that order's key. Only in
    // natural order is tag 1 chosen; 42 is sought as three blanks and "42".
    if (list.order() == 0) {
        if (list.orderCount() == 0) return false;
        list.setOrder(size_t(1));
    }
    return list.seek(xbase::Value::character(xbase::Str(nSpecies, 5)));
}

// Steps forward over the synonyms that follow while they keep `field` at `number`; steps
// back one record when it leaves the number.
void preferAccepted(xbase::WorkArea &list, std::string_view field, int number)
{
    // Equal numbers must be neighbours in the current order. With rows 12 (synonym), 12 (accepted)
    // it stops on the second; with 12 (synonym), 13 it reads 13 and steps back. If all rows of the
    // number are synonyms, it ends on the last of them.
    while (logicalOf(list, "SYNONYM")) {
        list.skip(1);
        if (list.eof() || numberOf(list, field) != number) {
            list.skip(-1);
            return;
        }
    }
}

} // namespace

// Unlike seekHere this switches to tag 1 whatever the order was and leaves it so. The look-ups
// that call it hold a KeepOrder.
bool FLORA::seekNumber(xbase::WorkArea &list, int nSpecies)
{
    if (list.orderCount() == 0) return false;
    list.setOrder(size_t(1));
    return list.seek(xbase::Value::character(xbase::Str(nSpecies, 5)));
}

// The trim follows the decoding, because a protected list has the whole field encoded, its
// trailing blanks included.
std::string FLORA::nameOf(const xbase::WorkArea &list) const
{
    return std::string(platform::rtrimBlanks(DeCode(textOf(list, "ABBREVIAT"), flags(list.alias()))));
}

// Reads the layer from the area "abu", not from the species list. When that area is not open the
// layer is 0.
int FLORA::layerOfCurrentRow() const
{
    const xbase::WorkArea *rows = core::workspace().find("abu");
    return rows ? numberOf(*rows, "LAYER") : 0;
}

std::string FLORA::GetSpeciesName(int nSpecies)
{
    xbase::WorkArea *list = area();
    if (!list) return numberText(nSpecies);
    KeepOrder keep(*list);
    if (!seekNumber(*list, nSpecies)) return numberText(nSpecies);
    return std::string(platform::rtrimBlanks(textOf(*list, "SHORTNAME")));
}

std::string FLORA::fullName(int nSpecies, bool lNoLayer)
{
    xbase::WorkArea *list = area();
    if (!list) return numberText(nSpecies);
    KeepOrder keep(*list);
    if (!seekNumber(*list, nSpecies)) return numberText(nSpecies);
    // When the list has the field AUTHOR, its text is returned even if it is empty, and no layer
    // suffix is added.
    if (has(*list, "AUTHOR")) return std::string(platform::rtrimBlanks(textOf(*list, "AUTHOR")));
    // Abbreviat works on the record just found, while tag 1 is still the order. The explicit 0
    // keeps it from reading the layer of the current row.
    return lNoLayer ? Abbreviat(0, false) : Abbreviat();
}

std::string FLORA::GetFullSpeciesName(int nSpecies)
{
    return fullName(nSpecies, false);
}

std::string FLORA::GetFullSpeciesNameNoLayer(int nSpecies)
{
    return fullName(nSpecies, true);
}

// When the number is found and the list has VALID_NR, nSpecies is overwritten with it, whether or
// not the record is a synonym. Otherwise nSpecies stays as it was.
bool FLORA::IsSynonym(int &nSpecies)
{
    xbase::WorkArea *list = area();
    if (!list) return false;
    KeepOrder keep(*list);
    if (!seekNumber(*list, nSpecies)) return false;
    if (has(*list, "VALID_NR")) nSpecies = numberOf(*list, "VALID_NR");
    return logicalOf(*list, "SYNONYM");
}

// Names the record the list stands on and may move it forward to the accepted record; the position
// is not restored. At the end of the list only the layer suffix comes back.
std::string FLORA::Abbreviat(std::optional<int> nLayer, bool lPad)
{
    xbase::WorkArea *list = area();
    const int layer = nLayer ? *nLayer : layerOfCurrentRow();
    if (!list || list->eof()) return withLayer({}, layer, lPad);
    preferAccepted(*list, "SPECIES_NR", numberOf(*list, "SPECIES_NR"));
    return withLayer(nameOf(*list), layer, lPad);
}

std::string FLORA::validNameOf(xbase::WorkArea &list, int nLayer, bool lPad, std::string *author)
{
    // The valid number is read first, since the seeks below move off the starting record. A
    // synonym with VALID_NR 120 leads to a seek of 120; a list without that field uses its own
    // SPECIES_NR.
    const int valid = has(list, "VALID_NR") ? numberOf(list, "VALID_NR") : numberOf(list, "SPECIES_NR");
    KeepOrder keep(list);
    const size_t tag = list.orderPosition("validnr");
    bool found = false;
    // Under the tag "validnr" the following rows are compared on VALID_NR, under tag 1 on
    // SPECIES_NR, so that the compared field fits the order being walked.
    if (tag > 0) {
        list.setOrder(tag);
        found = list.seek(xbase::Value::character(xbase::Str(valid, 5)));
        if (found) preferAccepted(list, "VALID_NR", valid);
    } else {
        found = seekNumber(list, valid);
        if (found) preferAccepted(list, "SPECIES_NR", valid);
    }
    if (!found) {
        if (author) author->clear();
        const std::string number = numberText(valid);
        return lPad ? xbase::PadR(number, kPaddedName) : number;
    }
    if (author)
        *author = has(list, "AUTHOR") ? std::string(platform::rtrimBlanks(textOf(list, "AUTHOR"))) : std::string();
    return withLayer(nameOf(list), nLayer, lPad);
}

std::string FLORA::ValidName(std::optional<int> nLayer, bool lPad)
{
    const int layer = nLayer ? *nLayer : layerOfCurrentRow();
    xbase::WorkArea *list = area();
    if (!list) return lPad ? xbase::PadR("0", kPaddedName) : "0";
    return validNameOf(*list, layer, lPad, nullptr);
}

std::pair<std::string, std::string> FLORA::ValidNameAuthor(std::optional<int> nLayer, bool lPad)
{
    const int layer = nLayer ? *nLayer : layerOfCurrentRow();
    xbase::WorkArea *list = area();
    if (!list) return {lPad ? xbase::PadR("0", kPaddedName) : "0", {}};
    std::string author;
    std::string name = validNameOf(*list, layer, lPad, &author);
    return {std::move(name), std::move(author)};
}

int FLORA::ValidNr(int nSpecies)
{
    xbase::WorkArea *list = area();
    if (!list || nSpecies <= 0) return nSpecies;
    KeepOrder keep(*list);
    if (!seekHere(*list, nSpecies)) return nSpecies;
    const int valid = numberOf(*list, "VALID_NR");
    // A VALID_NR of 0, or a list without the field, means the number stands for itself.
    return valid > 0 ? valid : nSpecies;
}

int FLORA::GroupNr(int nSpecies)
{
    xbase::WorkArea *list = area();
    if (!list || nSpecies <= 0) return 0;
    KeepOrder keep(*list);
    return seekHere(*list, nSpecies) ? numberOf(*list, "GROUP") : 0;
}

// Gives 0 when lGroups() is false, whatever the field holds; GroupNr reads the field without that
// test.
int FLORA::Group(int nSpecies)
{
    xbase::WorkArea *list = area();
    if (!list || !lGroups()) return 0;
    KeepOrder keep(*list);
    return seekHere(*list, nSpecies) ? numberOf(*list, "GROUP") : 0;
}

// Uses the record the list stands on, without a seek. The blank is added even when no layer
// follows: a name of 22 characters plus the blank leaves two places of the 25 for the suffix.
std::string FLORA::ShortName()
{
    xbase::WorkArea *list = area();
    std::string name = list ? std::string(platform::rtrimBlanks(textOf(*list, "SHORTNAME"))) : std::string();
    name += ' ';
    if (lIsLayer()) {
        const int layer = layerOfCurrentRow();
        if (layer >= 0 && layer < 10) name += aExt[size_t(layer)];
    }
    return xbase::PadR(name, 25);
}

} // namespace species
