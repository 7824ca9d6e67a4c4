// Web-service calls through libcurl: address checks, the transfer, and the form check of
// each call's answer.
#include "platform/webservice.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform
{

namespace
{

// The largest answer taken; the red list, the longest, is a few tens of kilobytes.
constexpr size_t kMaxAnswerBytes = 4 * 1024 * 1024;

// The once_flag makes concurrent first calls wait until libcurl's global set-up has finished;
// later calls do nothing. fetch calls this before it uses libcurl.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The text stays empty and ok() is false, so call() hands this result on without running the form
// check.
ServiceAnswer noAnswer(long code, std::string reason)
{
    ServiceAnswer a;
    a.status = ServiceAnswer::Status::NoAnswer;
    a.code = code;
    a.reason = std::move(reason);
    return a;
}

// curl allocates the part it returns, so it is copied and released with curl_free. A part that is
// absent gives an empty string, which matches neither a scheme nor a host in allowedScheme.
std::string urlPart(CURLU *url, CURLUPart part)
{
    char *text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string s(text);
    curl_free(text);
    return s;
}

// The scheme the address may use: "https", or "http" for 127.0.0.1 when the configuration
// allows it. Empty (with `why` set) when the address is refused.
std::string allowedScheme(const std::string &address, const WebServiceConfig &config, std::string &why)
{
    // curl's own URL parser splits the address, so the check and the transfer read it by the same
    // library. With flags 0 no scheme is guessed: an address without one counts as malformed.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        why = "malformed address: " + address;
        return {};
    }
    std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
    if (scheme == "https") return scheme;
    if (scheme == "http" && config.allowLoopbackHttp && urlPart(url.get(), CURLUPART_HOST) == "127.0.0.1")
        return scheme;
    why = "only https addresses are allowed: " + address;
    return {};
}

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<std::string *>(user);
    size_t n = size * count;
    // The test comes before the append, so body never grows past the limit: with 4,194,000 bytes
    // held, a block of 1,000 would make 4,195,000, above 4,194,304, and is dropped whole.
    if (body->size() + n > kMaxAnswerBytes) return 0; // makes curl stop with a write error
    body->append(data, n);
    return n;
}

// Turns each outcome into a ServiceAnswer: a refused address, a failed transfer and a status
// outside 2xx become NoAnswer, the rest an Answer with trimmed text. The form of the text is left
// to call().
ServiceAnswer fetch(const std::string &request, const WebServiceConfig &config)
{
    initCurlOnce();
    // Base and request are joined without a separator, so one of them must bring the slash. The
    // check runs on the joined address, because the request text could change how the whole is
    // parsed.
    const std::string address = config.baseAddress + request;
    std::string why;
    const std::string scheme = allowedScheme(address, config, why);
    if (scheme.empty()) return noAnswer(0, why);

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return noAnswer(CURLE_FAILED_INIT, "the transfer library could not start");
    CURL *h = curl.get();
    std::string body;
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    // Holds the transfer to the scheme that was just approved. With redirects off, a 302 is not
    // followed and ends at the status test below as NoAnswer.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The two checks complement each other: the first verifies the certificate chain, the second
    // that the certificate was issued for this host name.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
    // This limit covers the whole transfer, connecting included, so the connect time-out only
    // matters while it is the shorter one.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, config.totalTimeoutMs);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "plotdesk");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (scheme == "http") curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1");

    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // The buffer holds curl's detailed message when there is one; if it is still empty, the
        // general text for the code is used.
        std::string reason = error[0] ? error : curl_easy_strerror(rc);
        // collect drops the block that would pass the limit, so body alone does not show the
        // overflow. Adding the largest block curl delivers does: 4,190,000 + 16,384 is above
        // 4,194,304, so the size was the cause.
        if (rc == CURLE_WRITE_ERROR && body.size() + CURL_MAX_WRITE_SIZE > kMaxAnswerBytes)
            reason = "answer too large";
        return noAnswer(rc, reason);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // curl reports success for a 404 or 500 too, since the transfer itself worked; the status has
    // to be tested separately.
    if (status < 200 || status > 299)
        return noAnswer(status, "the service answered with status " + std::to_string(status));

    ServiceAnswer a;
    a.status = ServiceAnswer::Status::Answer;
    const char *blank = " \t\r\n";
    size_t first = body.find_first_not_of(blank);
    // A blank body leaves the text empty but still counts as an Answer. For " 5|52\r\n" first is 1
    // and the last non-blank is 4, giving the 4 characters "5|52".
    if (first != std::string::npos) a.text = body.substr(first, body.find_last_not_of(blank) - first + 1);
    return a;
}

