// The passwords of the program's accounts: keyring first, then what was kept for this run,
// then the question (keyring.h).
#include "platform/keyring.h"

#include <map>

namespace platform
{

namespace
{

PasswordAsker &asker()
{
    static PasswordAsker a;
    return a;
}

// Passwords kept during this run, by keyring key; never written anywhere.
std::map<std::string, std::string> &runPasswords()
{
    static std::map<std::string, std::string> m;
    return m;
}

} // namespace

void setPasswordAsker(PasswordAsker a)
{
    asker() = std::move(a);
}

bool passwordAskerInstalled()
{
    return static_cast<bool>(asker());
}

std::optional<std::string> knownPassword(const std::string &key)
{
    const Keyring::Entry stored = keyring().read(key);
    if (stored.status == Keyring::Status::Found) return stored.secret;
    if (auto it = runPasswords().find(key); it != runPasswords().end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> askPassword(const std::string &key, const std::string &title,
                                       const std::string &text)
{
    if (!asker()) return std::nullopt;
    std::optional<std::string> answer = asker()(title, text);
    if (!answer) return std::nullopt;
    if (answer->empty())
        runPasswords()[key] = *answer;
    else
        keepPassword(key, *answer);
    return answer;
}

bool keepPassword(const std::string &key, const std::string &secret)
{
    if (keyring().write(key, secret)) {
        runPasswords().erase(key);
        return true;
    }
    runPasswords()[key] = secret;
    return false;
}

void forgetPassword(const std::string &key)
{
    runPasswords().erase(key);
    keyring().remove(key);
}

} // namespace platform
