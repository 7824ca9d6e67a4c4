// The FTP(S) client over libcurl: addresses, TLS rules, the listing (MLSD, or NLST with
// SIZE per name where a server lacks MLSD), and the capped, cancellable download.
#include "platform/ftp_client.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"

namespace platform
{

// Lists folders, finds file sizes and downloads files through one libcurl handle, held in a
// Session that openSession creates on first need and later requests reuse. Each request calls
// prepare to undo the options of the one before, then installs its own callbacks: collect gathers
// listing text in memory, sinkWrite stores a download in a file. Failures pass through fail into
// error_, which the public requests clear at their start. A download needs the size from an
// earlier listing and succeeds only when exactly that many bytes arrive.
const char *const kFtpNoServerText =
    "No FTP server has been set (setting Host in section [FTP] of pwdesk.ini)";

namespace
{

// Listings longer than this are not a templates folder.
constexpr size_t kMaxListingBytes = 8 * 1024 * 1024;
// A server that does not answer a command within this time is given up.
constexpr long kResponseTimeoutS = 60;

void initCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run before other libcurl use; call_once keeps clients in several
    // threads from running it at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The scheme and "host[:port]" of the host setting; false when it is not a bare server
// address (a path, user or query in it is refused rather than guessed at).
bool splitHost(const std::string &setting, std::string &scheme, std::string &hostPort)
{
    std::string_view s = setting;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    scheme = "ftp";
    if (startsWithNoCase(s, "ftps://")) {
        scheme = "ftps";
        s.remove_prefix(7);
    } else if (startsWithNoCase(s, "ftp://")) {
        s.remove_prefix(6);
    } else if (s.find("://") != std::string_view::npos) {
        return false;
    }
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return false;
    // Letters, digits and the punctuation of host names, ports and bracketed IPv6 addresses pass.
    // A "/", "@", "?" or "%" fails, so the setting cannot add further parts to the address built
    // from it.
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
        if (!ok) return false;
    }
    hostPort = std::string(s);
    return true;
}

// A server path as an FTP address path: absolute (from the server's root, "%2F", not the
// login folder), every byte outside the unreserved set percent-encoded. False for a path
// that is not absolute, holds control bytes, or has a "." or ".." segment.
bool encodePath(const std::string &path, std::string &out)
{
    if (path.empty() || path.front() != '/') return false;
    // In an FTP address the first slash only ends the host part, and a plain path starts at the
    // login folder. The encoded slash makes it start at the root: "/a b/c" becomes "/%2Fa%20b/c".
    out = "/%2F";
    size_t segStart = 1;
    // Runs one step past the end so that the last segment, which has no slash after it, is checked
    // too.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string_view seg(path.data() + segStart, i - segStart);
            if (seg == "." || seg == "..") return false;
            segStart = i + 1;
        }
    }
    static const char *hex = "0123456789ABCDEF";
    for (size_t i = 1; i < path.size(); ++i) {
        // The unsigned type keeps bytes from 0x80 up positive, so the shift below gives a digit
        // index from 8 to 15 and not a negative one.
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return true;
}

// Removes every occurrence of the password from a text that may be shown or logged.
std::string scrub(std::string text, const std::string &password)
{
    if (password.empty()) return text;
    for (size_t at; (at = text.find(password)) != std::string::npos;)
        text.replace(at, password.size(), "***");
    return text;
}

FtpErrorKind kindOf(CURLcode rc)
{
    // Reduces libcurl's result codes to the kinds a caller can act on; codes not named here count
    // as a failed transfer.
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return FtpErrorKind::Connect;
    // Reported when TLS was demanded with CURLUSESSL_ALL and the server would not provide it, as
    // opposed to a handshake or certificate that failed.
    case CURLE_USE_SSL_FAILED:
        return FtpErrorKind::TlsRequired;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return FtpErrorKind::Tls;
    case CURLE_LOGIN_DENIED:
        return FtpErrorKind::Login;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return FtpErrorKind::NotFound;
    case CURLE_URL_MALFORMAT:
        return FtpErrorKind::BadAddress;
    default:
        return FtpErrorKind::Transfer;
    }
}

