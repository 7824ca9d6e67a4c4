// Small drivers the species dialog tests share: a control's caption, whether it is enabled,
// a label's text, and keys typed into the species list browse (101) as the keyboard sends them.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>

#include <string>

#include "core_ui/drive.h"

namespace drive
{

inline QString caption(QWidget *dialog, const char *id)
{
    auto *b = child<QAbstractButton>(dialog, id);
    return b ? b->text() : QString();
}

inline bool enabled(QWidget *dialog, const char *id)
{
    auto *w = child<QWidget>(dialog, id);
    return w && w->isEnabled();
}

inline QString label(QWidget *dialog, const char *id)
{
    auto *l = child<QLabel>(dialog, id);
    return l ? l->text() : QString();
}

// Keys into the species list: letters, digits, '\r' Enter, '\b' Backspace, '\x1b' Escape, ' '.
inline void speciesKeys(QWidget *dialog, const std::string &keys, const char *id = "101")
{
    auto *view = child<QWidget>(dialog, id);
    if (!view) return;
    for (char c : keys) {
        const int key = c == '\r'     ? int(Qt::Key_Return)
                        : c == '\x1b' ? int(Qt::Key_Escape)
                        : c == '\b'   ? int(Qt::Key_Backspace)
                        : c == ' '    ? int(Qt::Key_Space)
                                      : int(QChar(c).toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(view, &press);
    }
}

} // namespace drive
