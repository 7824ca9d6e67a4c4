// Program entry of pdalink: the command line, the device named in pwdesk.ini, and the
// connecting box that runs the one job. The exit code tells plotdesk whether the files were
// handed over.
#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

#include "pdalink/command_line.h"
#include "pdalink/ui/form_main.h"
#include "pdalink/ui/form_settings.h"
#include "platform/device_folder.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<std::string> args;
    for (const QString &arg : QApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    pdalink::CommandLine line = pdalink::parseCommandLine(args);
    if (!line.error.empty() || line.tempDir.empty()) {
        QString text = line.error.empty() ? QString("No temporary folder can be made")
                                          : QString::fromStdString(line.error);
        QMessageBox::warning(nullptr, "pdalink", text);
        return 2;
    }
    platform::DeviceFolder device(platform::deviceFolderSetting(pdalink::iniFileOf(line.iniDir)));
    pdalink::formMain form(line.mode, device, line.tempDir);
    form.openSettings = [&](const std::string &settingsPath) {
        pdalink::FormSettings settings(device, line.tempDir, &form);
        if (!settings.LoadSettings(settingsPath)) return int(pdalink::BadSettings);
        settings.exec();
        return int(pdalink::Done);
    };
    form.show();
    QObject::connect(
        &form, &pdalink::formMain::finished, &app, [](int code) { QApplication::exit(code); },
        Qt::QueuedConnection);
    return app.exec();
}
