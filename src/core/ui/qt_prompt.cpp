// Qt implementation of the prompt port.
#include "core/ui/qt_prompt.h"

#include "core/ui/ansi_text.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace core::ui
{

namespace
{

// The meter's range is an int; larger totals are counted in coarser steps.
class DialogProgress : public Progress
{
  public:
    explicit DialogProgress(QProgressDialog &dialog) : dialog_(dialog) {}
    // Negative totals count as 0. The range 0 to 0 that follows makes Qt show a busy indicator
    // instead of a percentage.
    void setTotal(long long total) override
    {
        total = std::max(total, 0LL);
        // The scale is 1 for totals below INT_MAX. A total of 5,000,000,000 gives 2 + 1 = 3 and a
        // range up to 1,666,666,666, so the quotient below fits an int.
        scale_ = total / INT_MAX + 1;
        dialog_.setRange(0, int(total / scale_));
    }
    void set(long long position) override
    {
        // The position is divided by the scale of the last setTotal, so the total has to be set
        // first; until then the maximum is 0 and the meter stays at 0. Positions outside the range
        // are clamped to its ends. On a modal dialog setValue also processes pending events, so
        // handlers can run inside this call.
        dialog_.setValue(int(std::clamp(position / scale_, 0LL, (long long)dialog_.maximum())));
    }
    void setText(const std::string &text) override { dialog_.setLabelText(fromAnsi(text)); }
    bool cancelled() override
    {
        // The action occupies the event loop's thread, so a click on Cancel waits in the queue. It
        // has to be delivered before the flag is read. Nothing interrupts the action itself; it
        // has to poll this method and return.
        QCoreApplication::processEvents();
        return dialog_.wasCanceled();
    }

  private:
    QProgressDialog &dialog_;
    long long scale_ = 1;
};

QString orDefault(const std::string &text, const char *fallback)
{
    return text.empty() ? QString::fromLatin1(fallback) : fromAnsi(text);
}

// Blocks until the box is answered and returns the standard button as an int. The preset button is
// the one Enter presses.
int ask(QWidget *parent, QMessageBox::Icon icon, const std::string &text, const QString &title,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    QMessageBox box(icon, title, fromAnsi(text), buttons, parent);
    box.setDefaultButton(preset);
    return box.exec();
}

// "Text files (*.txt)" -> "Text files"; Qt takes its patterns from the parentheses.
QString bareDescription(QString description)
{
    // Only a group at the very end is cut, from its last opening parenthesis: "Tables (old)
    // (*.dbf)" gives "Tables (old)". A text that is nothing but "(*.txt)" is kept, since the cut
    // would leave no description.
    description = description.trimmed();
    if (description.endsWith(')')) {
        qsizetype open = description.lastIndexOf('(');
        if (open > 0) description = description.left(open).trimmed();
    }
    return description;
}

} // namespace

QWidget *QtPrompt::parent() const
{
    // Looked up anew for each box. The QPointer turns null when the window is destroyed, and the
    // active window then takes its place; that can be null too, which leaves the box without a
    // parent.
    return window_ ? window_.data() : QApplication::activeWindow();
}

void QtPrompt::message(MessageStyle style, const std::string &text, const std::string &title)
{
    switch (style) {
    case MessageStyle::Alert:
        ask(parent(), QMessageBox::Warning, text, orDefault(title, "Alert"), QMessageBox::Ok,
            QMessageBox::Ok);
        break;
    case MessageStyle::Stop:
        ask(parent(), QMessageBox::Critical, text, orDefault(title, "Stop"), QMessageBox::Ok,
            QMessageBox::Ok);
        break;
    case MessageStyle::Info:
        ask(parent(), QMessageBox::Information, text, orDefault(title, "Information"), QMessageBox::Ok,
            QMessageBox::Ok);
        break;
    }
}

bool QtPrompt::yesNo(const std::string &text, const std::string &title)
{
    // Differs from noYes only in the preset button: here Enter answers yes, there it answers no.
    // Any result other than Yes counts as no.
    return ask(parent(), QMessageBox::Question, text, orDefault(title, "Select an option"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtPrompt::noYes(const std::string &text, const std::string &title)
{
    return ask(parent(), QMessageBox::Question, text, orDefault(title, "Select an option"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool QtPrompt::retry(const std::string &text, const std::string &title)
{
    return ask(parent(), QMessageBox::Warning, text, orDefault(title, "Retry"),
               QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry) == QMessageBox::Retry;
}

void QtPrompt::meter(const std::string &title, const std::string &text,
                     const std::function<void(Progress &)> &action)
{
    // Window-modal: the frame's menus stay blocked while the operation runs in its handler.
    QProgressDialog dialog(fromAnsi(text), QStringLiteral("&Cancel"), 0, 0, parent());
    dialog.setObjectName("meter");
    dialog.setWindowTitle(fromAnsi(title));
    dialog.setWindowModality(Qt::WindowModal);
    // Without these two settings the dialog would hide and reset itself on reaching its maximum.
    // An action can therefore start a second pass with a new setTotal.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Qt would otherwise hold the dialog back for the first seconds of an operation.
    dialog.setMinimumDuration(0);
    dialog.show();
    // Lets the dialog paint before the action takes over the thread.
    QCoreApplication::processEvents();
    // Lives on the stack for this call only, so the action must not keep the reference it
    // receives.
    DialogProgress progress(dialog);
    action(progress);
    dialog.hide();
    QCoreApplication::processEvents();
}

void QtPrompt::wait(const std::string &text, const std::string &title, const std::function<void()> &action)
{
    QString message = orDefault(text, "Please, wait...");
    QDialog box(parent());
    box.setObjectName("wait");
    auto *layout = new QVBoxLayout(&box);
    auto *label = new QLabel(message, &box);
    label->setAlignment(Qt::AlignCenter);
    // Without a title the window has no frame of its own, and the label's box serves as the
    // border.
    label->setFrameShape(title.empty() ? QFrame::Box : QFrame::NoFrame);
    layout->addWidget(label);
    qsizetype columns = message.size();
    if (title.empty()) {
        // Has to come before show, because changing the flags of a visible window hides it.
        box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    } else {
        box.setWindowTitle(fromAnsi(title));
        columns = std::max(columns, fromAnsi(title).size());
    }
    QFontMetrics metrics(box.font());
    // Sized in characters: the default text has 15, so an untitled box is 19 average characters
    // wide and 3 lines high. A title longer than the text widens the box, and any title adds a
    // line.
    box.resize(int(columns + 4) * metrics.averageCharWidth(), (title.empty() ? 3 : 4) * metrics.height());
    // Modality blocks input to the application's other windows, while show, unlike exec, returns
    // at once so that the action can run here.
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QCoreApplication::processEvents();
    action();
    box.hide();
    QCoreApplication::processEvents();
}

void QtPrompt::processEvents()
{
    QCoreApplication::processEvents();
}

std::string QtPrompt::openFile(const std::string &title, const std::string &filter, const std::string &start)
{
    QString name = QFileDialog::getOpenFileName(parent(), fromAnsi(title), QFile::decodeName(start.c_str()),
                                                qtFileFilter(filter));
    // A cancelled dialog gives an empty name, which is returned as an empty string.
    return QFile::encodeName(name).toStdString();
}

std::string QtPrompt::saveFile(const std::string &title, const std::string &filter, const std::string &start)
{
    int chosen = 0;
    // The index of the chosen filter is dropped.
    return saveFileFilter(title, filter, start, chosen);
}

std::string QtPrompt::saveFileFilter(const std::string &title, const std::string &filter,
                                     const std::string &start, int &chosenFilter)
{
    QString filters = qtFileFilter(filter);
    QString selected;
    // With DontConfirmOverwrite an existing file's name comes back without a question to the user.
    QString name = QFileDialog::getSaveFileName(parent(), fromAnsi(title), QFile::decodeName(start.c_str()),
                                                filters, &selected, QFileDialog::DontConfirmOverwrite);
    // A zero-based position in the list, equal to the number of the description and pattern pair
    // in the "|" form. A selection that matches no entry gives -1 from indexOf and is reported as
    // 0.
    chosenFilter = std::max(0, int(filters.split(";;").indexOf(selected)));
    return QFile::encodeName(name).toStdString();
}

std::string QtPrompt::folder(const std::string &title, const std::string &start)
{
    QString name =
        QFileDialog::getExistingDirectory(parent(), fromAnsi(title), QFile::decodeName(start.c_str()));
    // Tested before the slash is added; otherwise a cancelled dialog would return "/", the root
    // folder.
    if (name.isEmpty()) return {};
    if (!name.endsWith('/')) name += '/';
    return QFile::encodeName(name).toStdString();
}

QString qtFileFilter(const std::string &filter)
{
    QString text = fromAnsi(filter);
    if (!text.contains('|')) return text;
    QStringList parts = text.split('|');
    QStringList filters;
    // Parts are taken in pairs of description and patterns, and a last part without a partner is
    // dropped. "Logs (*.log)|*.log;*.txt" becomes "Logs (*.log *.txt)": semicolons separate
    // patterns in the input, blanks do in Qt's form.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << (p.trimmed() == "*.*" ? QStringLiteral("*") : p.trimmed());
        filters << bareDescription(parts[i]) + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

} // namespace core::ui
