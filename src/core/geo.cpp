// National grid-square codes, the fixed polynomials (national grid to longitude/latitude
// and to UTM), the UTM fillers of the header table, and degrees text.
#include "core/geo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/prompt.h"

namespace core
{

namespace
{

// Coordinates typed as 463.7 are 463.69999... in binary; a nudge far below a millimetre
// keeps every floor() on the square the user meant.
constexpr double kNudge = 1e-9;

long long wholeDown(double v)
{
    if (!(std::fabs(v) < 1e15)) return 0; // NaN or beyond any grid: keep the conversion defined
    return static_cast<long long>(std::floor(v + kNudge));
}

long long positiveMod(long long a, long long m)
{
    return ((a % m) + m) % m;
}

// The atlas sheets: bands of 25 km in y from 300 to 625 km, each holding sheets 40 km
// wide from the band's first sheet eastwards. The last band holds sheets 61 and 62.
struct Band {
    int fromY;
    int firstSheet;
    int firstX;
    int sheets;
};
constexpr std::array<Band, 13> kBands{{
    {600, 1, 140, 3},
    {575, 4, 100, 5},
    {550, 9, 100, 5},
    {525, 14, 100, 5},
    {500, 19, 100, 5},
    {475, 24, 60, 6},
    {450, 30, 60, 6},
    {425, 36, 20, 6},
    {400, 42, 20, 5},
    {375, 47, -20, 6},
    {350, 53, -20, 6},
    {325, 59, 140, 2},
    {300, 61, 140, 2},
}};

std::string twoDigits(long long n)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", n);
    return buf;
}

// The numeric value of one code character; missing or not a digit counts 0.
int digitAt(std::string_view code, size_t pos)
{
    return pos < code.size() && code[pos] >= '0' && code[pos] <= '9' ? code[pos] - '0' : 0;
}

// xBase Val(): leading blanks, sign, digits and one point; stops at anything else.
double val(std::string_view t)
{
    size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    size_t end = i;
    if (end < t.size() && (t[end] == '-' || t[end] == '+')) ++end;
    bool point = false;
    while (end < t.size() && ((t[end] >= '0' && t[end] <= '9') || (t[end] == '.' && !point))) {
        point = point || t[end] == '.';
        ++end;
    }
    std::string number(t.substr(i, end - i));
    if (!number.empty() && number[0] == '+') number.erase(0, 1);
    double v = 0;
    std::from_chars(number.data(), number.data() + number.size(), v);
    return v;
}

std::string trimmed(std::string_view t)
{
    size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(t.substr(first, t.find_last_not_of(' ') - first + 1));
}

// A typed coordinate as text: strings as they are, numbers with the decimals they carry.
std::string asText(const xbase::Value &v)
{
    if (v.isString()) return trimmed(v.str());
    if (!v.isNumber()) return {};
    const xbase::Number &n = v.numShape();
    char buf[64];
    auto r = n.decimals > 0
                 ? std::to_chars(buf, buf + sizeof buf, n.value, std::chars_format::fixed, n.decimals)
                 : std::to_chars(buf, buf + sizeof buf, n.value);
    return std::string(buf, r.ptr);
}

double dmsValue(std::string_view degrees, std::string_view minutes, std::string_view seconds)
{
    return val(degrees) + val(minutes) / 60 + val(seconds) / 3600;
}

// Reads one typed value against the picture: D, M and S (or ".") positions collect the
// digits and points found there into degrees, minutes and seconds.
double byPicture(std::string_view value, std::string_view picture)
{
    std::string parts[3];
    for (size_t i = 0; i < value.size() && i < picture.size(); ++i) {
        char c = value[i];
        if (!((c >= '0' && c <= '9') || c == '.')) continue;
        switch (picture[i]) {
        case 'D':
            parts[0] += c;
            break;
        case 'M':
            parts[1] += c;
            break;
        case 'S':
        case '.':
            parts[2] += c;
            break;
        default:
            break;
        }
    }
    return dmsValue(parts[0], parts[1], parts[2]);
}

// "DDMMSS" once the points are removed.
double byPositions(std::string value)
{
    std::erase(value, '.');
    auto part = [&](size_t from) { return from < value.size() ? value.substr(from, 2) : std::string(); };
    return dmsValue(part(0), part(2), part(4));
}

double polynomial(double dx, double dy, std::initializer_list<std::array<double, 3>> terms)
{
    double sum = 0;
    for (const auto &[p, q, k] : terms)
        sum += k * std::pow(dx, p) * std::pow(dy, q);
    return sum;
}

// The UTM grid reference text of a square: zone, "U", letters, then easting and northing
// within the square in metres, five digits each.
std::string utmReference(const UtmSquare &square)
{
    auto metres = [](double km) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%05lld", std::llround(km * 1000));
        return std::string(buf);
    };
    return square.zone + "U" + square.letters + metres(square.easting) + metres(square.northing);
}

} // namespace

