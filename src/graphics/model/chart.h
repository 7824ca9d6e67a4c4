// The chart's model: its series columns, its text elements (titles, axes, legend, free
// texts), its own settings and the view it shows of the data server. Everything a paint
// needs is computed here without Qt, so the scales and the layout can be checked alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/model/colour.h"
#include "graphics/model/gra_server.h"

namespace graphics
{

struct FontSpec {
    std::string face = "Arial";
    int height = 10;
    bool bold = false;
    int width = 0; // 0: the face's own width for the height
};

// Chart types.
enum ChartType {
    kBars = 1,
    kLines = 2,
    kPoints = 3,
    kPie = 4,
    kCombined = 5,
    kXY = 6,
    kMaxMin = 7,
    kStacked = 8,
    kStackedPercent = 9,
    kArea = 10
};

// Positions, alignments and kinds of the text elements.
enum ElemPos { kPosFixed = 0, kPosTop, kPosLeft, kPosBottom, kPosRight, kPosCenter, kPosBest };
enum ElemAlign { kAliLeft = 1, kAliRight, kAliCenter };
enum ElemKind { kAxiNil = 0, kAxisX, kAxisYL, kAxisYR, kLegend };

// A value block reads one value of the current row of the server; index is the column.
using ValueBlock = std::function<xbase::Value(int index, const GraServer &server)>;
using ScaleBlock = std::function<double(double)>;
using LabelBlock = std::function<std::string(double)>;

class TGraphData;

struct GraColumn {
    ValueBlock bBlock;
    std::string cTitle = "Columna X";
    FontSpec oFontC{"Arial", 10, true};
    Colour nClrC = kBlack;
    Colour nClrFill = 0;
    bool lAxisYL = true;
    std::optional<bool> lFill, l3D, lShowVal;
    int nType = 0; // 1, 2, 3 or 5; 0 = the chart's
    int nPoint = 0, nPieSt = 0;
    int nPenWidth = 2;
    bool lDotted = false;
    bool lActive = true;
    int nIndex = 0;

    void GTypeBar() { nType = kBars; }
    void GTypeLine() { nType = kLines; }
    void GTypePoint() { nType = kPoints; }
    void GTypeAll() { nType = kCombined; }
};

// The properties of one series in view, taken from its column and the chart.
struct Series {
    std::string title;
    Colour colour = 0;
    FontSpec font;
    Colour textColour = 0;
    bool filled = true;
    bool is3D = true;
    int type = kBars;
    int point = 1;
    int pieStart = 0;
    int penWidth = 1;
    bool showValues = false;
    int columnIndex = 0;
    bool dotted = false;
};

struct AxisLabel {
    std::string text;
    double pos = 0;
};

struct GraElemen {
    explicit GraElemen(int kind = kAxiNil, std::string text = {});

    std::string cText;
    Colour nClrT = rgb(0, 0, 128);
    FontSpec oFontT;
    int nPos = kPosFixed;
    bool lFrame = false;
    bool lShow = true;
    bool lGrid = true;
    int nPixY = 0, nPixX = 0;
    int nAngleDeg = 0;
    int nAlign = kAliLeft;
    int nGapX = 0, nGapY = 0;
    int nAxisType = kAxiNil;
    bool lAxisScale = false;
    bool lAxisDate = false;
    int nAxisLog = 0;
    std::string cHeader;
    FontSpec oFontH;
    Colour nClrH = rgb(128, 0, 0);
    FontSpec oFontL;
    Colour nClrL = 0;
    bool lAutoSize = true;
    double nAxisBase = 0, nAxisMax = 0, nAxisMin = 0;
    double nStepOne = 0, nStepTwo = 0;
    int nSkipLab = 0;
    Colour nClrAxis = 0, nClrST = 0;
    std::vector<double> aData;     // the X positions of the view (X axis)
    std::vector<std::string> aText; // the X values of the view as text (categories)
    std::vector<AxisLabel> aSeries;
    ValueBlock bBlock;
    ScaleBlock bToScale;
    LabelBlock bToLabel;
    std::string cToScale;
    Colour nClrS = 0;
    FontSpec oFontS;
    Colour nClrZ = 0;
    int nPenWidth = 2, nPenGrid = 1;
    bool lDottedGrid = true;
    int nIndex = 0;
    double nDelta = 0;
    // In force after scaling.
    double nVAxisMax = 0, nVAxisMin = 0, nVStepOne = 0, nVStepTwo = 0;
    std::string cVToScale;
    LabelBlock bVToLabel;
    int nVAxisLog = 0;
    bool lVAxisBase = false;
    bool lVAxisScale = false;

