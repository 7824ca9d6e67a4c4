// The incremental search of the species-list browse. Numbers are sought on tag 1 (the
// number right-aligned in five), letters on the name-code tag of the browse column (3 or 4),
// whose six-character key is the first three letters of the genus and of the epithet.
#include "species/incsearch.h"

#include <cctype>

#include "core/prompt.h"
#include "species/flora.h"
#include "species/species.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

namespace
{
constexpr size_t kNumberTag = 1;
// Species numbers have five digits; padding a longer text would cut it to another number.
constexpr size_t kNumberWidth = 5;
// The name-code tags hold six characters: a longer search text begins no key.
constexpr size_t kNameCodeWidth = 6;
} // namespace

int SpeciesSearch::letterTag() const
{
    if (s_.lEdit || column_ != 2) return 3;
    return s_.flora().flags(s_.cAlias).lNative ? 4 : 3;
}

void SpeciesSearch::beep()
{
    ++beeps_;
    s_.Beep();
}

void SpeciesSearch::dropGenus()
{
    if (s_.cFilter1.empty()) return;
    s_.cFilter1.clear();
    s_.Filter();
}

void SpeciesSearch::sayCurrent()
{
    sayKey_ = std::to_string(s_.CurrentNumber()) + " - " + s_.CurrentName();
}

int SpeciesSearch::Key(int nKey)
{
    xbase::WorkArea *list = s_.area();
    if (!list) return 0;

    // Letters follow the browse column: a move to the other column starts a new search there.
    if (!s_.lEdit && !s_.lNumKey && !s_.cKey.empty() && letterTag() != s_.nTag) {
        s_.ClearScope();
        s_.nTag = letterTag();
        list->setOrder(size_t(s_.nTag));
        s_.cKey.clear();
    }
    if (s_.cKey.empty() && nKey > kBlank && nKey != kEscape) {
        if (nKey < 256 && std::isdigit(nKey)) {
            s_.ClearScope();
            list->setOrder(kNumberTag);
            s_.lNumKey = true;
        } else {
            s_.nTag = letterTag();
            list->setOrder(size_t(s_.nTag));
            s_.lNumKey = false;
        }
    }

    switch (nKey) {
    case kEnter: {
        int result = 0;
        enter(result);
        return result;
    }
    case kBackspace:
        if (!s_.cKey.empty()) s_.cKey.pop_back();
        if (s_.cKey.size() < 3) dropGenus();
        break;
    case kBlank:
        if (s_.cFilter1.empty()) genus();
        break;
    case kEscape:
        dropGenus();
        s_.cKey.clear();
        break;
    default:
        if (nKey < kBlank || nKey > 255) return 0;
        if (s_.lNumKey)
            s_.cKey += char(nKey);
        else
            letter(char(nKey));
        break;
    }
    show();
    return 0;
}

void SpeciesSearch::enter(int &result)
{
    xbase::WorkArea *list = s_.area();
    if (s_.lNumKey) {
        const uint32_t before = list->recNo();
        list->setOrder(kNumberTag);
        if (s_.cKey.size() > kNumberWidth ||
            !list->seek(xbase::Value::character(xbase::PadL(s_.cKey, int64_t(kNumberWidth))))) {
            list->goTo(before);
            core::prompt().alert("Number code unknown");
            s_.cKey.clear();
            return;
        }
    }
    sayCurrent();
    dropGenus();
    if (!s_.lNumKey) s_.ClearScope();
    s_.lNumKey = false;
    s_.cKey.clear();
    result = 1;
}

void SpeciesSearch::genus()
{
    const std::string name = s_.CurrentName();
    const size_t blank = name.find(' ');
    // The deciphered name as stored is padded, so a one-word name still ends in a blank.
    const std::string genus = blank == std::string::npos ? name + " " : name.substr(0, blank + 1);
    if (genus.size() < 2) return;
    if (s_.cKey.size() < 3) {
        s_.ClearScope();
        s_.cKey = xbase::Upper(genus.substr(0, 3));
        s_.lNumKey = false;
        s_.area()->setOrder(size_t(s_.nTag));
    }
    s_.cFilter1 = genus;
    s_.Filter();
}

void SpeciesSearch::letter(char c)
{
    if (s_.cKey.size() >= maxKey()) {
        beep();
        return;
    }
    xbase::WorkArea *list = s_.area();
    const uint32_t before = list->recNo();
    const std::string key = xbase::Upper(s_.cKey + c);
    if (key.size() <= kNameCodeWidth && list->seek(xbase::Value::character(key))) {
        s_.cKey = key;
    } else {
        list->goTo(before);
        beep();
    }
}

void SpeciesSearch::show()
{
    if (s_.lNumKey) {
        sayKey_ = xbase::PadR(s_.cKey, 7, '.');
        return;
    }
    const size_t width = maxKey();
    const std::string padded = xbase::PadR(s_.cKey, int64_t(width), '.');
    sayKey_ = padded.substr(0, 3) + "-" + padded.substr(3);
    scope();
}

void SpeciesSearch::scope()
{
    xbase::WorkArea *list = s_.area();
    if (s_.cKey.empty()) {
        s_.ClearScope();
        return;
    }
    list->setScope(xbase::Value::character(s_.cKey));
    if (s_.cKey.size() < 6) return;
    // More than one name left in the range: the code does not tell them apart.
    const uint32_t at = list->recNo();
    list->goTop();
    list->skip(1);
    const bool several = !list->eof();
    list->goTo(at);
    if (several) beep();
}

} // namespace species
