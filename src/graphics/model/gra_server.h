// The data server of a chart: rows of {X label, value 1, value 2, ...} with a current row,
// moved the way a work area moves, so a chart pages through its rows as through a table.
#pragma once

#include <string>
#include <vector>

#include "xbase/value.h"

namespace graphics
{

using Row = std::vector<xbase::Value>;

class GraServer
{
public:
    GraServer() = default;
    explicit GraServer(std::vector<Row> rows);

    int FCount() const;
    // Element n (1-based) of the current row; nil without rows or beyond the row.
    xbase::Value FieldGet(int n) const;
    std::string FieldName(int n) const;
    void GoTop();
    void GoBottom();
    bool GoTo(int n);
    int RecCount() const { return int(aValues.size()); }
    int RecNo() const { return nCurRow; }
    int Skipper(int n);

    const std::vector<Row> &rows() const { return aValues; }

private:
    std::vector<Row> aValues;
    int nCurRow = 0;
};

} // namespace graphics
