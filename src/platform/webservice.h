// The maker's web service: five calls, each taking one request text and giving one answer
// text, over HTTPS with certificate checks and time-outs. Callers build the request (page
// name and query) as the service expects it; the base address is a setting.
//
// "No answer" (the service could not be reached, timed out, or answered with an error
// status) is distinct from an empty answer, and an answer that does not have the form the
// callers parse is refused before they see it.
#pragma once

#include <string>

namespace platform
{

struct WebServiceConfig {
    // Prefixed to every request as it stands, e.g. "https://host/plotwise/.net/".
    std::string baseAddress;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // Tests only: lets plain http reach 127.0.0.1. Every other address must be https.
    bool allowLoopbackHttp = false;
};

struct ServiceAnswer {
    enum class Status {
        Answer,   // `text` holds the answer (possibly empty where the form allows it)
        NoAnswer, // nothing usable came back; `code` and `reason` say why
        BadForm,  // the service answered, but not in the form the call promises
    };
    Status status = Status::NoAnswer;
    std::string text; // the answer with surrounding white space (line ends) removed
    // NoAnswer: the HTTP status when the service answered with an error status, else the
    // transfer error number (curl's code); 0 when the address itself was refused.
    long code = 0;
    std::string reason; // NoAnswer and BadForm: what went wrong, for the user or a log

    bool ok() const { return status == Status::Answer; }
};

// "xytolnglat.aspx?..." -> longitude "|" latitude
ServiceAnswer XYToLngLat(const std::string &request, const WebServiceConfig &config);
// "lnglattoxy.aspx?..." -> x "|" y "|" zone
ServiceAnswer LngLatToXY(const std::string &request, const WebServiceConfig &config);
// ".../getcebacode.php?lng=..&lat=.." -> the grid code, one line of printable text
ServiceAnswer CEBACode(const std::string &request, const WebServiceConfig &config);
// "geocheck.aspx?..." -> a number: -1 server error, 0 outside, anything else inside
ServiceAnswer LigtInNederland(const std::string &request, const WebServiceConfig &config);
// "getrodelijstsoorten.aspx" -> species numbers separated by ";" (may be empty)
ServiceAnswer ErnstigBedreigdeSoorten(const std::string &request, const WebServiceConfig &config);

} // namespace platform
