// The FTP(S) client of the template download, over libcurl: the folder listing (names
// matching a mask, with their sizes), the size of one file, and a streamed download into a
// local file with progress, Cancel, time-outs and a cap at the listed size.
//
// Security rules kept here, so no caller can get them wrong:
// - An account with a password only talks TLS: "ftps://" (TLS from the start) or explicit
//   TLS ("AUTH TLS") that must succeed before the login is sent. A server without TLS is an
//   error and the password never travels in clear. An account without a password may use
//   plain FTP.
// - Certificates are always checked (peer and host name); an extra CA file may be trusted
//   besides the system store, never "no check".
// - The password never appears in an address, an error text or a log line: it is handed to
//   libcurl on its own, and every error text is scrubbed of it.
//
// The settings (host, user, folder) live in pwdesk.ini; the password lives in the desktop
// keyring (platform/keyring.h), or, where there is none, is asked once and kept for the run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform
{

// One file of a folder listing: its name as the server spells it (no folder part is added;
// the name is the server's text and is NOT checked here — callers that turn it into a local
// path must check it) and its size in bytes (-1 when the server gave none).
struct FtpEntry {
    std::string name;
    long long size = -1;
};

struct FtpAccount {
    // "host", "host:port", "ftp://host[:port]" or "ftps://host[:port]". Empty: no server set.
    // A plain name or "ftp://" uses explicit TLS when a password is set (required) and plain
    // FTP otherwise; "ftps://" is TLS from the first byte.
    std::string host;
    std::string user = "Plotwise"; // empty or "anonymous": the anonymous login
    std::string password;          // empty: none
    std::string caFile;            // extra trusted certificates (PEM file); empty: system store only
    long connectTimeoutMs = 15000;
    // A transfer that moves fewer than lowSpeedBytes per second for lowSpeedSeconds is
    // abandoned (a stalled server), instead of a fixed total time that a slow line exceeds.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 60;
};

enum class FtpErrorKind {
    None,
    NoHost,      // the host setting is empty: nothing was tried
    BadAddress,  // the host setting or a path cannot form an address
    Connect,     // the server could not be reached (refused, unknown host, time-out)
    TlsRequired, // a password account met a server without TLS: nothing was sent
    Tls,         // the TLS handshake or the certificate check failed
    Login,       // the server refused the user or password
    NotFound,    // no such file or folder on the server
    Transfer,    // the transfer broke off, stalled, or delivered fewer bytes than listed
    TooLarge,    // the server sent more bytes than the listed size
    LocalFile,   // the local file could not be created or written
    Cancelled,   // the progress callback asked to stop
};

struct FtpError {
    FtpErrorKind kind = FtpErrorKind::None;
    std::string text; // what went wrong, for the user's message or a log; never holds the password
};

// Called after every block written: position = bytes written so far, total = the listed
// size. Returns false to cancel the transfer.
using FtpProgress = std::function<bool(long long position, long long total)>;

class FtpClient
{
  public:
    explicit FtpClient(FtpAccount account);
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // The files (not folders) of `folder` (an absolute path ending in "/") whose names match
    // `mask`: "*" any run, "?" one character, ASCII case ignored, "*.*" everything and a
    // final ".*" also a name without extension, as on Windows. In the server's order.
    // Nothing after an error (see error()).
    std::optional<std::vector<FtpEntry>> list(const std::string &folder, const std::string &mask);

    // The size of one file (`path` absolute). Nothing after an error.
    std::optional<long long> size(const std::string &path);

    // Streams `remotePath` into `localFile` (created or truncated). `listedSize` is the size
    // from the listing: more bytes than that stop the transfer (TooLarge), fewer are a
    // Transfer error. The progress callback may cancel. After any failure the local file is
    // removed. True when exactly `listedSize` bytes were written.
    bool download(const std::string &remotePath, const std::string &localFile, long long listedSize,
                  const FtpProgress &progress = {});

    // The last error (kind None after a success).
    const FtpError &error() const { return error_; }

  private:
    struct Session;
    bool openSession();
    bool fail(FtpErrorKind kind, std::string text);
    std::string reason(int code) const;
    FtpAccount account_;
    FtpError error_;
    // One control connection, reused by every call. A server drops a connection left idle
    // (minutes), and the next call then fails instead of connecting anew: a client serves one
    // run of requests, not a wait for the user between them.
    std::unique_ptr<Session> session_;
};

// Whether `name` matches the Windows-style mask described at FtpClient::list.
bool ftpMaskMatches(const std::string &mask, const std::string &name);

// Whether `user` is the anonymous login: empty or "anonymous" (any case).
bool ftpAnonymousUser(const std::string &user);

// The settings of the template server, in pwdesk.ini section "FTP": "Host" (empty as
// shipped), "User" ("Plotwise"), "Templates" (the templates folder) and "CAFile" (extra
// trusted certificates). The password is not among them.
struct FtpSettings {
    std::string host;
    std::string user = "Plotwise";
    std::string templatesFolder = "/Download/Templates/International/";
    std::string caFile;
};
FtpSettings readFtpSettings(const std::string &iniFile);
// Writes the settings (never a password); throws xbase::Error(Io) when the file cannot be saved.
void writeFtpSettings(const std::string &iniFile, const FtpSettings &settings);

// The text for an empty host, for the caller's message.
extern const char *const kFtpNoServerText;

// Asks for the FTP password: the text names user and host. Nothing when the user cancels;
// an empty answer means "no password". The program installs a masked question; without one
// nothing can be asked (and the account is taken as having no password).
using FtpPasswordAsker =
    std::function<std::optional<std::string>(const std::string &title, const std::string &text)>;
void setFtpPasswordAsker(FtpPasswordAsker asker);

// The account for `settings` with its password: from the keyring when one holds it, else
// from this run's memory, else asked (and then stored in the keyring when there is one,
// otherwise kept for the run only). Anonymous users are never asked. Nothing when the user
// cancels the question.
std::optional<FtpAccount> ftpAccount(const FtpSettings &settings);
// Forgets the password kept for this run and in the keyring (after a refused login).
void forgetFtpPassword(const FtpSettings &settings);

} // namespace platform
