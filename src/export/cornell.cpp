// The Cornell condensed writer.
#include "export/cornell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

std::string CornellFormat::formatText() const
{
    const std::string i = "I" + std::to_string(intWidth_);
    return "(" + i + "," + std::to_string(perLine()) + "(" + i + ",F" + std::to_string(w_) + "." +
           std::to_string(d_) + "))";
}

std::vector<std::string> CornellFormat::heading(int header, const std::string &title) const
{
    const std::string n = std::to_string(perLine());
    switch (header) {
    case 2:
        return {xbase::PadR(title, 70), xbase::PadR(formatText(), 69), n};
    case 3:
        return {xbase::PadR(title, 70), xbase::PadR(xbase::StrZero(perLine(), 2) + "  " + formatText(), 68)};
    default:
        return {xbase::PadR(title, 70) + "T", xbase::PadR(formatText(), 69) + n};
    }
}

std::string CornellFormat::couplet(long index, double value) const
{
    std::string out;
    appendCouplet(out, index, value);
    return out;
}

namespace
{

// Writes u (with `decimals` decimals) right-aligned into to[0, width); false when it does not
// fit.
bool rightAligned(char *to, int width, uint64_t u, int decimals)
{
    char digits[32];
    char *end = digits + sizeof digits, *p = end;
    for (int i = 0; i < decimals; ++i, u /= 10)
        *--p = char('0' + u % 10);
    if (decimals > 0) *--p = '.';
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    const int len = int(end - p);
    if (len > width) return false;
    for (int i = 0; i < width - len; ++i)
        to[i] = ' ';
    for (int i = 0; i < len; ++i)
        to[width - len + i] = p[i];
    return true;
}

} // namespace

void CornellFormat::appendCouplet(std::string &line, long index, double value) const
{
    // Millions of couplets: a whole index is written with the digits Str gives it, and the few
    // distinct values are formatted once each.
    char buf[24];
    if (index >= 0 && intWidth_ <= int(sizeof buf) && rightAligned(buf, intWidth_, uint64_t(index), 0))
        line.append(buf, size_t(intWidth_));
    else
        xbase::appendStr(line, double(index), intWidth_, 0);
    appendValue(line, value);
}

void CornellFormat::appendValue(std::string &line, double value) const
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    ValueText &slot = values_[size_t((bits ^ (bits >> 29) ^ (bits >> 47)) & (values_.size() - 1))];
    if (slot.used && slot.bits == bits) {
        line += slot.text;
        return;
    }
    slot.used = true;
    slot.bits = bits;
    slot.text.clear();
    // The usual value, the double nearest to whole hundredths (or tenths ...), is written
    // with the digits Str gives such values (see appendStr); anything else goes through Str.
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    bool done = false;
    if (d_ >= 1 && d_ <= 4 && w_ <= 40 && value >= 0 && !std::signbit(value) && value < 1e9) {
        const double scale = kScale[d_];
        const auto n = static_cast<int64_t>(std::llround(value * scale));
        char buf[48];
        if (static_cast<double>(n) / scale == value && rightAligned(buf, w_, uint64_t(n), d_)) {
            slot.text.assign(buf, size_t(w_));
            done = true;
        }
    }
    if (!done) xbase::appendStr(slot.text, value, w_, d_);
    line += slot.text;
}

std::vector<std::string> CornellFormat::releveLines(long seq, const std::vector<std::string> &couplets) const
{
    const std::string lead = xbase::Str(double(seq), intWidth_, 0);
    std::vector<std::string> lines;
    const size_t n = size_t(perLine());
    for (size_t i = 0; i < couplets.size(); i += n) {
        std::string line = lead;
        for (size_t j = i; j < std::min(couplets.size(), i + n); ++j)
            line += couplets[j];
        lines.push_back(std::move(line));
    }
    if (lines.empty()) lines.push_back(lead);
    return lines;
}

