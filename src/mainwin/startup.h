// Start-up of the program (MAIN): the table settings, the command line, the program-wide
// objects created in their fixed order and installed for their accessors, the main frame with
// its menu, tool bar and message bar, and the loading the frame's init handler does (LOAD,
// LOADPOPUPS). A Program owns every object it created and removes them from their accessors,
// in the reverse order, when it ends.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "mainwin/commandline.h"

class QSplashScreen;

namespace core
{
class ACCESS;
class ERRORS;
class GLOBAL;
class SelectionPort;
namespace ui
{
class QtAccessWindows;
class QtCoverWindows;
class QtDictWindows;
class QtGlobalWindows;
class QtPrompt;
} // namespace ui
} // namespace core
namespace database
{
class TADMIN;
namespace ui
{
class QtCatalogueWindow;
}
} // namespace database
namespace species
{
class FLORA;
}

namespace mainwin
{

class MainFrame;
class FramePrompt;
class SELECTION;

// Step 1: the settings of the table engine and the runtime, set once.
void tableSettings();

class Program
{
  public:
    explicit Program(CommandLine line = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Steps 1 to 12: up to the frame shown maximised. False when the program ends before
    // the frame (a refused temporary folder, a cancelled folder dialog, the password, another
    // instance holding the selection); exitCode() then says how.
    bool start();
    // The frame's init handler: the run marker, LOAD, the selection, lWait cleared and the
    // tool bar enabled. False when the loading told the program to end.
    bool init();
    // start() and, through the event loop, init(); the event loop runs until the frame closes.
    int run();

    int exitCode() const { return exitCode_; }
    MainFrame *frame() const;
    SELECTION *selection() const;
    bool showLogo = true; // the logo at the first loading of the popup lists

    // The running program (null when none).
    static Program *current();

    // The shut-down steps after the closing check (the frame's closing handler): the run
    // marker erased, the temporary folder cleaned, the browse and the selection closed.
    bool shutDown();
    // The program must end (core::quitProgram): during start-up the loading stops; later the
    // frame closes without the busy check.
    void quit();
    bool quitRequested() const { return quitRequested_; }

    void showTheLogo();
    QSplashScreen *logo() const;

  private:
    void installWindows();
    void uninstall();
    bool fail(int code);

    CommandLine line_;
    std::string titleSuffix_;
    int exitCode_ = 0;
    bool quitRequested_ = false;
    bool shutDone_ = false;
    std::unique_ptr<FramePrompt> prompt_;
    std::unique_ptr<core::ui::QtAccessWindows> accessWindows_;
    std::unique_ptr<core::ui::QtGlobalWindows> globalWindows_;
    std::unique_ptr<core::ui::QtCoverWindows> coverWindows_;
    std::unique_ptr<core::ui::QtDictWindows> dictWindows_;
    std::unique_ptr<database::ui::QtCatalogueWindow> catalogueWindow_;
    std::unique_ptr<core::GLOBAL> global_;
    std::unique_ptr<database::TADMIN> admin_;
    std::unique_ptr<core::ACCESS> access_;
    std::unique_ptr<species::FLORA> flora_;
    std::unique_ptr<core::ERRORS> errors_;
    QPointer<MainFrame> frame_;
    std::unique_ptr<SELECTION> selection_;
    QPointer<QSplashScreen> logo_;
};

// The start-up loading: packages, species lists, dictionaries and maps, then the popup lists.
void LOAD();
// The dictionary and popup lists of the current dictionary: `lReload` empties what is loaded
// first; the first load shows the logo and reads the database catalogue. The second argument
// is accepted and has no effect.
void LOADPOPUPS(bool lReload, bool unused = false);

// The program: reads nothing itself (main passes the command line) and returns the exit code.
int MAIN(const CommandLine &line);

} // namespace mainwin
