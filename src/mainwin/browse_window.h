// The header browse window: an MDI child holding the tool bar with the sort box, the table
// view over BrowseModel with its frozen leftmost columns, the identification text area when
// results exist, and the message bar with its clickable items.
#pragma once

#include <QLabel>
#include <QMdiSubWindow>
#include <QTableView>

#include <functional>

#include "core/ui/frozen_table_view.h"

class QComboBox;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;

namespace mainwin
{

using core::ui::FrozenTableView;

class BROWSE;
class BrowseModel;

// A message-bar item that runs its command when clicked. It asks for its natural width (the
// one set, else its text's) but shrinks in a narrow bar, cutting its text with an ellipsis,
// so the items of a bar never lie over each other.
class ClickLabel : public QLabel
{
    Q_OBJECT
  public:
    explicit ClickLabel(const QString &text, std::function<void()> clicked = {}, QWidget *parent = nullptr);
    void setCommand(std::function<void()> clicked) { clicked_ = std::move(clicked); }
    void click();
    void setNaturalWidth(int pixels);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    std::function<void()> clicked_;
    int natural_ = 0;
};

class BrowseWindow : public QMdiSubWindow
{
    Q_OBJECT
  public:
    BrowseWindow(BROWSE &owner, BrowseModel *model, QWidget *parent = nullptr);

    FrozenTableView *view() const { return view_; }
    QToolBar *toolBar() const { return bar_; }
    QStatusBar *messageBar() const { return status_; }
    QPlainTextEdit *results() const { return results_; }
    // The message-bar item of a text ("Filter", "ReadOnly" ...), null when none.
    ClickLabel *item(const QString &text) const;

    void showResults(bool shown);
    // Shows the current record's row ("hab" moved by code).
    void followRecord();
    // Reads every row again, then shows the current record's row.
    void reloadRows();
    // The browse is going: closing no longer asks the owner.
    void detach() { owner_ = nullptr; }
    ClickLabel *addItem(const QString &text, int width, const QColor &fore, const QColor &back,
                        std::function<void()> clicked, const QString &tooltip = {});

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void currentRowChanged(int row);

    BROWSE *owner_;
    BrowseModel *model_;
    FrozenTableView *view_;
    QToolBar *bar_;
    QStatusBar *status_;
    QPlainTextEdit *results_;
    bool following_ = false;
};

} // namespace mainwin