// One MLSD line: "fact=value;fact=value; name". Files only.
bool parseMlsdLine(std::string_view line, FtpEntry &entry)
{
    // The first space ends the facts, so the name may hold spaces itself: "type=file;size=120; A
    // b.txt" gives the name "A b.txt" and the size 120.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 >= line.size()) return false;
    std::string_view facts = line.substr(0, space);
    bool isFile = false;
    long long size = -1;
    while (!facts.empty()) {
        const size_t semi = facts.find(';');
        std::string_view fact = facts.substr(0, semi);
        facts.remove_prefix(semi == std::string_view::npos ? facts.size() : semi + 1);
        const size_t eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = fact.substr(0, eq), value = fact.substr(eq + 1);
        // The length test turns the prefix comparison into a comparison of the whole word without
        // regard to case. Folder types such as "dir" or "cdir" leave isFile false, and so does a
        // missing type.
        if (key.size() == 4 && startsWithNoCase(key, "type")) {
            // The value's length is tested for the same reason, so a longer type that merely
            // begins with "file" is not accepted.
            isFile = value.size() == 4 && startsWithNoCase(value, "file");
        } else if (key.size() == 4 && startsWithNoCase(key, "size") && !value.empty() && value.size() < 19) {
            // Up to 18 digits are let through, and these always fit a long long. A longer, empty
            // or non-numeric size stays or becomes -1, meaning unknown, while the file itself is
            // still listed.
            long long v = 0;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    v = -1;
                    break;
                }
                v = v * 10 + (c - '0');
            }
            size = v;
        }
    }
    if (!isFile) return false;
    entry.name = std::string(line.substr(space + 1));
    entry.size = size;
    return true;
}

// Splits at line feeds, dropping a carriage return before each and any empty line; a last line
// without a line feed counts too. The results are views into the text, which must outlive them.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<std::string *>(user);
    const size_t n = size * count;
    // Returning fewer bytes than were offered makes libcurl end the transfer with a write error,
    // so an oversized listing fails instead of being cut short.
    if (body->size() + n > kMaxListingBytes) return 0;
    body->append(data, n);
    return n;
}

// The state of one download, shared with libcurl's callbacks.
struct Sink {
    int fd = -1;
    long long written = 0;
    long long cap = 0;
    const FtpProgress *progress = nullptr;
    bool tooLarge = false, cancelled = false, writeFailed = false;
    int writeErrno = 0;

    bool report()
    {
        // An absent or empty progress function never cancels. Once set, cancelled stays set, so
        // the transfer stops even if a later call would have agreed to go on.
        if (progress && *progress && !(*progress)(written, cap)) cancelled = true;
        return !cancelled;
    }
};

size_t sinkWrite(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    // Tested before anything is written, so the file never grows past the listed size. With a cap
    // of 100 and 90 bytes written, a block of 20 is refused whole.
    if (sink->written + static_cast<long long>(n) > sink->cap) {
        sink->tooLarge = true;
        return 0;
    }
    // write may take only part of the block or be interrupted by a signal, so the loop continues
    // from the bytes already stored.
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            sink->writeFailed = true;
            sink->writeErrno = errno;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    sink->written += static_cast<long long>(n);
    return sink->report() ? n : 0;
}

// Lets Cancel act while no data arrives (a stalled server).
int sinkProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *sink = static_cast<Sink *>(user);
    return sink->report() ? 0 : 1;
}

} // namespace

bool ftpAnonymousUser(const std::string &user)
{
    return user.empty() || (user.size() == 9 && startsWithNoCase(user, "anonymous"));
}

bool ftpMaskMatches(const std::string &mask, const std::string &name)
{
    // These two masks accept every name, including one without a dot, which a literal reading of
    // "*.*" would leave out.
    if (mask == "*.*" || mask == "*") return true;
    if (wildcardMatch(mask, name, true)) return true;
    // "NAME.*" also names "NAME" without an extension, as on Windows.
    return mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
           wildcardMatch(std::string_view(mask).substr(0, mask.size() - 2), name, true);
}

// Owns the curl handle together with the buffer libcurl writes error texts into. The handle keeps
// a pointer to that buffer, so the object must stay at one address for as long as the handle
// lives.
struct FtpClient::Session {
    CURL *curl = nullptr;
    std::string base; // "scheme://host[:port]"
    char error[CURL_ERROR_SIZE] = "";
    ~Session()
    {
        if (curl) curl_easy_cleanup(curl);
    }
};

// libcurl's own words for the last failure, or the text of its code.
std::string FtpClient::reason(int code) const
{
    // The requests whose failures are reported set the first byte of the buffer to 0 beforehand,
    // so text found here belongs to the latest of them and not to an earlier failure.
    return session_ && session_->error[0] ? session_->error : curl_easy_strerror(static_cast<CURLcode>(code));
}

FtpClient::FtpClient(FtpAccount account) : account_(std::move(account)) {}
// Defined after Session so that the type is complete where a held session is destroyed.
FtpClient::~FtpClient() = default;

bool FtpClient::fail(FtpErrorKind kind, std::string text)
{
    error_.kind = kind;
    error_.text = scrub(std::move(text), account_.password);
    return false;
}

