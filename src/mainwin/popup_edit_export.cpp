// The text export of a popup list: ANSI text, lines ending CR LF. The cover-scale list
// lists each scale with its classes (code and mean, and in scales that keep them the
// minimum and maximum); any other list gives one line of field texts per record.
#include "mainwin/popup_edit.h"

#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

constexpr const char *kEol = "\r\n";
constexpr int kFirstClassField = 3; // fields from 0: code, name, identity, then the classes

std::string numberText(const xbase::Value &v)
{
    return xbase::AllTrim(v.isNumber() ? xbase::Str(v.numShape()) : xbase::cValToChar(v));
}

std::string textOf(const xbase::Value &v)
{
    return v.isString() ? platform::OemToAnsi(v.str()) : xbase::cValToChar(v);
}

// One scale: its line, then a line per class up to the first empty class code.
std::string scaleLines(const xbase::WorkArea &area, bool withRange)
{
    const int fields = area.table().fieldCount();
    std::string out = textOf(area.fieldValue(0)) + " " + xbase::RTrim(textOf(area.fieldValue(1))) + kEol;
    const int group = withRange ? 4 : 2;
    for (int f = kFirstClassField; f + group - 1 < fields; f += group) {
        const xbase::Value code = area.fieldValue(f);
        if (!code.isString() || platform::trimBlanks(code.str()).empty()) break;
        out += "   " + xbase::RTrim(textOf(code)) + " -> " + numberText(area.fieldValue(f + 1));
        if (withRange)
            out += "  (min/max: " + numberText(area.fieldValue(f + 2)) + "/" + numberText(area.fieldValue(f + 3)) + ")";
        out += kEol;
    }
    return out + kEol;
}

std::string recordLine(const xbase::WorkArea &area)
{
    std::string line;
    for (int f = 0; f < area.table().fieldCount(); ++f)
        line += textOf(area.fieldValue(f)) + "  ";
    return line + kEol;
}

std::string fileNameOf(const std::string &file)
{
    const size_t slash = file.rfind('/');
    return platform::asciiLower(slash == std::string::npos ? file : file.substr(slash + 1));
}

} // namespace

bool _EXPORTPOPUP(core::Progress &oMeter, const std::string &cFile, int nFileNr)
{
    xbase::WorkArea *area = core::workspace().find(kPopupAlias);
    if (!area) return false;
    const bool cover = nFileNr == kCoverScaleFile;
    // Scales with minimum and maximum have a number as their sixth field (MIN1).
    const bool withRange = cover && area->table().fieldCount() > 5 && area->table().field(5).type == 'N';
    try {
        platform::AtomicFile out(cFile);
        out.write("File: " + fileNameOf(cFile) + kEol);
        out.write("Date: " + xbase::DToC(xbase::Today()) + kEol + kEol);
        oMeter.setTotal(area->recCount());
        long long done = 0;
        for (area->goTop(); !area->eof(); area->skip()) {
            oMeter.set(++done);
            out.write(cover ? scaleLines(*area, withRange) : recordLine(*area));
        }
        out.commit();
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to write " + cFile);
        return false;
    }
    return true;
}

bool EXPORTPOPUP(int nFileNr)
{
    xbase::WorkArea *area = core::workspace().find(kPopupAlias);
    if (!area) return false;
    const std::string file = core::prompt().saveFile("Save list as...", "Text files (*.txt) |*.txt|", "");
    if (file.empty()) return false;
    const uint32_t recno = area->recNo();
    bool written = false;
    core::prompt().meter("Processing...", "Export to " + fileNameOf(file),
                         [&](core::Progress &meter) { written = _EXPORTPOPUP(meter, file, nFileNr); });
    area->goTo(recno);
    return written;
}

} // namespace mainwin
