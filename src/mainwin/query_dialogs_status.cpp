// The run's status dialog "Status_Select": the database being searched, the running total
// of relevés and the number selected, and "&Cancel", which asks the run to stop. The run
// starts as soon as the dialog is up and the dialog closes only when it has ended.
#include "mainwin/query_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"

namespace mainwin
{

namespace
{

class StatusDialog : public QDialog, public QuerySays
{
  public:
    StatusDialog(bool embargo, QWidget *parent) : QDialog(parent)
    {
        setObjectName("Status_Select");
        setWindowTitle("Selection in progress...");
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        database_ = text("10", "");
        database_->setAlignment(Qt::AlignCenter);
        total_ = text("11", "");
        selected_ = text("12", "0");
        auto *line = text("15", embargo ? "...Embargo filter active..." : "");
        line->setAlignment(Qt::AlignCenter);

        auto *databaseBox = new QGroupBox("Database", this);
        (new QVBoxLayout(databaseBox))->addWidget(database_);
        auto *releves = new QGroupBox("Releves", this);
        auto *counts = new QGridLayout(releves);
        counts->addWidget(new QLabel("Total #:", releves), 0, 0);
        counts->addWidget(total_, 0, 1);
        counts->addWidget(new QLabel("Selected #:", releves), 1, 0);
        counts->addWidget(selected_, 1, 1);
        counts->setColumnStretch(1, 1);
        auto *cancel = core::ui::namedButton(this, "2", "&Cancel");
        connect(cancel, &QPushButton::clicked, this, [this] { abort_ = true; });

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(databaseBox);
        layout->addWidget(releves);
        layout->addWidget(line);
        layout->addWidget(cancel, 0, Qt::AlignCenter);
        setMinimumWidth(300);
    }

    // Runs the work once the dialog is shown; true when the user cancelled.
    bool run(const std::function<void(QuerySays &, bool &)> &bRun)
    {
        std::exception_ptr failure;
        QTimer::singleShot(0, this, [&] {
            running_ = true;
            try {
                bRun(*this, abort_);
            } catch (...) {
                failure = std::current_exception();
            }
            running_ = false;
            accept();
        });
        exec();
        if (failure) std::rethrow_exception(failure);
        return abort_;
    }

    void database(const std::string &text) override { database_->setText(core::ui::fromAnsi(text)); }
    void total(const std::string &text) override { total_->setText(core::ui::fromAnsi(text)); }
    void selected(const std::string &text) override { selected_->setText(core::ui::fromAnsi(text)); }
    // Asked at every relevé: the window's messages run a few dozen times a second, which
    // keeps Cancel and the counts live without slowing a run over a large database.
    bool cancelled() override
    {
        if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= 20) {
            QApplication::processEvents();
            sinceEvents_.start();
        }
        return abort_;
    }

  protected:
    // Escape and the window's close ask the run to stop, as Cancel does; the dialog stays
    // until the run has ended.
    void reject() override
    {
        if (running_)
            abort_ = true;
        else
            QDialog::reject();
    }

  private:
    QLabel *text(const char *id, const QString &caption)
    {
        auto *label = new QLabel(caption, this);
        label->setObjectName(id);
        return label;
    }

    QLabel *database_ = nullptr;
    QLabel *total_ = nullptr;
    QLabel *selected_ = nullptr;
    bool running_ = false;
    bool abort_ = false;
    QElapsedTimer sinceEvents_;
};

} // namespace

bool Status(const QUERY &query, const std::function<void(QuerySays &aSays, bool &lAbort)> &bRun)
{
    QWidget *parent = query.oDlg ? static_cast<QWidget *>(query.oDlg) : QApplication::activeWindow();
    StatusDialog dialog(query.lEmbargo, parent);
    return dialog.run(bRun);
}

} // namespace mainwin
