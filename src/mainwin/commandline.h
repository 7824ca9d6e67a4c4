// The command line of plotdesk: the two optional words (the folder of the settings file and
// an edition word), or their explicit forms --ini-dir=FOLDER and --edition=WORD, and the
// editions they select with the title suffix of the frame.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/global.h"

namespace mainwin
{

// One edition: its word, the word the first command-line word is compared with, its flag in
// GLOBAL and the suffix of the frame's title.
struct Edition {
    std::string_view word;
    std::string_view firstWord;
    bool core::GLOBAL::*flag;
    std::string_view suffix;
};
// In the order they are tested; the last match gives the title suffix.
extern const std::array<Edition, 7> kEditions;

// The two words as start-up uses them. `folder` names the settings file's folder ("" none).
struct CommandLine {
    std::string first;  // the first word as given (cCommandLine starts with it)
    std::string second; // the second word ("" none)
    std::string folder; // the settings folder the words name
    // Editions chosen by name (--edition=) rather than by the words' tests.
    std::vector<const Edition *> named;
};

// What the arguments ask for besides starting: the usage or the version line, printed
// before any window exists.
enum class Request { Start, Help, Version };

// The result of reading the arguments: the command line, or the message for stderr.
struct ParsedArguments {
    std::optional<CommandLine> line;
    std::string error;
    Request request = Request::Start;
};

// The usage line, printed for --help and after a refused command line.
inline constexpr const char *kUsage =
    "usage: plotdesk [FOLDER [EDITION]] | [--ini-dir=FOLDER] [--edition=WORD] | --help | --version";
// Printed instead of starting when no display can be reached.
inline constexpr const char *kNoDisplay =
    "plotdesk needs a graphical display (X11 or Wayland), and none could be opened";

// --help (or -h) and --version anywhere among the arguments; the first one counts.
Request earlyRequest(const std::vector<std::string> &args);

// Whether a display is named: QT_QPA_PLATFORM or -platform chooses Qt's platform outright and
// -display the X display, otherwise DISPLAY or WAYLAND_DISPLAY must be set. `env` reads one variable (null: unset).
bool displayNamed(const std::vector<std::string> &args, const std::function<const char *(const char *)> &env);

// Reads the program's arguments (without the program name, after Qt took its own).
// Positional words: with two, the first names the settings folder and both are tested for
// editions. A single word that equals an edition's first-word match once its "/" are
// removed and it is upper-cased ("/QRN", "qrn", "ECODBASE") is an edition only; any other
// single word names the settings folder only. --ini-dir=FOLDER and --edition=WORD are the
// explicit forms (WORD matches an edition word or a first-word match, case ignored); mixing
// them with positional words, a third word, an unknown option (any other word that starts
// with "-") or an unknown edition is an error. --help, -h and --version ask for the usage or
// the version line instead.
ParsedArguments parseArguments(const std::vector<std::string> &args);

// Start-up's command-line step: cCommandLine, the edition flags, and the title suffix of
// the last matching edition ("" none).
std::string applyCommandLine(core::GLOBAL &global, const CommandLine &line);

} // namespace mainwin
