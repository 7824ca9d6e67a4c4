// Shut-down (shutdown.h) and the closing steps of the program.
#include "mainwin/shutdown.h"

#include <QPointer>
#include <QSplashScreen>
#include <QTimer>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/frame.h"
#include "mainwin/startup.h"
#include "mainwin/selection.h"
#include "xbase/runtime.h"

namespace mainwin
{

bool TERMINATE()
{
    QPointer<MainFrame> frame = mainFrame();
    if (!frame) return true;
    // An action that asks to end is still running: the frame is asked once it has returned.
    QTimer::singleShot(0, frame, [frame] {
        if (frame && frame->close()) core::workspace().closeAll();
    });
    return true;
}

void CLEANUP()
{
    core::MSGRUN(xbase::PadR(kClosingText, 30), {}, [] {
        if (core::GLOBAL *global = core::OGLOBAL()) global->CleanTempDir();
    });
}

bool Program::shutDown()
{
    if (shutDone_) return true;
    shutDone_ = true;
    if (access_) {
        access_->CloseLogin();
        access_->LogOut();
    }
    CLEANUP();
    // The open database goes with its browse (or, until that exists, through the routines
    // that close it), then the selection's table and window.
    if (core::workspace().find("hab")) {
        if (core::BrowsePort *browse = core::OBROWSE())
            browse->end();
        else if (core::DatabasePort *database = core::databasePort())
            database->closeDatabase(false);
    }
    if (selection_) {
        core::installSelect(nullptr);
        selection_->Close();
        selection_.reset();
    }
    releaseSelection();
    if (logo_) logo_->close();
    return true;
}

} // namespace mainwin
