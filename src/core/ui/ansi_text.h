// ANSI texts (the code page paired with the OEM one) of the logic shown in and read back from Qt widgets.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace core::ui
{

QString fromAnsi(std::string_view text);

// The ANSI bytes of an edited text; nullopt when a character has no ANSI byte.
std::optional<std::string> toAnsi(const QString &text);

// As toAnsi, but tells the user which character was refused, so a dialog can keep the
// edit open instead of storing a changed text.
std::optional<std::string> acceptAnsi(const QString &text);

} // namespace core::ui
