// ANSI conversions for the dialogs. Refused characters are reported through the prompt port.
#include "core/ui/ansi_text.h"

#include "core/prompt.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>

namespace core::ui {

QString fromAnsi(std::string_view text)
{
    QStringDecoder decode("windows-1252");
    return decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::optional<std::string> toAnsi(const QString &text)
{
    QStringEncoder encode("windows-1252");
    QByteArray bytes = encode(text);
    if (encode.hasError()) return std::nullopt;
    return bytes.toStdString();
}

std::optional<std::string> acceptAnsi(const QString &text)
{
    if (auto ansi = toAnsi(text)) return ansi;
    // The refused character itself has no ANSI form, so the message names its code point.
    for (char32_t c : text.toStdU32String()) {
        if (!toAnsi(QString::fromUcs4(&c, 1))) {
            char code[16];
            snprintf(code, sizeof code, "U+%04X", unsigned(c));
            prompt().alert(std::string("The character ") + code + " can not be stored in this text");
            break;
        }
    }
    return std::nullopt;
}

} // namespace core::ui
