// The real start-up in a temporary home: the environment of ProgramEnv, and a responder that
// answers the modal windows start-up may show as a user on a new machine would (Save in the
// folder dialog, Yes to every question, OK to every message, meters left running), recording what they said.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/program_env.h"
#include "mainwin/startup.h"

namespace startup_test
{

class Responder
{
  public:
    Responder()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    std::vector<std::string> messages; // texts of the message boxes, in order
    std::vector<std::string> dialogs;  // object names of the other modal windows answered

  private:
    // A click runs after the timer's slot has returned: a window the click opens has its own
    // loop, in which this timer must fire again.
    static void clickLater(QAbstractButton *button)
    {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    }
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (w == answered_) return;
        answered_ = w;
        if (!w || !w->isVisible()) return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            messages.push_back(box->text().toStdString());
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button) button = box->button(QMessageBox::Ok);
            if (!button) button = box->defaultButton();
            if (button)
                clickLater(button);
            else
                QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        // A dialog of the program is accepted; meters and wait boxes run on.
        if (auto *save = w->findChild<QAbstractButton *>("1")) {
            dialogs.push_back(w->objectName().toStdString());
            clickLater(save);
        }
    }
    QTimer timer_;
    QPointer<QWidget> answered_;
};

// The settings and folders of a first run made once, the way start-up makes them.
inline void firstRun(ProgramEnv &)
{
    Responder responder;
    mainwin::Program program;
    program.showLogo = false;
    if (program.start()) {
        program.init();
        program.shutDown();
    }
}

// A program started up to the working frame, its dialogs answered by a responder.
struct Started {
    Responder responder;
    mainwin::Program program;
    bool ready = false;
    Started()
    {
        program.showLogo = false;
        ready = program.start() && program.init();
    }
};

// A program run through the shell: its output (stdout and stderr) and exit code (-1 when it
// did not exit).
struct CommandRun {
    std::string output;
    int exitCode = -1;
};
inline CommandRun runCommand(const std::string &command)
{
    CommandRun run;
    FILE *program = ::popen((command + " 2>&1").c_str(), "r");
    if (!program) return run;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, program))
        run.output.append(buffer, n);
    const int status = ::pclose(program);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

inline std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace startup_test
