// The export modes: one row per number the Export menu passes to _EXPORT, with its dialog
// method, writer, dialog resource and caption, the gate of its Export button, its help
// topic and how the driver treats it. The dialogs register themselves per mode; a mode
// without a registered dialog is not available yet.
#pragma once

#include <array>
#include <functional>
#include <string_view>

namespace exporting
{

class EXPORT;

enum class Gate {
    File,        // FILEEXISTS on the output file
    None,        // no gate
    ValidTarget, // the target-database check
    FieldsDiffer // X field differs from Y field, then the file gate
};

struct ModeRow {
    int mode;
    std::string_view method;   // the dialog method of EXPORT ("" none)
    std::string_view writer;   // the writer it calls ("" none)
    std::string_view resource; // the dialog resource ("" none)
    std::string_view caption;  // a caption the resource does not give ("" its own)
    std::string_view menu;     // the Export menu item ("" none)
    Gate gate;
    int help;                  // help topic, 0 none
    bool cumulative = false;   // the scan collects every database's structures
    bool noScan = false;       // no scan and no browse restore
    bool emptyAllowed = false; // runs with an empty selection
    bool nothing = false;      // nothing happens between scan and restore
};

inline constexpr int kModeCount = 41;
const std::array<ModeRow, kModeCount> &modeTable();
const ModeRow &modeRow(int nMode); // std::out_of_range outside 0 ... 40

// The dialog method of a mode as the ui builds it; its result is the mode's return value
// (mode 1: re-read the catalogue).
using ModeDialog = std::function<bool(EXPORT &)>;
void registerModeDialog(int nMode, ModeDialog dialog);
const ModeDialog *modeDialog(int nMode); // null while the mode has none
bool modeAvailable(int nMode);

} // namespace exporting
