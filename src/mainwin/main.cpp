// Program entry of plotdesk. --help and --version are answered, and a missing display is
// reported, before Qt starts: Qt would otherwise abort with advice about reinstalling. Qt
// then takes its own arguments, and the rest is the command line.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "mainwin/about.h"
#include "mainwin/commandline.h"
#include "mainwin/startup.h"

namespace
{

QtMessageHandler qtHandler = nullptr;
// Qt's messages while it connects, passed on once it has started.
std::vector<std::pair<QtMsgType, QString>> held;

// A display that is named but cannot be opened ends Qt's start with a fatal message: say
// what is missing in one line instead of the abort and the plugin advice before it.
void platformFailure(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "plotdesk: %s\n", mainwin::kNoDisplay);
        std::fflush(stderr);
        ::_exit(1);
    }
    held.emplace_back(type, message);
}

void passHeldMessages()
{
    qInstallMessageHandler(qtHandler);
    for (const auto &[type, message] : held)
        qt_message_output(type, QMessageLogContext(), message);
    held.clear();
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> given(argv + 1, argv + argc);
    switch (mainwin::earlyRequest(given)) {
    case mainwin::Request::Help:
        std::printf("%s\n", mainwin::kUsage);
        return 0;
    case mainwin::Request::Version:
        std::printf("%s\n", mainwin::aboutVersion().c_str());
        return 0;
    case mainwin::Request::Start:
        break;
    }
    if (!mainwin::displayNamed(given, [](const char *name) { return std::getenv(name); })) {
        std::fprintf(stderr, "plotdesk: %s\n", mainwin::kNoDisplay);
        return 1;
    }
    qtHandler = qInstallMessageHandler(platformFailure);
    QApplication app(argc, argv);
    passHeldMessages();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const mainwin::ParsedArguments parsed = mainwin::parseArguments(args);
    if (!parsed.line) {
        std::fprintf(stderr, "plotdesk: %s\n", parsed.error.c_str());
        std::fprintf(stderr, "%s\n", mainwin::kUsage);
        return 2;
    }
    return mainwin::MAIN(*parsed.line);
}