// A decimal number as the service writes it: sign, digits, point, exponent.
bool isNumber(std::string_view t)
{
    // Digits before and after the point are added up, so "5." and ".5" pass while "." and "-"
    // fail.
    size_t i = 0, digits = 0;
    auto countDigits = [&] {
        size_t from = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    digits += countDigits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        digits += countDigits();
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        // An exponent mark needs digits of its own: "1e5" passes, "1e" and "1e-" do not.
        if (countDigits() == 0) return false;
    }
    // Everything must have been consumed; "12 km" stops at the space and is refused.
    return i == t.size();
}

std::vector<std::string_view> splitBars(std::string_view t)
{
    // Empty parts are kept, so "5.1|" gives two parts and the second then fails isNumber. The
    // parts are views into t and must not outlive it.
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        size_t bar = t.find('|', from);
        parts.push_back(t.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) return parts;
        from = bar + 1;
    }
}

// A UTM zone: one or two digits, optionally a latitude band letter.
bool isZone(std::string_view t)
{
    size_t digits = 0;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits])))
        ++digits;
    size_t rest = t.size() - digits;
    // "31" and "31U" pass, "U" and "131" do not. back() is reached only when one character remains
    // after the digits, so t is not empty there.
    return digits >= 1 && digits <= 2 &&
           (rest == 0 || (rest == 1 && std::isalpha(static_cast<unsigned char>(t.back()))));
}

// Empty text passes, which is what lets an empty species list or grid code through as a valid
// answer.
bool allOf(std::string_view t, bool (*accept)(char))
{
    for (char c : t)
        if (!accept(c)) return false;
    return true;
}

// Fetches and refuses an answer that fails `valid`.
ServiceAnswer call(const std::string &request, const WebServiceConfig &config,
                   bool (*valid)(std::string_view), const char *expected)
{
    // The form is tested only on an Answer, so an earlier NoAnswer keeps its code and reason. A
    // BadForm result still carries the refused text; callers must look at ok() first.
    ServiceAnswer a = fetch(request, config);
    if (a.ok() && !valid(a.text)) {
        a.status = ServiceAnswer::Status::BadForm;
        a.reason = std::string("the service's answer is not ") + expected;
    }
    return a;
}

} // namespace

ServiceAnswer XYToLngLat(const std::string &request, const WebServiceConfig &config)
{
    return call(
        request, config,
        [](std::string_view t) {
            auto p = splitBars(t);
            return p.size() == 2 && isNumber(p[0]) && isNumber(p[1]);
        },
        "longitude|latitude");
}

ServiceAnswer LngLatToXY(const std::string &request, const WebServiceConfig &config)
{
    return call(
        request, config,
        [](std::string_view t) {
            auto p = splitBars(t);
            return p.size() == 3 && isNumber(p[0]) && isNumber(p[1]) && isZone(p[2]);
        },
        "x|y|zone");
}

ServiceAnswer CEBACode(const std::string &request, const WebServiceConfig &config)
{
    // Stored as it comes into a character field: one line of printable text.
    return call(
        request, config,
        [](std::string_view t) {
            // Bytes of accented UTF-8 letters and line breaks inside the text are refused, whether
            // char is signed or not.
            return t.size() <= 254 && allOf(t, [](char c) { return c >= 0x20 && c <= 0x7e; });
        },
        "a grid code");
}

ServiceAnswer LigtInNederland(const std::string &request, const WebServiceConfig &config)
{
    // Empty text is BadForm here, because isNumber wants at least one digit.
    return call(request, config, isNumber, "a number");
}

ServiceAnswer ErnstigBedreigdeSoorten(const std::string &request, const WebServiceConfig &config)
{
    return call(
        request, config,
        [](std::string_view t) {
            // "12; 15;" passes; a minus sign, a letter or a line break between numbers makes the
            // answer BadForm.
            return allOf(t, [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || c == ';' || c == ' ';
            });
        },
        "a list of species numbers");
}

} // namespace platform
