// Start-up's view of the selection (startup_selection.h).
#include "mainwin/startup_selection.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/frame.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"

namespace mainwin
{

namespace
{

// Keeps selected.dbf open in one shared pointer, which is the hold that refuses a second instance.
// holdSelectionTable fills it, the window made by createSelection takes its record count for the
// title, and closeSelection empties it. The hold has to come before createSelection, otherwise the
// title counts 0 releves.
std::unique_ptr<xbase::DbfTable> held;

// The selection until its own window exists: the window with its title.
class PlainSelection : public core::SelectionPort
{
  public:
    explicit PlainSelection(MainFrame &frame)
    {
        auto *label = new QLabel;
        window_ = frame.mdiArea()->addSubWindow(label);
        window_->setObjectName("Selected releves");
        window_->setWindowTitle(QString::fromLatin1("Selected releves: ") + QString::number(held ? held->recCount() : 0));
        frame.setChildWindow(core::FramePort::Child::Selection, window_);
        window_->show();
    }
    ~PlainSelection() override { delete window_; }
    void refreshWindow() override {}

  private:
    QMdiSubWindow *window_ = nullptr;
};

} // namespace

std::string selectionStopMessage(const std::string &baseName)
{
    return "Unable to open " + platform::asciiUpper(baseName) +
           ".DBF\r\nMake sure that you are NOT logged in on more than one computer \r\nor having tried to open "
           "second copy of Plotwise";
}

bool holdSelectionTable()
{
    const core::ACCESS *access = core::OACCESS();
    // Without a local folder start-up goes on, so true does not prove that a table is held;
    // selectionOpen tells that.
    if (!access || access->cLocPwDir.empty()) return true;
    const std::string path = platform::resolveFile(access->cLocPwDir, "selected.dbf");
    try {
        if (!platform::findFile(access->cLocPwDir, "selected.dbf"))
            xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', 100, 0},
                                           {"FOLDER", 'C', 100, 0}});
        held = xbase::DbfTable::open(path, {false, false});
        return true;
    } catch (const xbase::Error &) {
        // Creating and opening share this handler: an xbase::Error from either ends in the same
        // stop box, and start-up learns of it through false.
        core::prompt().stop(selectionStopMessage(access->cLocPwDir + "selected"));
        return false;
    }
}

std::unique_ptr<core::SelectionPort> createSelection(MainFrame &frame)
{
    return std::make_unique<PlainSelection>(frame);
}

void closeSelection(core::SelectionPort *selection)
{
    (void)selection;
    // Destroying the table object ends the hold; a second call finds the pointer empty and changes
    // nothing.
    held.reset();
}

bool selectionOpen()
{
    return held != nullptr;
}

} // namespace mainwin
