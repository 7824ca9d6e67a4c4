// Several databases opened together: CHECKDATABASES opens each in turn, counts its relevés and
// warns when relevé-number ranges may overlap; OpenMultipleDbfs runs it behind the dialog
// "Open_Multiple_Databases" and shows the summary window.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace mainwin
{

// One row of the check: database name, relevé count ("" after an open error), status.
struct CheckRow {
    std::string name;
    std::string count;
    std::string status; // "Oke" or "Open error"
    friend bool operator==(const CheckRow &, const CheckRow &) = default;
};

// CHECKDATABASES: for each database of GLOBAL:aDbfSels until lAbort is set: open it, count its
// relevés into nTotal, compare its number range with those seen (a No to the overlap question
// sets lAbort), close it (keeping aDbfSels) and append its row; `shown` runs after each row
// (the dialog shows it and lets the user's Cancel through).
void CHECKDATABASES(std::vector<CheckRow> &aRows, long &nTotal, bool &lAbort,
                    const std::function<void(const std::vector<CheckRow> &rows, long total)> &shown = {});

// The overlap question for two databases.
std::string overlapQuestion(const std::string &first, const std::string &second);

// OpenMultipleDbfs: the check behind its dialog, then the summary window in `mdi` (none when
// the check was aborted: the databases are closed). The window, or null.
QMdiSubWindow *OpenMultipleDbfs(QMdiArea *mdi);

// The title of the summary window.
std::string multiTitle(size_t databases, long total);

} // namespace mainwin