std::vector<std::string> CornellFormat::tenPerLine(const std::vector<std::string> &items)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 10 == 0) lines.emplace_back();
        lines.back() += items[i];
    }
    return lines;
}

std::string cornellLabel(const xbase::Value &value, const std::string &key)
{
    if (xbase::Empty(value)) return xbase::PadR(key, 8);
    if (value.type() == xbase::Type::Numeric) return xbase::PadR(xbase::Str(value.num(), 8, 0), 8);
    if (value.type() == xbase::Type::Character) return xbase::PadR(value.str(), 8);
    return xbase::PadR(xbase::cValToChar(value), 8);
}

namespace
{

constexpr const char *kDummyKey = "dummy"; // never a species key, which is six characters
constexpr long kKeySlots = 100000L * 10 + 1;

// Whether an entry's key is `key`, the key of number and layer. Keys of numbers and layers
// within their widths are equal exactly when the two are; a key of one outside them holds
// stars, which a key of digits never does, and only such keys need the text compared.
bool fitsKey(int number, int layer)
{
    return number >= 0 && number <= 99999 && layer >= 0 && layer <= 9;
}

bool sameKey(const core::SpeciesEntry &e, int number, int layer, const std::string &key)
{
    const bool mine = fitsKey(number, layer), theirs = fitsKey(e.number, e.layer);
    if (mine && theirs) return e.number == number && e.layer == layer;
    if (mine != theirs) return false;
    return e.key == key;
}

// One attempt at the file with a given integer width; `tooNarrow` when an index outgrew it.
struct Attempt {
    bool written = false;
    bool tooNarrow = false;
};

class CornellWriter
{
  public:
    CornellWriter(ExportRun &run, CornellInfo &info) : run_(run), info_(info)
    {
        flora_ = dynamic_cast<species::FLORA *>(core::OFLORA());
        if (info_.e9Parameter > 1 && size_t(info_.e9Parameter + 2) < info_.e10AbuFields.size()) {
            const auto &f = info_.e10AbuFields[size_t(info_.e9Parameter + 2)];
            w_ = f.width + 1;
            d_ = f.decimals;
        }
    }

    // `selected`: the entries of the selection.
    Attempt write(const std::string &path, int intWidth, long selected);

  private:
    ExportRun &run_;
    CornellInfo &info_;
    species::FLORA *flora_ = nullptr;
    int w_ = 8, d_ = 2;

    // The relevé's keys so far as number * 10 + layer: a duplicate is found among a few
    // integers in the cache rather than among the entries' texts.
    std::vector<uint32_t> seen_;
    // The species index of a key in the file, by number * 10 + layer (species numbers have
    // five digits); the dummy has a slot of its own. The slots of a relevé's keys are asked for
    // ahead, while its entries are prepared, so the couplets do not wait for them.
    std::vector<int32_t> index_;

