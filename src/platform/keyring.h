// Secrets in the desktop keyring (Secret Service / KWallet through QtKeychain). Where no
// keyring can be reached (no session bus, no application object, headless runs) it says
// so, and callers keep what they were told for the run only: a secret is never written to a
// file as a fallback.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform
{

class Keyring
{
  public:
    enum class Status {
        Found,
        NotFound,    // the keyring works but holds no such entry
        Unavailable, // no keyring could be reached
    };
    struct Entry {
        Status status = Status::Unavailable;
        std::string secret;
    };

    virtual ~Keyring() = default;
    virtual Entry read(const std::string &key) = 0;
    // False when the keyring is unavailable or refused.
    virtual bool write(const std::string &key, const std::string &secret) = 0;
    virtual bool remove(const std::string &key) = 0;
};

// The installed keyring: the desktop one unless a test installed another.
Keyring &keyring();
// Tests install a fake; the caller keeps ownership; null restores the desktop keyring.
void setKeyring(Keyring *keyring);

// Passwords of the program's accounts (the template server, the conversion tool's database
// server), each under its own keyring key: in the keyring where one works, otherwise kept
// in memory for the run. Never in a file.
//
// Asks for a password: `text` names the account. Nothing when the user cancels; an empty
// answer means "no password". The program installs a masked question; without one nothing
// can be asked.
using PasswordAsker =
    std::function<std::optional<std::string>(const std::string &title, const std::string &text)>;
void setPasswordAsker(PasswordAsker asker);
bool passwordAskerInstalled();
// The password under `key`: the keyring's, else the one kept for this run; nothing when
// neither holds one.
std::optional<std::string> knownPassword(const std::string &key);
// Asks with `title` and `text` and keeps the answer under `key` (an empty one for the run
// only). Nothing when the user cancels or no question is installed.
std::optional<std::string> askPassword(const std::string &key, const std::string &title,
                                       const std::string &text);
// Keeps `secret` under `key`: true when the keyring took it, false when it is kept for the
// run only.
bool keepPassword(const std::string &key, const std::string &secret);
// Forgets the password under `key`, for the run and in the keyring (after a refused login).
void forgetPassword(const std::string &key);

} // namespace platform