namespace
{

size_t discard(char *, size_t size, size_t count, void *)
{
    // Claiming the full count tells libcurl that the data was consumed; a smaller number would
    // abort the request.
    return size * count;
}

// Sets up the handle for one request to `url`; the options that stay the same for the
// connection are set when the session is made.
void prepare(CURL *h, const std::string &url)
{
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // A handle keeps its options between requests. Without this reset a download after a listing
    // would still send MLSD, and one after a SIZE request would fetch no data.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    // The previous download's callback pointed at a Sink that no longer exists, so it is removed
    // before the handle is used again.
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, nullptr);
    // libcurl writes the size of a NOBODY request as a header line: never to stdout.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, discard);
}

} // namespace

std::optional<std::vector<FtpEntry>> FtpClient::list(const std::string &folder, const std::string &mask)
{
    error_ = {};
    std::string path;
    // The final slash is required because libcurl lists a path that ends with one and fetches a
    // file otherwise.
    if (folder.empty() || folder.back() != '/' || !encodePath(folder, path)) {
        fail(FtpErrorKind::BadAddress, "Not a server folder: " + folder);
        return std::nullopt;
    }
    if (!openSession()) return std::nullopt;
    CURL *h = session_->curl;
    const std::string url = session_->base + path;

    std::string body;
    prepare(h, url);
    // Replaces the LIST command that libcurl would send for a folder, while the data connection
    // works as usual.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    session_->error[0] = 0;
    CURLcode rc = curl_easy_perform(h);
    long reply = 0;
    // Read even after a failure, because the server's reply code decides below whether the
    // fallback is tried.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
    if (rc == CURLE_OK) {
        std::vector<FtpEntry> out;
        for (std::string_view line : lines(body)) {
            FtpEntry e;
            if (parseMlsdLine(line, e) && ftpMaskMatches(mask, e.name)) out.push_back(std::move(e));
        }
        return out;
    }
    // A server without MLSD answers 500-504: fall back to the name list and SIZE per name.
    if (!(reply >= 500 && reply <= 504)) {
        fail(kindOf(rc), "Cannot list " + folder + ": " + reason(rc));
        return std::nullopt;
    }
    // collect appends, so anything left from the first attempt would end up among the names.
    body.clear();
    prepare(h, url);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    session_->error[0] = 0;
    rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        fail(kindOf(rc), "Cannot list " + folder + ": " + reason(rc));
        return std::nullopt;
    }
    std::vector<FtpEntry> out;
    for (std::string_view line : lines(body)) {
        // Some servers prefix the folder; only the last part is the name.
        std::string name(line.substr(line.rfind('/') == std::string_view::npos ? 0 : line.rfind('/') + 1));
        std::string filePath;
        // The mask is applied before the size request, so each name that does not match saves a
        // round trip to the server.
        if (name.empty() || !ftpMaskMatches(mask, name) || !encodePath(folder + name, filePath)) continue;
        prepare(h, session_->base + filePath);
        // Without a body libcurl asks only for the file's size and transfers no content. The
        // handle is reused, which lets the requests share one connection.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_off_t length = -1;
        // Folders and unreadable entries have no SIZE: they are not offered.
        if (curl_easy_perform(h) != CURLE_OK ||
            curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
            continue;
        out.push_back({std::move(name), static_cast<long long>(length)});
    }
    return out;
}

std::optional<long long> FtpClient::size(const std::string &path)
{
    error_ = {};
    const size_t slash = path.rfind('/');
    if (path.empty() || path.front() != '/' || slash + 1 == path.size()) {
        fail(FtpErrorKind::BadAddress, "Not a server file: " + path);
        return std::nullopt;
    }
    const std::string name = path.substr(slash + 1);
    // Looks the file up in a listing of its folder: "/t/a.plt" lists "/t/" and compares names with
    // "a.plt", here with regard to case. When the listing fails, the error set by list is left for
    // the caller.
    auto entries = list(path.substr(0, slash + 1), "*");
    if (!entries) return std::nullopt;
    for (const FtpEntry &e : *entries)
        if (e.name == name && e.size >= 0) return e.size;
    fail(FtpErrorKind::NotFound, "Not on the server: " + path);
    return std::nullopt;
}

