// Finds the page of a help topic and hands it to the opener (the browser unless a test
// swapped it).
#include "core/ui/help_topic.h"

#include "core/prompt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace core::ui
{

namespace
{

// Turns a topic number into the path of a local HTML page and passes it to a replaceable opener.
// MYHELPTOPIC() builds the path through helpPage() and helpFolder(), checks that the page exists
// and alerts the user if it does not or if the opener fails. Opener and folder are function-local
// statics shared by the whole program.
bool openInBrowser(const std::string &page)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(page.c_str())));
}

HelpOpener &opener()
{
    static HelpOpener current = openInBrowser;
    return current;
}

std::string &configuredFolder()
{
    static std::string folder;
    return folder;
}

std::string withSlash(const QString &folder)
{
    QString f = folder;
    if (!f.endsWith('/')) f += '/';
    return QFile::encodeName(f).toStdString();
}

std::string searchFolder()
{
    QDir program(QCoreApplication::applicationDirPath());
    QFileInfo installed(program.filePath("../share/plotdesk/help"));
    if (installed.isDir()) return withSlash(installed.canonicalFilePath());
    // Run from a build tree inside the sources: the pages are in resources/help/ above it.
    for (QDir dir = program;;) {
        QFileInfo pages(dir.filePath("resources/help"));
        if (pages.isDir()) return withSlash(pages.canonicalFilePath());
        // cdUp() fails at the root directory, which ends the climb and leaves the result empty.
        if (!dir.cdUp()) break;
    }
    return {};
}

} // namespace

HelpOpener setHelpOpener(HelpOpener next)
{
    HelpOpener previous = opener();
    // An empty function is replaced by the browser opener, so the stored opener can be called
    // without a check.
    opener() = next ? std::move(next) : HelpOpener(openInBrowser);
    return previous;
}

void setHelpFolder(const std::string &folder)
{
    // "/docs" becomes "/docs/". An empty folder stays empty, which makes helpFolder() search
    // again.
    configuredFolder() = folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

std::string helpFolder()
{
    // A folder that was found is kept; an empty result is not, so the search repeats on the next
    // call.
    if (configuredFolder().empty()) configuredFolder() = searchFolder();
    return configuredFolder();
}

std::string helpPage(int topic)
{
    return helpFolder() + "topic_" + std::to_string(topic) + ".html";
}

void MYHELPTOPIC(int topic)
{
    std::string page = helpPage(topic);
    if (!QFileInfo::exists(QFile::decodeName(page.c_str()))) {
        prompt().alert("No help is available for topic " + std::to_string(topic));
        return;
    }
    if (!opener()(page)) prompt().alert("Unable to open the help page " + page);
}

} // namespace core::ui
