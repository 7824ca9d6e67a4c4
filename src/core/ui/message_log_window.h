// The MDI child "Message log": the window of the message log (core/errors.h) with its tool
// bar, its browse of the log table (a lazy model that reads a line when it is shown) and the
// message-bar item "Messages: n". It is a plain QWidget, so any QMdiArea can host it; the
// main frame installs the factory that puts it into its MDI area.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"

class QLabel;
class QMdiArea;
class QPrinter;
class QTableView;
class QToolBar;

namespace core::ui
{

class MessageLogModel;

class MessageLogWindow : public QWidget, public ErrorsView
{
    Q_OBJECT
  public:
    explicit MessageLogWindow(ERRORS &log, QWidget *parent = nullptr);
    ~MessageLogWindow() override;

    // The printer set-up before a print job: true to print. The default shows the print
    // dialog; tests point the printer at a PDF file instead.
    using PrintSetup = std::function<bool(QPrinter &printer, QWidget *parent)>;
    static PrintSetup setPrintSetup(PrintSetup setup); // returns the previous one; null restores the dialog

    // ErrorsView.
    void setBarText(const std::string &text) override;
    void showLast() override;
    void showFirst() override;
    void detach() override;
    void attach() override;
    void end() override;
    void toFront() override;
    void print(const std::vector<std::string> &lines) override;
    void orphan() override;
    uint32_t currentLine() const override;

    QTableView *browse() const { return oList_; }
    QToolBar *toolBar() const { return bar_; }
    QLabel *barItem() const { return oRow_; }

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void Bar();
    void search();

    ERRORS *log_;
    QToolBar *bar_ = nullptr;
    QTableView *oList_ = nullptr;
    QLabel *oRow_ = nullptr;
    MessageLogModel *model_ = nullptr;
};

// Installs the factory that shows each new log as a child of `area`: at the bottom left of
// its client area, 470 by 200 pixels.
void installMessageLogWindow(QMdiArea &area);

// Prints text lines on pages of 60 lines: the line height is a 60th of the page height.
// False (after "Printer not ready!") when the printer cannot start the job.
bool printLines(QPrinter &printer, const std::vector<std::string> &lines);

} // namespace core::ui
