// Whether an open area's tags agree with its table: every record that passes a tag's FOR
// condition listed once, in key order (equal keys in record order), and nothing else. Used by
// the crash tests of the engine and of the table opener after each simulated crash.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "xbase/cdx_tag.h"
#include "xbase/error.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace idxcheck
{

// "" when every tag of the area agrees with the table, else what is wrong. Leaves the area in
// natural order with deleted records hidden as before.
inline std::string disagreement(xbase::WorkArea &a)
{
    using namespace xbase;
    const bool hidden = a.workspace().deletedHidden();
    a.workspace().setDeletedHidden(false);
    std::string problem;
    const uint32_t count = a.recCount();
    for (size_t position = 1; position <= a.orderCount() && problem.empty(); ++position) {
        a.setOrder(position);
        CdxTag &tag = *a.controllingTag();
        const std::string name = tag.name();
        Expression key = Expression::compile(tag.keyExpr(), &a);
        Expression cond;
        if (!tag.forExpr().empty()) cond = Expression::compile(tag.forExpr(), &a);
        std::vector<std::pair<std::string, uint32_t>> want;
        for (uint32_t r = 1; r <= count; ++r) {
            a.goTo(r);
            if (cond.valid() && !cond.evalLogical(&a)) continue;
            std::string k = key.eval(&a).str();
            k.resize(tag.keyLength(), ' ');
            want.emplace_back(std::move(k), r);
        }
        std::sort(want.begin(), want.end());
        std::vector<uint32_t> expected, listed;
        for (auto &[k, r] : want)
            expected.push_back(r);
        try {
            a.goTop();
            // No walk may take more steps than the table has records.
            for (uint32_t steps = 0; !a.eof(); a.skip(), ++steps) {
                if (steps > count) {
                    problem = "tag " + name + ": the walk does not end";
                    break;
                }
                listed.push_back(a.recNo());
            }
        } catch (const Error &e) {
            problem = "tag " + name + ": " + e.what();
        }
        if (problem.empty() && listed != expected) {
            problem = std::string("tag ").append(name).append(" lists");
            for (uint32_t r : listed)
                problem += " " + std::to_string(r);
            problem += " instead of";
            for (uint32_t r : expected)
                problem += " " + std::to_string(r);
        }
    }
    a.setOrder(size_t{0});
    a.workspace().setDeletedHidden(hidden);
    return problem;
}

} // namespace idxcheck
