// Program entry of plotdesk: Qt takes its own arguments, the rest is the command line.
#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "mainwin/commandline.h"
#include "mainwin/startup.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const mainwin::ParsedArguments parsed = mainwin::parseArguments(args);
    if (!parsed.line) {
        std::fprintf(stderr, "plotdesk: %s\n", parsed.error.c_str());
        std::fprintf(stderr, "usage: plotdesk [FOLDER [EDITION]] | [--ini-dir=FOLDER] [--edition=WORD]\n");
        return 2;
    }
    return mainwin::MAIN(*parsed.line);
}