std::string UURHOK(double y, double x, double bandY, double sheetX)
{
    return std::to_string(5 - wholeDown((y - bandY) / 5)) + std::to_string(wholeDown((x - sheetX) / 5) + 1);
}

std::string KMHOK(double y, double x, double bandY, double bandX)
{
    long long dy = wholeDown(y) - wholeDown(bandY);
    long long dx = wholeDown(x) - wholeDown(bandX);
    return std::to_string(5 - positiveMod(dy, 5)) + std::to_string(positiveMod(dx, 5) + 1);
}

std::string HECTOHOK(double y, double x)
{
    return std::to_string(positiveMod(wholeDown(x * 10), 10)) +
           std::to_string(positiveMod(wholeDown(y * 10), 10));
}

std::string HOKNUMMER(double x, double y)
{
    const std::string hecto = HECTOHOK(y, x);
    for (const Band &band : kBands) {
        if (y + kNudge < band.fromY) continue;
        long long n = wholeDown((x - band.firstX) / 40);
        if (y + kNudge >= band.fromY + 25 || n < 0 || n >= band.sheets) break;
        return twoDigits(band.firstSheet + n) + UURHOK(y, x, band.fromY, band.firstX + 40.0 * n) +
               KMHOK(y, x, band.fromY, band.firstX) + hecto;
    }
    return "00****" + hecto;
}

std::optional<GridXY> UH2AMERSFRT(std::string_view code)
{
    const double sheet = val(code.substr(0, std::min<size_t>(2, code.size())));
    // kBands from the south: the first band whose first sheet is at most the sheet number.
    for (size_t i = kBands.size(); i-- > 0;) {
        const Band &band = kBands[i];
        if (band.firstSheet > sheet) continue;
        const int r1 = digitAt(code, 2), c1 = digitAt(code, 3), r2 = digitAt(code, 4), c2 = digitAt(code, 5);
        const int position = static_cast<int>(kBands.size() - i);
        double x = band.firstX + 40 * (sheet - band.firstSheet) + 5 * (c1 - 1);
        double y = 275 + 25 * position + 5 * (5 - r1);
        return GridXY{x + (c2 > 0 ? c2 - 1 : 0) + digitAt(code, 6) / 10.0,
                      y + (r2 > 0 ? 5 - r2 : 0) + digitAt(code, 7) / 10.0};
    }
    return std::nullopt;
}

int RESOLUTIE(std::string_view code, double x, double y)
{
    if (code.size() < 4 && x <= 0 && y <= 0) return 0;
    if (code.size() == 4) return 1;
    const long long xm = std::llabs(std::llround(x)), ym = std::llabs(std::llround(y));
    auto digit = [](long long v, long long unit) { return (v / unit) % 10; };
    if (digit(xm, 1) || digit(ym, 1)) return 5;
    if (digit(xm, 10) || digit(ym, 10)) return 4;
    if (digit(xm, 100) || digit(ym, 100)) return 3;
    if (code.size() >= 6 || (x > 0 && y > 0)) return 2;
    return 0;
}

// The series of the Amersfoort (Bessel) coordinates about a reference point moved by
// (35.1 m, 105.155595 m): the move is a rough shift to WGS84, good to about 25 m in the
// country. RDLONGLATEX is exact where PROJ is available.
LngLat RDLONGLAT(double x, double y)
{
    const double dx = (x - 155035.1) * 1e-5, dy = (y - 463105.155595) * 1e-5;
    const double lat = 52.156160556 + polynomial(dx, dy,
                                                 {{0, 1, 3236.0331637},
                                                  {2, 0, -32.5915821},
                                                  {0, 2, -0.2472814},
                                                  {2, 1, -0.8501341},
                                                  {0, 3, -0.0655238},
                                                  {2, 2, -0.0171137},
                                                  {4, 0, 0.0052771},
                                                  {2, 3, -0.0003859},
                                                  {4, 1, 0.0003314},
                                                  {0, 4, 3.71e-5},
                                                  {4, 2, 1.43e-5},
                                                  {2, 4, -9e-6}}) /
                                          3600;
    const double lng = 5.387638889 + polynomial(dx, dy,
                                                {{1, 0, 5261.3028966},
                                                 {1, 1, 105.9780241},
                                                 {1, 2, 2.4576469},
                                                 {3, 0, -0.8192156},
                                                 {3, 1, -0.0560092},
                                                 {1, 3, 0.0560089},
                                                 {3, 2, -0.0025614},
                                                 {1, 4, 0.001277},
                                                 {5, 0, 0.0002574},
                                                 {3, 3, -9.73e-5},
                                                 {5, 1, 2.93e-5},
                                                 {1, 5, 2.91e-5}}) /
                                         3600;
    return {lng, lat};
}