    std::vector<core::SpeciesEntry> entriesOf(const ReleveView &r, SpeciesLookup &lookup);
    std::string codeOf(const std::string &key, SpeciesLookup &lookup, const species::OldCodeRow &oldRow);
};

std::vector<core::SpeciesEntry> CornellWriter::entriesOf(const ReleveView &r, SpeciesLookup &lookup)
{
    std::vector<core::SpeciesEntry> entries;
    const size_t fieldAt = size_t(info_.e9Parameter + 2);
    core::ERRORS *log = core::OERRORS();
    seen_.clear();
    entries.reserve(r.species().size());
    for (const SpeciesRow &row : r.species()) {
        const int accepted = lookup.acceptedOf(row.species);
        if (accepted <= 0) continue;
        if (flora_ && species::EXCLSPECIES(row.species, info_.e12Exclude, *flora_)) continue;
        std::string key = core::speciesKey(accepted, row.layer);
        bool twice;
        if (fitsKey(accepted, row.layer)) {
            const uint32_t slot = uint32_t(accepted) * 10 + uint32_t(row.layer);
            if (slot < index_.size()) __builtin_prefetch(&index_[slot]);
            if (uint32_t combined = uint32_t(accepted) * 10; combined < index_.size())
                __builtin_prefetch(&index_[combined]);
            twice = std::find(seen_.begin(), seen_.end(), slot) != seen_.end();
            if (!twice) seen_.push_back(slot);
        } else {
            twice = std::any_of(entries.begin(), entries.end(),
                                [&](const auto &e) { return sameKey(e, accepted, row.layer, key); });
        }
        if (twice) {
            const auto &named = lookup.byNumber(int(xbase::Val(key.substr(0, 5)).value));
            if (log)
                log->Write(r.key, (named.found ? named.shortName : key.substr(0, 5)) +
                                      " found more than once (first occurence is exported)");
            continue;
        }
        core::SpeciesEntry e{accepted, row.layer, 0, {}, std::move(key)};
        if (info_.e9Parameter == 1) {
            e.code = r.cover.Code2Code(row.coverCode);
        } else if (fieldAt < row.fields.size()) {
            const xbase::Value &v = row.fields[fieldAt];
            e.value = v.type() == xbase::Type::Character ? xbase::Val(v.str()).value : v.num();
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string CornellWriter::codeOf(const std::string &key, SpeciesLookup &lookup,
                                  const species::OldCodeRow &oldRow)
{
    if (key == kDummyKey) return "DUMMYSPE";
    if (info_.e11Codes == 2 && lookup.hasOldCodes()) return xbase::PadR(species::LETTERCODE(key, oldRow), 8);
    const std::string number = key.substr(0, 5);
    const auto &info = lookup.byNumber(int(xbase::Val(number).value));
    if (info.found) {
        if (info_.e11Codes == 2) return xbase::PadR(info.letterCode, 8);
        return lookup.layers() ? xbase::PadR(xbase::PadR(info.letterCode, 7) + key.substr(5, 1), 8)
                               : xbase::PadR(info.letterCode, 8);
    }
    if (core::ERRORS *log = core::OERRORS())
        log->Write("------", "Unknown species number " + xbase::LTrim(number));
    return xbase::PadC(number, 8, '*');
}

Attempt CornellWriter::write(const std::string &path, int intWidth, long selected)
{
    Attempt result;
    TextOut *out = run_.outputs.text(path);
    if (!out) return result;
    const CornellFormat format(w_, d_, intWidth);
    std::string title = xbase::RTrim(info_.e6Title);
    if (title.empty()) title = "Selection: " + std::to_string(selected) + " releves";
    for (const auto &line : format.heading(info_.e3Header, title))
        out->ansiLine(line);

    SpeciesLookup lookup(flora_);
    const species::OldCodeRow oldRow = [&lookup](int nr, int layer) -> std::optional<std::string> {
        const auto &info = lookup.byNumberLayer(nr, layer);
        if (!info.found) return std::nullopt;
        return info.oldLetCode;
    };
    std::vector<std::string> labels;
    std::vector<std::string> keys;
    index_.assign(size_t(kKeySlots), 0);
    const std::array<double, 10> bounds = core::OGLOBAL() ? core::OGLOBAL()->aPerc2Ord : core::kPerc2OrdStart;
    const long limit = intWidth == 5 ? 99999 : 999999;
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    std::string line; // one relevé line at a time
    run_.progress.setText("Writing cover data...");
    SelectionWalk walk(
        run_,
        {.progress = true, .openLog = false, .speciesFields = info_.e9Parameter > 1, .provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        if (result.tooNarrow) return;
        const std::string label = cornellLabel(r.field(info_.e5LabelField), r.key);
        const auto writeEmpty = [&] {
            if (info_.e8ExcludeEmpty) {
                if (log) log->Write(r.key, "No species found, releve not exported");
                return;
            }
            labels.push_back(label);
            out->line(format.releveLines(long(labels.size()), {}).front());
        };
        if (r.species().empty() && !info_.e13Dummy) return writeEmpty();
        if (!r.coverKnown) {
            if (log) log->Write(r.key, "Wrong coverscale, " + r.coverScale);
            return;
        }
        std::vector<core::SpeciesEntry> entries = entriesOf(r, lookup);
        if (!entries.empty())
            entries = core::COMBINELAYERS(std::move(entries), r.cover, info_.e7Layers, false,
                                          info_.e9Parameter == 1 ? 1 : info_.e9Parameter + 3, r.nr);
        if (!entries.empty()) {
            if (info_.e11Codes == 2) entries = species::_8LETTERCODE(std::move(entries), oldRow);
            if (info_.e4Transform == 5) entries = core::STANDARDIZE(std::move(entries));
        }
        if (entries.empty() && info_.e13Dummy) entries = {{0, 0, 0.1, {}, kDummyKey}};
        if (entries.empty()) return writeEmpty();
        // Indices are unique within a relevé and right-aligned in one width, so the text order
        // of the couplets is the order of their indices.
        std::vector<std::pair<int32_t, double>> pairs;
        pairs.reserve(entries.size());
        for (const auto &e : entries) {
            const long slot = e.key == kDummyKey ? kKeySlots - 1 : long(e.number) * 10 + e.layer;
            int32_t &at = index_[size_t(std::clamp(slot, 0L, kKeySlots - 1))];
            if (at == 0) {
                keys.push_back(e.key);
                at = int32_t(keys.size());
            }
            if (at > limit) result.tooNarrow = true;
            pairs.emplace_back(at, core::TRANSPERC(e.value, info_.e4Transform, bounds));
        }
        if (result.tooNarrow) return;
        std::sort(pairs.begin(), pairs.end());
        labels.push_back(label);
        const size_t n = size_t(format.perLine());
        for (size_t i = 0; i < pairs.size(); i += n) {
            line.clear();
            xbase::appendStr(line, double(labels.size()), intWidth, 0);
            for (size_t j = i; j < std::min(pairs.size(), i + n); ++j)
                format.appendCouplet(line, pairs[j].first, pairs[j].second);
            out->ansiLine(line);
        }
    });
    if (!complete || result.tooNarrow) {
        if (log) log->Close();
        if (result.tooNarrow)
            run_.outputs.drop(path);
        else
            run_.outputs.abandon();
        return result;
    }
    out->ansiLine("0000");
    run_.progress.setText("Writing species codes...");
    run_.progress.setTotal(static_cast<long long>(keys.size()));
    std::vector<std::string> codes;
    codes.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        codes.push_back(codeOf(keys[i], lookup, oldRow));
        run_.progress.set(static_cast<long long>(i + 1));
    }
    if (log) log->Close();
    for (const auto &line : CornellFormat::tenPerLine(codes))
        out->line(line);
    run_.progress.setText("Writing releve numbers...");
    run_.progress.setTotal(static_cast<long long>(labels.size()));
    for (const auto &line : CornellFormat::tenPerLine(labels))
        out->line(line);
    run_.progress.set(static_cast<long long>(labels.size()));
    result.written = run_.commitOutputs();
    return result;
}

} // namespace

bool EXP_CORNELL(ExportRun &run, CornellInfo &aInfo)
{
    aInfo.e1Folder = core::PROPERDIR(aInfo.e1Folder);
    const std::string path = aInfo.e1Folder + xbase::RTrim(aInfo.e2File);
    xbase::WorkArea *sel = core::workspace().find("sel");
    CornellWriter writer(run, aInfo);
    // The sequence numbers are bounded by the selection; the species indices are known only
    // at the end, so a file whose indices outgrow five characters is written again wider.
    // Counting the selection's keys is a walk through its index: done once.
    const long selected = sel ? long(sel->keyCount()) : 0;
    int width = CornellFormat::widthFor(selected);
    Attempt attempt = writer.write(path, width, selected);
    if (attempt.tooNarrow) attempt = writer.write(path, 6, selected);
    return attempt.written;
}

} // namespace exporting
