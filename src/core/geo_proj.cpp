// Datum conversions through PROJ (national grid <-> WGS84, UTM <-> WGS84) and the web
// service's conversion pages.
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>

#include "core/geo.h"
#include "core/prompt.h"

namespace core
{

namespace
{

constexpr const char *kNationalGrid = "EPSG:28992"; // Amersfoort / RD New
constexpr const char *kWgs84 = "EPSG:4326";

// One PROJ context per thread with its transformations kept once built; PROJ objects may
// not be shared between threads. Inputs and outputs are easting/longitude first.
class Transformer
{
  public:
    static Transformer &forThisThread()
    {
        thread_local Transformer t;
        return t;
    }

    std::optional<std::pair<double, double>> convert(const std::string &from, const std::string &to, double a,
                                                     double b)
    {
        PJ *pj = transformation(from, to);
        if (!pj || !std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
        proj_errno_reset(pj);
        PJ_COORD out = proj_trans(pj, PJ_FWD, proj_coord(a, b, 0, 0));
        if (proj_errno(pj) != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) return std::nullopt;
        return std::make_pair(out.xy.x, out.xy.y);
    }

    ~Transformer()
    {
        for (auto &[key, pj] : cache_)
            if (pj) proj_destroy(pj);
        proj_context_destroy(ctx_);
    }

  private:
    Transformer() : ctx_(proj_context_create())
    {
        // Failures are reported to the user by the callers; PROJ's own lines would only
        // reach stderr.
        proj_log_func(ctx_, nullptr, [](void *, int, const char *) {});
    }

    PJ *transformation(const std::string &from, const std::string &to)
    {
        const std::string key = from + ">" + to;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        PJ *pj = proj_create_crs_to_crs(ctx_, from.c_str(), to.c_str(), nullptr);
        if (pj) {
            PJ *normal = proj_normalize_for_visualization(ctx_, pj);
            proj_destroy(pj);
            pj = normal;
        }
        // A failure is remembered too: PROJ without its database stays without it.
        cache_[key] = pj;
        return pj;
    }

    PJ_CONTEXT *ctx_;
    std::map<std::string, PJ *> cache_;
};

std::optional<std::pair<double, double>> convert(const std::string &from, const std::string &to, double a,
                                                 double b)
{
    return Transformer::forThisThread().convert(from, to, a, b);
}

// The WGS84 / UTM coordinate system of a zone text such as "31" or "31U"; empty when the
// text names no zone.
std::string utmSystem(const std::string &zone)
{
    size_t digits = 0;
    while (digits < zone.size() && digits < 2 && std::isdigit(static_cast<unsigned char>(zone[digits])))
        ++digits;
    if (digits == 0) return {};
    const int number = std::stoi(zone.substr(0, digits));
    std::string rest = zone.substr(digits);
    rest.erase(rest.find_last_not_of(' ') + 1);
    if (number < 1 || number > 60 || rest.size() > 1) return {};
    const char band =
        rest.empty() ? 'N' : static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    if (band < 'C' || band > 'X' || band == 'I' || band == 'O') return {};
    return std::string(band < 'N' ? "EPSG:327" : "EPSG:326") + (number < 10 ? "0" : "") +
           std::to_string(number);
}

// The UTM zone of a point, with the standard exceptions every UTM grid reference uses:
// south-western Norway (56-64 N, 3-12 E) lies in zone 32, and Svalbard (72-84 N) in the
// widened zones 31, 33, 35 and 37.
int zoneOfPoint(double lng, double lat)
{
    int zone = std::clamp(static_cast<int>(std::floor((lng + 180) / 6)) + 1, 1, 60);
    if (lat >= 56 && lat < 64 && lng >= 3 && lng < 12) return 32;
    if (lat >= 72 && lat <= 84 && lng >= 0 && lng < 42) {
        if (lng < 9) return 31;
        if (lng < 21) return 33;
        if (lng < 33) return 35;
        return 37;
    }
    return zone;
}

std::optional<std::string> answerText(const platform::ServiceAnswer &answer)
{
    // The reason the client kept says what went wrong; a refused address has no code.
    if (answer.status == platform::ServiceAnswer::Status::NoAnswer)
        prompt().alert((answer.code ? "Error code: " + std::to_string(answer.code) + " loading Plotwise"
                                    : std::string("Error loading Plotwise")) +
                       ": " + answer.reason);
    if (!answer.ok()) return std::nullopt;
    return answer.text;
}

} // namespace

LngLat RDLONGLATEX(double x, double y)
{
    auto r = convert(kNationalGrid, kWgs84, x, y);
    return r ? LngLat{r->first, r->second} : RDLONGLAT(x, y);
}

std::optional<GridXY> LONGLATRDEX(double lng, double lat)
{
    auto r = convert(kWgs84, kNationalGrid, lng, lat);
    if (!r) {
        prompt().alert("Error");
        return std::nullopt;
    }
    return GridXY{r->first, r->second};
}

std::optional<GridXY> LONGLATTOXY(double lng, double lat)
{
    std::optional<std::pair<double, double>> r;
    if (std::isfinite(lng)) r = convert(kWgs84, utmSystem(std::to_string(zoneOfPoint(lng, lat))), lng, lat);
    if (!r) {
        prompt().alert(kConversionFailed);
        return std::nullopt;
    }
    return GridXY{r->first, r->second};
}

bool UTMXYTOLNGLAT(double x, double y, const std::string &zone, double &lng, double &lat)
{
    const std::string system = utmSystem(zone);
    std::optional<std::pair<double, double>> r;
    if (!system.empty()) r = convert(system, kWgs84, x, y);
    if (!r) {
        prompt().alert(kConversionFailed);
        return false;
    }
    lng = r->first;
    lat = r->second;
    return true;
}

bool LNGLATTOUTMXY(double lng, double lat, std::string &zone, double &x, double &y)
{
    std::optional<std::pair<double, double>> r;
    const std::string number = std::isfinite(lng) ? std::to_string(zoneOfPoint(lng, lat)) : std::string();
    if (!number.empty()) r = convert(kWgs84, utmSystem(number), lng, lat);
    if (!r) {
        prompt().alert(kConversionFailed);
        return false;
    }
    zone = number;
    x = r->first;
    y = r->second;
    return true;
}

std::optional<std::string> XYTOLNGLAT(const std::string &request, const platform::WebServiceConfig &config)
{
    return answerText(platform::XYToLngLat(request, config));
}

std::optional<std::string> LNGLATTOXY(const std::string &request, const platform::WebServiceConfig &config)
{
    return answerText(platform::LngLatToXY(request, config));
}

} // namespace core