std::optional<LngLat> AMERSFRT2LONGLAT(double x, double y, std::string_view code)
{
    if (x == 0 && y == 0 && code.size() >= 4) {
        std::optional<GridXY> corner = UH2AMERSFRT(code);
        if (!corner) return std::nullopt;
        x = corner->x;
        y = corner->y;
    }
    if (x == 0 || y == 0) return std::nullopt;
    return RDLONGLATEX(x * 1000, y * 1000);
}

std::optional<UtmSquare> AMERS_UTM(double x, double y)
{
    const int z = x < (y - 23801.939) / -118.53448 ? 0 : 1;
    const double X = x * 1000, Y = y * 1000;
    const double dN = Y - 465832.6, dE = X - 86725.5;
    const double P = (dN * (Y - 577404.3) - dE * (X - 119438.5)) * 1e-8;
    const double Q = (dN * (X - 119438.5) + dE * (Y - 577404.3)) * 1e-8;
    constexpr double N0[] = {5781779, 5790890}, E0[] = {595072, 184864}, a[] = {0.999255, 0.99947},
                     b[] = {-0.03309, 0.05023}, c[] = {-0.06, -0.078}, d[] = {-0.19, 0.294};
    // Whole metres first, so the square and the offset within it always agree (an offset
    // of 99.9996 km would otherwise print as 100000 in a five-digit place).
    const double N = std::round(N0[z] + a[z] * dN - b[z] * dE + c[z] * P - d[z] * Q) / 1000;
    const double E = std::round(E0[z] + a[z] * dE + b[z] * dN + c[z] * Q + d[z] * P) / 1000;

    UtmSquare square;
    const long long column = wholeDown(E / 100), row = wholeDown(N / 100);
    if (row < 56 || row > 59) return std::nullopt;
    if (z == 0) {
        if (column < 5 || column > 7) return std::nullopt;
        square.zone = "31";
        square.letters = std::string(1, column == 5 ? 'E' : 'F') + "STUV"[row - 56];
        square.edge = column == 7;
    } else {
        if (column < 2 || column > 3) return std::nullopt;
        square.zone = "32";
        square.letters = std::string("L") + "BCDE"[row - 56];
        square.edge = column == 2;
    }
    square.easting = E - 100.0 * column;
    square.northing = N - 100.0 * row;
    return square;
}

void CONVERTCURRENTRELEVE2UTM(HeaderRecords &header)
{
    const double x = header.number("KM_HOK_X"), y = header.number("KM_HOK_Y");
    if (x == 0 && y == 0) return;
    std::optional<UtmSquare> square = AMERS_UTM(x, y);
    header.setText("UTM", square ? utmReference(*square) : std::string());
}

void CONVERT2UTM(HeaderRecords &header)
{
    if (!header.hasField("KM_HOK_X") || !header.hasField("KM_HOK_Y") || !header.hasField("UTM")) {
        prompt().alert("Required fields not in database (KM_HOK_X, KM_HOK_Y, UTM)");
        return;
    }
    if (!header.lockFile()) {
        prompt().alert("Unable to lock the database");
        return;
    }
    header.forEachRecord([&] { CONVERTCURRENTRELEVE2UTM(header); });
    header.unlockFile();
    prompt().info("Ready");
}

std::string DEC2LONG(double degrees)
{
    const long long seconds = std::llround(std::fabs(degrees) * 3600);
    return twoDigits(seconds / 3600) + "-" + twoDigits(seconds / 60 % 60) + "-" + twoDigits(seconds % 60);
}

std::string DEC2LAT(double degrees)
{
    return std::string("-").append(DEC2LONG(degrees));
}

std::optional<LngLat> LONGLATCONVERSION(const xbase::Value &lng, const xbase::Value &lat, int formatLongLat,
                                        std::string_view formatString)
{
    const std::string lngText = asText(lng), latText = asText(lat);
    if (lngText.empty() || latText.empty()) return std::nullopt;
    if (formatLongLat == 1) return LngLat{val(lngText), val(latText)};
    std::string picture(formatString);
    picture.erase(picture.find_last_not_of(' ') + 1);
    if (picture.empty()) return LngLat{byPositions(lngText), byPositions(latText)};
    for (char &c : picture)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return LngLat{byPicture(lngText, picture), byPicture(latText, picture)};
}

} // namespace core
