// ANSI conversions for the dialogs. Refused characters are reported through the prompt port.
#include "core/ui/ansi_text.h"

#include "core/prompt.h"
#include "platform/codepage.h"

#include <QList>

#include <cstdio>

namespace core::ui
{

QString fromAnsi(std::string_view text)
{
    return platform::ansiToUtf8(text);
}

std::optional<std::string> toAnsi(const QString &text)
{
    platform::Encoded e = platform::utf8ToAnsi(text);
    if (!e.ok) return std::nullopt;
    return std::move(e.bytes);
}

std::optional<std::string> acceptAnsi(const QString &text)
{
    platform::Encoded e = platform::utf8ToAnsi(text);
    if (e.ok) return std::move(e.bytes);
    // The refused character itself has no ANSI form, so the message names its code point.
    QList<uint> code = e.refused.toUcs4();
    char name[16];
    snprintf(name, sizeof name, "U+%04X", code.isEmpty() ? 0u : code.front());
    prompt().alert(std::string("The character ") + name + " can not be stored in this text");
    return std::nullopt;
}

} // namespace core::ui
