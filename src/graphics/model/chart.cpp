// The chart's columns, elements, settings, view moves and the building of its view.
#include "graphics/model/chart.h"

#include <algorithm>
#include <cmath>

#include "graphics/model/scale.h"
#include "xbase/runtime.h"

namespace graphics
{

namespace
{

// The default value block: the column's index is used directly as the server's field number.
xbase::Value fieldBlock(int index, const GraServer &server) { return server.FieldGet(index); }

std::string defaultLabel(double v) { return xbase::Transform(xbase::Value::number(v), "99,999.99"); }

} // namespace

// The other colours are copied from the text and header colours at this moment, so changing nClrT
// later does not carry over to them. The kind then sets position, alignment and angle, and gives
// the X axis a block that reads its field.
GraElemen::GraElemen(int kind, std::string text) : cText(std::move(text)), nAxisType(kind)
{
    nClrL = nClrT;
    nClrAxis = nClrT;
    nClrST = nClrAxis;
    nClrS = nClrH;
    nClrZ = nClrAxis;
    lAxisScale = kind == kAxisYL || kind == kAxisYR;
    lDottedGrid = kind != kAxisYR;
    switch (kind) {
    case kAxisX:
        nPos = kPosCenter, nAlign = kAliCenter, nAngleDeg = 0;
        bBlock = fieldBlock;
        break;
    case kAxisYL:
    case kAxisYR:
        nPos = kPosCenter, nAlign = kAliCenter, nAngleDeg = 270;
        break;
    case kLegend:
        nPos = kPosRight, nAlign = kAliLeft, nAngleDeg = 270;
        break;
    default:
        break;
    }
    if (kind != kAxisX) bToLabel = defaultLabel;
}

// Uses the label block in force after scaling, not bToLabel; until one is set, the default format
// applies.
std::string GraElemen::label(double v) const
{
    if (bVToLabel) return bVToLabel(v);
    return defaultLabel(v);
}

std::vector<Colour> TGraphData::defaultWheel()
{
    return {rgb(128, 128, 255), rgb(255, 100, 10), rgb(50, 200, 50),  rgb(10, 10, 250),
            rgb(255, 255, 10),  rgb(10, 255, 255), rgb(255, 10, 255), rgb(180, 10, 50),
            rgb(10, 128, 10),   rgb(255, 100, 80), rgb(100, 80, 255), rgb(255, 100, 255)};
}

TGraphData::TGraphData(GraServer data, std::string title)
    : oTitle(kAxiNil, std::move(title)), oSubTitle(kAxiNil), oAxisX(kAxisX), oAxisYL(kAxisYL), oAxisYR(kAxisYR),
      oLegend(kLegend), oData(std::move(data)), aClrWheel(defaultWheel())
{
    // An empty server is replaced by one placeholder row with the value 0, so there is a row to go
    // to and to draw.
    if (oData.RecCount() == 0)
        oData = GraServer({{xbase::Value::character("NULA"), xbase::Value::number(0)}});
    oData.GoTo(1);
    for (GraElemen *t : {&oTitle, &oSubTitle}) {
        t->nPos = kPosTop;
        t->nAlign = kAliCenter;
    }
    // The right axis reads as the left one's lighter twin.
    GraElemen &r = oAxisYR;
    // ClrShadow subtracts its amount from the lightness, so -50 lightens. The shades are computed
    // once here; later changes to the left axis do not reach the right one.
    r.nClrT = ClrShadow(oAxisYL.nClrT, -50);
    r.nClrH = ClrShadow(oAxisYL.nClrH, -50);
    r.nClrL = ClrShadow(oAxisYL.nClrL, -50);
    r.nClrAxis = ClrShadow(oAxisYL.nClrAxis, -50);
    r.nClrST = ClrShadow(oAxisYL.nClrST, -50);
    r.nClrS = ClrShadow(oAxisYL.nClrS, -50);
    r.nClrZ = ClrShadow(oAxisYL.nClrZ, -50);
}

// Takes field 1 as the X values and makes one column of each further field: three fields give
// columns for fields 2 and 3. The wheel restarts so that the first new column gets its first
// colour. Columns are appended, so existing ones stay.
TGraphData &TGraphData::AutoData()
{
    oAxisX.bBlock = fieldBlock;
    oAxisX.nIndex = 1;
    nCurWheel = 1;
    for (int i = 2; i <= oData.FCount(); ++i)
        AddColumn(fieldBlock, oData.FieldName(i), GetClrWheel(), std::nullopt, i);
    return *this;
}

// The returned reference points into aColumns and is good only until another column is added,
// since the vector may then reallocate.
GraColumn &TGraphData::AddColumn(ValueBlock block, std::string title, std::optional<Colour> colour,
                                 std::optional<FontSpec> font, int index)
{
    GraColumn col;
    col.bBlock = block ? std::move(block) : ValueBlock(fieldBlock);
    col.cTitle = std::move(title);
    // The wheel advances only when no colour is given, so explicit colours do not use up a turn.
    col.nClrFill = colour ? *colour : GetClrWheel();
    if (font) col.oFontC = *font;
    col.nIndex = index;
    aColumns.push_back(std::move(col));
    return aColumns.back();
}

// As with AddColumn, the returned reference may dangle once another text is added.
GraElemen &TGraphData::AddText(std::string text, Colour colour, FontSpec font, int pos, bool show, int pixY,
                               int pixX, int angle, int gapX, int gapY)
{
    GraElemen t(kAxiNil, std::move(text));
    t.nClrT = colour;
    t.oFontT = std::move(font);
    t.nPos = pos;
    t.lShow = show;
    t.nPixY = pixY, t.nPixX = pixX;
    t.nAngleDeg = angle;
    t.nGapX = gapX, t.nGapY = gapY;
    aFreeTexts.push_back(std::move(t));
    return aFreeTexts.back();
}

// A number within the wheel, counted from 1, returns that colour and leaves the cursor alone. Any
// other number, such as the default 0, takes the next colour: with 12 colours, the cursor goes
// from 12 back to 1. An empty wheel gives black.
Colour TGraphData::GetClrWheel(int n)
{
    const int size = int(aClrWheel.size());
    if (size == 0) return kBlack;
    if (n >= 1 && n <= size) return aClrWheel[size_t(n - 1)];
    if (nCurWheel < 1 || nCurWheel > size) nCurWheel = 1;
    const Colour c = aClrWheel[size_t(nCurWheel - 1)];
    nCurWheel = nCurWheel % size + 1;
    return c;
}

// Type 0 copies the chart's present type into the columns, so they do not follow a later change of
// the chart's type unless that type overrides the columns.
void TGraphData::SetTypeCol(int type)
{
    for (GraColumn &c : aColumns) c.nType = type ? type : nType;
}

// ---- view moves ------------------------------------------------------------------------

void TGraphData::rowsBack(int n) { oData.Skipper(-n); }
void TGraphData::rowsForward(int n) { oData.Skipper(n); }
// Keeps the first column in view between 1 and the column count, and at 1 when there are no
// columns, so moves may overshoot freely.
void TGraphData::colsTo(int col) { nColIni = std::clamp(col, 1, std::max(1, int(aColumns.size()))); }

void TGraphData::GoTop() { lRotate ? colsTo(1) : oData.GoTop(); }
void TGraphData::GoBottom() { lRotate ? colsTo(int(aColumns.size())) : oData.GoBottom(); }
void TGraphData::MoveUp(int n) { lRotate ? colsTo(nColIni - n) : rowsBack(n); }
void TGraphData::MoveDown(int n) { lRotate ? colsTo(nColIni + n) : rowsForward(n); }
void TGraphData::PanHome() { lRotate ? oData.GoTop() : colsTo(1); }
void TGraphData::PanEnd() { lRotate ? oData.GoBottom() : colsTo(int(aColumns.size())); }
void TGraphData::MoveLeft(int n) { lRotate ? rowsBack(n) : colsTo(nColIni - n); }
void TGraphData::MoveRight(int n) { lRotate ? rowsForward(n) : colsTo(nColIni + n); }
void TGraphData::PageUp() { lRotate ? colsTo(nColIni - nColView) : rowsBack(nRowView); }
// With 10 columns and 4 in view, rotated paging goes from column 1 to 5, 9 and then 10, where the
// clamp stops it.
void TGraphData::PageDown() { lRotate ? colsTo(nColIni + nColView) : rowsForward(nRowView); }
void TGraphData::PanLeft() { lRotate ? rowsBack(nRowView) : colsTo(nColIni - nColView); }
void TGraphData::PanRight() { lRotate ? rowsForward(nRowView) : colsTo(nColIni + nColView); }

void TGraphData::ZoomIn(int rows, int cols, int minRows, int minCols)
{
    nRowView = std::max(nRowView - rows, minRows);
    nColView = std::max(nColView - cols, minCols);
}

// The limits default to all rows and all columns. They also shrink a view that is already too
// large: 10 rows in view over 6 records become 6.
void TGraphData::ZoomOut(int rows, int cols, std::optional<int> maxRows, std::optional<int> maxCols)
{
    nRowView = std::min(nRowView + rows, maxRows.value_or(oData.RecCount()));
    nColView = std::min(nColView + cols, maxCols.value_or(int(aColumns.size())));
}

// ---- the view --------------------------------------------------------------------------

bool TGraphData::allowsRightAxis() const
{
    // For the types not listed, SetView keeps each column on the left axis even when its lAxisYL
    // is false.
    return nType == kBars || nType == kLines || nType == kPoints || nType == kCombined || nType == kXY ||
           nType == kMaxMin;
}

// For these types ColProper ignores the columns' own types, so the whole chart is drawn one way.
bool TGraphData::forcesType() const
{
    return nType == kPie || nType == kXY || nType == kMaxMin || nType == kStacked || nType == kStackedPercent ||
           nType == kArea;
}

bool TGraphData::isBarType() const
{
    return nType == kBars || nType == kCombined || nType == kStacked || nType == kStackedPercent;
}

// Merges a column with the chart: unset options and zero numbers take the chart's setting. A
// column's pen width starts at 2, so the chart's applies only where the column's is set to 0; a
// negative width becomes 0.
Series TGraphData::ColProper(const GraColumn &col) const
{
    Series s;
    s.title = col.cTitle;
    s.colour = col.nClrFill;
    s.font = col.oFontC;
    s.textColour = col.nClrC;
    s.filled = col.lFill.value_or(lFill);
    s.is3D = col.l3D.value_or(l3D);
    s.type = forcesType() || col.nType == 0 ? nType : col.nType;
    s.point = col.nPoint ? col.nPoint : nPoint;
    s.pieStart = col.nPieSt ? col.nPieSt : nPieSt;
    s.penWidth = col.nPenWidth ? std::max(col.nPenWidth, 0) : nPenWidth;
    s.showValues = col.lShowVal.value_or(lViewVal);
    s.columnIndex = col.nIndex;
    s.dotted = col.lDotted;
    return s;
}

namespace
{

// The rows in view from the server's current row, which is kept.
template <typename Visit> void forRowsInView(GraServer &server, int rows, Visit visit)
{
    // Row number 0 means there is no current row, so nothing is visited.
    const int start = server.RecNo();
    if (start == 0) return;
    for (int i = 0; i < rows; ++i) {
        visit();
        // Visiting comes before skipping, so the current row is included. From row 4 of 6 with 10
        // rows wanted, rows 4, 5 and 6 are visited.
        if (server.Skipper(1) == 0) break;
    }
    server.GoTo(start);
}

bool isScaleX(const TGraphData &g) { return (g.oAxisX.lAxisScale || g.nType == kXY) && g.nType != kPie; }

} // namespace

// Order matters: the view is emptied, X values and series are read, scale blocks are applied,
// SetType then works on the scaled values, and SetAxis comes last. Both reading passes start from
// the same row because forRowsInView restores it.
void TGraphData::SetView()
{
    aSeries.clear(), aData.clear(), aSeriesYR.clear(), aDataYR.clear();
    oAxisX.aData.clear(), oAxisX.aText.clear();
    if (lRotate) return setViewRotated();

    std::vector<xbase::Value> xs;
    forRowsInView(oData, nRowView, [&] { xs.push_back(oAxisX.bBlock(oAxisX.nIndex, oData)); });
    const int last = std::min(nColIni + nColView - 1, int(aColumns.size()));
    for (int c = nColIni; c <= last; ++c) {
        const GraColumn &col = aColumns[size_t(c - 1)];
        // An inactive column still takes its place in the window: with columns 1 to 4 in view and
        // 2 inactive, three series result.
        if (!col.lActive) continue;
        std::vector<double> values;
        forRowsInView(oData, nRowView, [&] { values.push_back(ASNUMBER(col.bBlock(col.nIndex, oData), nToday)); });
        const bool right = allowsRightAxis() && !col.lAxisYL;
        (right ? aSeriesYR : aSeries).push_back(ColProper(col));
        (right ? aDataYR : aData).push_back(std::move(values));
    }

    oAxisX.nDelta = 1;
    const bool scale = isScaleX(*this);
    for (const xbase::Value &x : xs) {
        if (scale) {
            const double v = ASNUMBER(x, nToday);
            oAxisX.aData.push_back(oAxisX.bToScale ? oAxisX.bToScale(v) : v);
        } else {
            oAxisX.aText.push_back(ASSTRING(x));
        }
    }
    if (scale) {
        std::vector<double> sorted = oAxisX.aData;
        double delta = 0;
        for (size_t i = 1; i < sorted.size(); ++i) {
            const double d = std::abs(sorted[i] - sorted[i - 1]);
            if (d != 0 && (delta == 0 || d < delta)) delta = d;
        }
        oAxisX.nDelta = delta;
        // Limits both left at 0 count as unset, so they are computed from the data even with
        // automatic sizing off.
        if (oAxisX.lAutoSize || (oAxisX.nAxisMax == 0 && oAxisX.nAxisMin == 0)) {
            const auto lim = LimColumn(oAxisX.aData);
            oAxisX.nVAxisMax = lim[0], oAxisX.nVAxisMin = lim[1];
        }
    }
    // Pie values stay unscaled. This must precede SetType, which receives the values as left here.
    if (nType != kPie) {
        for (auto [axis, data] : {std::pair{&oAxisYL, &aData}, std::pair{&oAxisYR, &aDataYR}})
            if (axis->bToScale)
                for (auto &values : *data)
                    for (double &v : values) v = axis->bToScale(v);
    }
    SetType(*this, aData, aSeries, oAxisYL);
    if (!aDataYR.empty()) SetType(*this, aDataYR, aSeriesYR, oAxisYR);
    SetAxis(*this);
}

// Columns become the categories and each row in view becomes a series. No right-axis series are
// made, so only the left axis's scale applies.
void TGraphData::setViewRotated()
{
    const int last = std::min(nColIni + nColView - 1, int(aColumns.size()));
    std::vector<const GraColumn *> cols;
    for (int c = nColIni; c <= last; ++c)
        if (aColumns[size_t(c - 1)].lActive) cols.push_back(&aColumns[size_t(c - 1)]);
    for (const GraColumn *col : cols) oAxisX.aText.push_back(col->cTitle);
    // Starts past the colours that the columns would have taken: with 3 columns and 12 colours,
    // the cursor is set to 4. It stops at the last colour when there are more columns than
    // colours.
    nCurWheel = std::min(int(aColumns.size()) + 1, int(aClrWheel.size()));
    forRowsInView(oData, nRowView, [&] {
        std::vector<double> values;
        for (const GraColumn *col : cols) values.push_back(ASNUMBER(col->bBlock(col->nIndex, oData), nToday));
        const int row = oData.RecNo();
        // A fresh column leaves its options unset, so ColProper fills them from the chart.
        GraColumn proto;
        proto.cTitle = ASSTRING(oAxisX.bBlock(oAxisX.nIndex, oData));
        // Row 2 borrows the fill of column 2; rows numbered beyond the last column draw from the
        // wheel.
        proto.nClrFill = row <= int(aColumns.size()) ? aColumns[size_t(row - 1)].nClrFill : GetClrWheel();
        proto.nIndex = row;
        aSeries.push_back(ColProper(proto));
        aSeries.back().type = nType;
        aData.push_back(std::move(values));
    });
    oAxisX.nDelta = 1;
    if (oAxisYL.bToScale && nType != kPie)
        for (auto &values : aData)
            for (double &v : values) v = oAxisYL.bToScale(v);
    SetType(*this, aData, aSeries, oAxisYL);
    SetAxis(*this);
}

} // namespace graphics