bool FtpClient::download(const std::string &remotePath, const std::string &localFile, long long listedSize,
                         const FtpProgress &progress)
{
    error_ = {};
    std::string path;
    if (remotePath.empty() || remotePath.back() == '/' || !encodePath(remotePath, path))
        return fail(FtpErrorKind::BadAddress, "Not a server file: " + remotePath);
    // The size is both the upper limit while data arrives and the test for completeness
    // afterwards, so a download cannot run without it.
    if (listedSize < 0) return fail(FtpErrorKind::Transfer, "The size of " + remotePath + " is not known");
    if (!openSession()) return false;

    Sink sink;
    sink.cap = listedSize;
    sink.progress = &progress;
    // An existing file is emptied at once. O_NOFOLLOW makes the open fail when the last part of
    // the path is a symbolic link, so the link's target is not overwritten.
    sink.fd = ::open(localFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (sink.fd < 0)
        return fail(FtpErrorKind::LocalFile, "Cannot create " + localFile + ": " + std::strerror(errno));

    CURL *h = session_->curl;
    prepare(h, session_->base + path);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sinkWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only when NOPROGRESS is off; prepare has just turned it
    // on.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, sinkProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    session_->error[0] = 0;
    const CURLcode rc = curl_easy_perform(h);
    const std::string curlText = reason(rc);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    // The result of close counts, because some file systems report a failed write only at this
    // point.
    const bool closed = ::close(sink.fd) == 0;

    // The order matters. A stop asked for by the callbacks reaches libcurl as a general write or
    // abort error, so the sink's flags are examined before rc; otherwise a cancellation would be
    // reported as a failed transfer. The byte count comes last and catches a transfer that libcurl
    // took as complete but that fell short of the listed size.
    bool ok = false;
    if (sink.cancelled)
        fail(FtpErrorKind::Cancelled, "The transfer of " + remotePath + " was cancelled");
    else if (sink.tooLarge)
        fail(FtpErrorKind::TooLarge, "The server sent more than the listed " + std::to_string(listedSize) +
                                         " bytes of " + remotePath);
    else if (sink.writeFailed)
        fail(FtpErrorKind::LocalFile, "Cannot write " + localFile + ": " + std::strerror(sink.writeErrno));
    else if (rc != CURLE_OK)
        fail(kindOf(rc), "Cannot download " + remotePath + ": " + curlText);
    else if (!closed)
        fail(FtpErrorKind::LocalFile, "Cannot write " + localFile + ": " + std::strerror(errno));
    else if (sink.written != listedSize)
        fail(FtpErrorKind::Transfer, "The transfer of " + remotePath + " ended after " +
                                         std::to_string(sink.written) + " of " + std::to_string(listedSize) +
                                         " bytes");
    else
        ok = true;
    // Every failure after the open removes the local file, so no partial download remains. An
    // earlier file of that name is gone as well, having been emptied at the open.
    if (!ok) ::unlink(localFile.c_str());
    return ok;
}

// Opens the session on first use: address checks and the connection's fixed options.
bool FtpClient::openSession()
{
    // The address, login and TLS options are fixed when the session is made, and later requests
    // find them unchanged.
    if (session_) return true;
    if (account_.host.empty()) return fail(FtpErrorKind::NoHost, kFtpNoServerText);
    std::string scheme, hostPort;
    if (!splitHost(account_.host, scheme, hostPort))
        return fail(FtpErrorKind::BadAddress, "Not a server address: " + account_.host);
    initCurlOnce();
    auto s = std::make_unique<Session>();
    s->curl = curl_easy_init();
    if (!s->curl) return fail(FtpErrorKind::Connect, "The transfer library could not start");
    s->base = scheme + "://" + hostPort;
    CURL *h = s->curl;
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run in a
    // program with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, s->error);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, account_.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutS);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, account_.lowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, account_.lowSpeedSeconds);
    // The certificate must come from a trusted issuer, and with the value 2 on the next line it
    // must also match the host name.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!account_.caFile.empty()) {
        // The extra file joins the system's certificate folder instead of replacing it.
        curl_easy_setopt(h, CURLOPT_CAINFO, account_.caFile.c_str());
        struct stat st {
        };
        if (::stat("/etc/ssl/certs", &st) == 0 && S_ISDIR(st.st_mode))
            curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    // A password only ever travels inside TLS; an anonymous login takes TLS when offered.
    const bool secret = !account_.password.empty();
    // With ALL the login fails when the server offers no TLS, which kindOf reports as TlsRequired;
    // with TRY it goes on unencrypted. An "ftp" address with a password therefore starts plain and
    // must switch to TLS before the login.
    curl_easy_setopt(h, CURLOPT_USE_SSL, (secret || scheme == "ftps") ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, CURLFTPAUTH_TLS);
    // The data connection goes to the host of the control connection, whatever address the
    // server's PASV reply names.
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    if (ftpAnonymousUser(account_.user) && !secret) {
        curl_easy_setopt(h, CURLOPT_USERNAME, "anonymous");
        curl_easy_setopt(h, CURLOPT_PASSWORD, "plotdesk@");
    } else {
        curl_easy_setopt(h, CURLOPT_USERNAME, account_.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, account_.password.c_str());
    }
    // Stored only once all options are set, so a failed attempt leaves no session and the next
    // request starts afresh. Moving the pointer does not move the Session, so the error buffer
    // given to libcurl stays valid.
    session_ = std::move(s);
    return true;
}

} // namespace platform
