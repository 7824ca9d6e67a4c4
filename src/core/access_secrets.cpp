// The scrambler's program key and mask as settings, with the built-in ones as defaults, so an
// installation can read users tables and protected lists made with other secrets.
#include <charconv>

#include "core/access.h"
#include "core/globals.h"
#include "core/scrambler.h"
#include "platform/ascii.h"

namespace core
{

ScramblerSecrets programScramblerSecrets()
{
    ScramblerSecrets secrets = defaultScramblerSecrets();
    const ACCESS *access = OACCESS();
    if (!access || access->cIniFile.empty()) return secrets;

    const std::string key{platform::trimBlanks(readSetting(access->cIniFile, "Scrambler", "Key"))};
    bool letters = !key.empty();
    for (char c : key)
        letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (letters) secrets.key = key;

    const std::string mask{platform::trimBlanks(readSetting(access->cIniFile, "Scrambler", "Mask"))};
    unsigned value = 0;
    auto [end, ec] = std::from_chars(mask.data(), mask.data() + mask.size(), value);
    if (!mask.empty() && ec == std::errc() && end == mask.data() + mask.size() && value <= 255)
        secrets.mask = static_cast<uint8_t>(value);
    return secrets;
}

} // namespace core
