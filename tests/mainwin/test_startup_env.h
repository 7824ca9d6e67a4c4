// The real start-up in a temporary home: the environment of ProgramEnv, and a responder that
// answers the modal windows start-up may show as a user on a new machine would (Save in the
// folder dialog, Yes to every question, OK to every message), recording what they said.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            messages.push_back(box->text().toStdString());
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button) button = box->button(QMessageBox::Ok);
            if (!button) button = box->defaultButton();
            if (button)
                button->click();
            else
                box->reject();
            return;
        }
        dialogs.push_back(w->objectName().toStdString());
        if (auto *save = w->findChild<QAbstractButton *>("1"))
            save->click();
        else
            w->close();
    }
    QTimer timer_;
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
