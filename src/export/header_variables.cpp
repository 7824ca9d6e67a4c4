// The header-variable Cornell writer and its label rules.
#include "export/header_variables.h"

#include <algorithm>

#include "core/prompt.h"
#include "export/cornell.h"
#include "export/driver/walk.h"
#include "xbase/runtime.h"

namespace exporting
{

// Turns collected header values into a condensed file in which variables stand where species
// would. FILL lets neighbouring classes share a label: "A", "", "B" becomes "A", "A", "B", while
// blanks before the first label stay blank. CORNELL has NODOUBLE flatten the definitions into one
// label list, and a label's position in that list, counted from 1, is the variable number in the
// data lines. variableText gives the key by which a value is looked up among the classes of a
// nominal field.
void FILL(std::vector<std::string> &labels)
{
    std::string last;
    for (auto &label : labels) {
        if (xbase::RTrim(label).empty())
            label = last;
        else
            last = label;
    }
}

// The nominal labels A, A, B give the list A, B, but A, B, A raises the alert, because the second
// A does not directly follow the first. A numerical field in between does not reset the
// comparison, so the nominal fields around it can still share a variable.
std::optional<std::vector<std::string>> NODOUBLE(const std::vector<VariableDef> &aDefs)
{
    std::vector<std::string> list;
    std::string previousNominal;
    bool seenNominal = false;
    const auto add = [&](const std::string &label) {
        if (std::find(list.begin(), list.end(), label) != list.end()) {
            core::prompt().alert("Label '" + xbase::RTrim(label) + "' exists more than once");
            return false;
        }
        list.push_back(label);
        return true;
    };
    for (const auto &def : aDefs) {
        if (def.kind == VariableDef::Kind::Numerical) {
            if (!add(def.label)) return std::nullopt;
        } else if (def.kind == VariableDef::Kind::Nominal) {
            for (const auto &label : def.labels) {
                // The comparison carries over from one nominal field to the next.
                const bool same = seenNominal && label == previousNominal;
                previousNominal = label;
                seenNominal = true;
                if (!same && !add(label)) return std::nullopt;
            }
        }
    }
    return list;
}

std::string variableText(const xbase::Value &value, const VariableField &field)
{
    // Classes are matched on the exact text, blanks included: 3 in a field of width 5 with 1
    // decimal gives "  3.0". The values of a definition must therefore be formatted in the same
    // way.
    if (value.type() == xbase::Type::Numeric) return xbase::Str(value.num(), field.width, field.decimals);
    return xbase::cValToChar(value);
}

bool CORNELL(ExportRun &run, const std::string &path, const std::vector<VariableField> &fields,
             const std::vector<HeaderRecord> &records, const std::vector<VariableDef> &defs)
{
    // Labels are checked before the output is opened, so a clash ends the export with nothing
    // started.
    const auto labels = NODOUBLE(defs);
    if (!labels) return false;
    int w0 = 0, d = 0, defined = 0;
    for (size_t i = 0; i < defs.size() && i < fields.size(); ++i) {
        if (defs[i].kind == VariableDef::Kind::None) continue;
        ++defined;
        const bool numerical = defs[i].kind == VariableDef::Kind::Numerical;
        w0 = std::max(w0, numerical ? fields[i].width : 1);
        d = std::max(d, numerical ? fields[i].decimals : 0);
    }
    // One width serves every couplet, because the format line can name only one. A widest field of
    // 5 and at most 2 decimals give w = 5 + 2 + 1 + 1 = 9, so a couplet takes 13 columns and 75 /
    // 13 = 5 fit after the five-column record number.
    const int w = w0 + d + 1 + (d > 0 ? 1 : 0);
    // At least one couplet to a line: a wide numerical field must not leave none.
    const int n = std::max(1, std::min(75 / (4 + w), int(fields.size())));
    TextOut *out = run.outputs.text(path);
    if (!out) return false;
    run.progress.setText("Writing Cornell file...");
    run.progress.setTotal(static_cast<long long>(records.size()));
    out->line(xbase::PadR("Selection: " + std::to_string(records.size()) + " releves", 70));
    out->line(xbase::PadR(
        "(I5," + std::to_string(n) + "(I4,F" + std::to_string(w) + "." + std::to_string(d) + "))", 68));
    out->line(xbase::Str(n, 2, 0));
    const auto indexOf = [&](const std::string &label) {
        return long(std::find(labels->begin(), labels->end(), label) - labels->begin()) + 1;
    };
    for (size_t k = 0; k < records.size(); ++k) {
        run.progress.set(static_cast<long long>(k + 1));
        if (run.cancelled()) {
            run.outputs.abandon();
            return false;
        }
        std::vector<std::string> couplets;
        for (size_t i = 0; i < defs.size() && i < fields.size(); ++i) {
            const VariableDef &def = defs[i];
            const xbase::Value &v = records[k].values[i];
            if (def.kind == VariableDef::Kind::Numerical) {
                std::string part;
                const bool text = v.type() != xbase::Type::Numeric;
                const double number = text ? xbase::Val(v.isString() ? v.str() : "").value : v.num();
                // Missing values are told apart only when the definition asks for it; otherwise a
                // blank text is written as the number 0.
                const bool isMissing =
                    def.missing &&
                    (text ? xbase::AllTrim(v.isString() ? v.str() : "").empty() : number == def.missingValue);
                part = isMissing ? xbase::PadL("*", w) : xbase::Str(number, w, d);
                couplets.push_back(xbase::Str(double(indexOf(def.label)), 4) + part);
            } else if (def.kind == VariableDef::Kind::Nominal) {
                const std::string key = variableText(v, fields[i]);
                const auto at = std::find(def.values.begin(), def.values.end(), key);
                // A value outside the listed classes adds no couplet, which in this format means
                // absent.
                if (at == def.values.end()) continue;
                const std::string &label = def.labels[size_t(at - def.values.begin())];
                couplets.push_back(xbase::Str(double(indexOf(label)), 4) + xbase::Str(1, w, d));
            }
        }
        const std::string lead = xbase::Str(double(k + 1), 5);
        std::string line = lead;
        for (size_t c = 0; c < couplets.size(); ++c) {
            line += couplets[c];
            // The line is broken only when more couplets follow, so a full last line leaves no
            // empty continuation. With n = 5, seven couplets give lines of five and two, both
            // starting with the record number.
            if ((c + 1) % size_t(n) == 0 && c + 1 < couplets.size()) {
                out->line(line);
                line = lead;
            }
        }
        out->line(line);
    }
    // A record number of zero ends the data. The names follow in number order: first the
    // variables, then the relevés.
    out->line("0000");
    std::vector<std::string> padded;
    for (const auto &l : *labels)
        padded.push_back(xbase::PadR(l, 8));
    for (const auto &line : CornellFormat::tenPerLine(padded))
        out->line(line);
    std::vector<std::string> numbers;
    for (const auto &r : records)
        numbers.push_back(xbase::PadL(xbase::Str(double(r.releveNr), 6, 0), 8));
    for (const auto &line : CornellFormat::tenPerLine(numbers))
        out->line(line);
    return run.commitOutputs();
}

} // namespace exporting