    bool IsPosTop() const { return nPos == kPosTop; }
    bool IsPosBottom() const { return nPos == kPosBottom; }
    bool IsPosLeft() const { return nPos == kPosLeft; }
    bool IsPosRight() const { return nPos == kPosRight; }
    std::string label(double v) const;
};

class TGraphData
{
public:
    explicit TGraphData(GraServer data = {}, std::string title = "TGraph 3");

    int nDeep3D = 15;
    bool l3D = true;
    int nType = kBars;
    std::vector<Series> aSeries;
    std::vector<std::vector<double>> aData;
    int nPieX = 1;
    int nPieSt = 0;
    int nPoint = 1;
    int nValues = 1; // pies: 1 per series, 2 per row
    bool lViewVal = false;
    int nPenWidth = 1;
    std::string cBitmap;
    bool lPopUp = false;
    GraElemen oTitle, oSubTitle, oAxisX, oAxisYL, oAxisYR, oLegend;
    std::vector<Series> aSeriesYR;
    std::vector<std::vector<double>> aDataYR;
    GraServer oData;
    Colour nClrBack = kWhite;
    bool lFill = true;
    std::vector<Colour> aClrWheel;
    int nCurWheel = 1;
    bool lRotate = false;
    bool lAxisInv = false;
    int nColIni = 1;
    int nRowView = 10;
    int nColView = 4;
    std::vector<GraColumn> aColumns;
    std::vector<GraElemen> aFreeTexts;
    bool lViewTexts = true;
    int nGap = 8;
    // The date ASNUMBER counts from; the callers' charts carry no dates.
    int32_t nToday = 0;

    static std::vector<Colour> defaultWheel();

    TGraphData &AutoData();
    GraColumn &AddColumn(ValueBlock block, std::string title, std::optional<Colour> colour = {},
                         std::optional<FontSpec> font = {}, int index = 0);
    GraElemen &AddText(std::string text, Colour colour = rgb(0, 0, 128), FontSpec font = {}, int pos = kPosFixed,
                       bool show = true, int pixY = 0, int pixX = 0, int angle = 0, int gapX = 0, int gapY = 0);
    Colour GetClrWheel(int n = 0);

    void GTypeBar() { nType = kBars; }
    void GTypeLine() { nType = kLines; }
    void GTypePoint() { nType = kPoints; }
    void GTypeAll() { nType = kCombined; }
    void GTypePie() { nType = kPie; }
    void GPieSerie() { nType = kPie, nValues = 1; }
    void GPiePeriod() { nType = kPie, nValues = 2; }
    void GTypeXY() { nType = kXY; }
    void GTypeMaxMin() { nType = kMaxMin; }
    void GTypeStack() { nType = kStacked; }
    void GStackPer() { nType = kStackedPercent; }
    void GTypeArea() { nType = kArea; }
    bool IsGTypePie() const { return nType == kPie; }
    bool IsGPieSerie() const { return nType == kPie && nValues == 1; }
    bool IsGPiePeriod() const { return nType == kPie && nValues == 2; }
    void SetTypeCol(int type = 0);

    // View moves; rotated, rows and columns swap roles.
    void GoTop();
    void GoBottom();
    void MoveUp(int n = 1);
    void MoveDown(int n = 1);
    void PanHome();
    void PanEnd();
    void MoveLeft(int n = 1);
    void MoveRight(int n = 1);
    void PageUp();
    void PageDown();
    void PanLeft();
    void PanRight();
    void ZoomIn(int rows, int cols, int minRows = 1, int minCols = 1);
    void ZoomOut(int rows, int cols, std::optional<int> maxRows = {}, std::optional<int> maxCols = {});

    // Rebuilds the view from the data server: the series in view, their values after the
    // type's transformation, and the scales of the three axes.
    void SetView();
    Series ColProper(const GraColumn &col) const;
    bool allowsRightAxis() const;
    bool forcesType() const;
    bool isBarType() const;

private:
    void rowsBack(int n);
    void rowsForward(int n);
    void colsTo(int col);
    void setViewRotated();
};

} // namespace graphics
