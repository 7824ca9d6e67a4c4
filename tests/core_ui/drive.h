// Drives modal dialogs from inside their event loop: a step runs once the next modal
// widget (or popup menu) is up, finds controls by objectName and clicks them.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/ui/help_topic.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace drive
{

// Saves the window as PLOTDESK_SCREENSHOT_DIR/<name>.png when that folder is set, so a
// developer can look at it (the tests never need it).
inline void snapshot(QWidget *window, const char *name)
{
    const char *folder = std::getenv("PLOTDESK_SCREENSHOT_DIR");
    if (!folder || !window) return;
    QApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Runs `step` with the first modal widget that appears (a popup menu when `popup`).
// Queue several to answer dialogs that open one after the other.
inline void whenShown(std::function<void(QWidget *)> step, bool popup = false)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, step, popup] {
        QWidget *w = popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            step(w);
        } else if (++*tries > 6000) { // 30 s: a loaded machine may be slow to show it
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no " << (popup ? "popup" : "modal window") << " appeared";
        }
    });
    timer->start();
}

// Runs `step` once the modal window named `name` is up (a dialog opened from another one).
inline void whenNamedShown(const QString &name, std::function<void(QWidget *)> step)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, step, name] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->isVisible() && w->objectName() == name) {
            timer->stop();
            timer->deleteLater();
            step(w);
        } else if (++*tries > 6000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no " << name.toStdString() << " appeared";
        }
    });
    timer->start();
}

template <class T = QWidget> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << "no control " << name << " in " << parent->objectName().toStdString();
    // A missing control must not leave the test waiting in the dialog's loop.
    if (!w)
        if (auto *d = qobject_cast<QDialog *>(parent)) QTimer::singleShot(0, d, &QDialog::reject);
    return w;
}

inline void click(QWidget *dialog, const char *name)
{
    if (auto *b = child<QAbstractButton>(dialog, name)) b->click();
}

inline void type(QWidget *dialog, const char *name, const QString &text)
{
    if (auto *e = child<QLineEdit>(dialog, name)) {
        e->setText(text);
        emit e->textEdited(text);
    }
}

// The texts of every label of a dialog.
inline QStringList labels(QWidget *dialog)
{
    QStringList out;
    for (auto *label : dialog->findChildren<QLabel *>())
        out << label->text();
    return out;
}

// Records the help pages handed to the browser while it lives; the shipped pages are used.
struct HelpPages {
    std::vector<std::string> pages;
    bool opens = true;
    core::ui::HelpOpener previous;
    explicit HelpPages(const std::string &folder = PLOTDESK_SOURCE_DIR "/resources/help/")
    {
        core::ui::setHelpFolder(folder);
        previous = core::ui::setHelpOpener([this](const std::string &page) {
            pages.push_back(page);
            return opens;
        });
    }
    ~HelpPages()
    {
        core::ui::setHelpOpener(previous);
        core::ui::setHelpFolder("");
    }
};

} // namespace drive
