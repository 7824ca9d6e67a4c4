// Secrets in the desktop keyring (Secret Service / KWallet through QtKeychain). Where no
// keyring can be reached (no session bus, no application object, headless runs) it says
// so, and callers keep what they were told for the run only: a secret is never written to a
// file as a fallback.
#pragma once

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

} // namespace platform
