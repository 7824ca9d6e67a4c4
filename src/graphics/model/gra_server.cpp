// The array data server of the charts.
#include "graphics/model/gra_server.h"

#include <algorithm>

namespace graphics
{

// Holds the chart's rows in memory behind a 1-based cursor, nCurRow, which is 0 without rows and
// which each move otherwise keeps between 1 and RecCount().
GraServer::GraServer(std::vector<Row> rows) : aValues(std::move(rows)), nCurRow(aValues.empty() ? 0 : 1) {}

int GraServer::FCount() const { return aValues.empty() ? 0 : int(aValues.front().size()); }

xbase::Value GraServer::FieldGet(int n) const
{
    if (nCurRow < 1 || nCurRow > RecCount()) return {};
    const Row &row = aValues[size_t(nCurRow - 1)];
    if (n < 1 || n > int(row.size())) return {};
    return row[size_t(n - 1)];
}

std::string GraServer::FieldName(int n) const
{
    if (aValues.empty()) return {};
    std::string digits = std::to_string(n);
    // Pads to four places, so column 7 is "Columna   7".
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
    return "Columna" + digits;
}

void GraServer::GoTop() { nCurRow = aValues.empty() ? 0 : 1; }

void GraServer::GoBottom() { nCurRow = RecCount(); }

bool GraServer::GoTo(int n)
{
    if (n < 1) {
        GoTop();
        return false;
    }
    if (n > RecCount()) {
        GoBottom();
        return false;
    }
    nCurRow = n;
    return true;
}

int GraServer::Skipper(int n)
{
    // Without rows the clamp below would get an upper bound of 0 under its lower bound of 1, which
    // std::clamp does not allow. On row 3 of 5, Skipper(10) stops at 5 and returns 2.
    if (nCurRow == 0) return 0;
    const int target = std::clamp(nCurRow + n, 1, RecCount());
    const int moved = target - nCurRow;
    nCurRow = target;
    return moved;
}

} // namespace graphics
