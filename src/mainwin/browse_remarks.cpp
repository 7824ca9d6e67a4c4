// MODIFYREMARKS: the remarks of the current relevé in a plain text editor of any length. The
// header keeps the first 56 characters and SAVEREMARKS the rest, under the file locks of the
// header and remarks tables taken together; nothing is cut.
#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "database/dbfolder.h"
#include "database/remarks.h"
#include "mainwin/browse.h"
#include "mainwin/browse_ops.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Line ends are CR LF in the tables, LF in the editor.
QString shown(const std::string &oem)
{
    return core::ui::fromAnsi(platform::OemToAnsi(oem)).replace("\r\n", "\n");
}

} // namespace

void MODIFYREMARKS(QWidget *parent)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->eof()) return;
    if (BROWSE *browse = OBROWSE(); browse && !browse->currentHeld()) return;
    const long releve = long(hab->get("RELEVE_NR").num());
    const uint32_t recno = hab->recNo();
    const QString original = shown(database::GETREMARKS());

    QDialog dialog(parent);
    dialog.setObjectName("Edit_Record_Remarks");
    dialog.setWindowTitle("Edit remarks");
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(original, &dialog);
    text->setObjectName("101");
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton("&OK", &dialog);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto *cancel = new QPushButton("&Cancel", &dialog);
    cancel->setObjectName("2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // A character without an ANSI byte is refused and the dialog stays open.
        if (core::ui::acceptAnsi(text->toPlainText())) dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    text->setFocus();
    if (dialog.exec() != QDialog::Accepted || text->toPlainText() == original) return;

    QString edited = text->toPlainText();
    edited.replace("\n", "\r\n");
    const std::string oem = platform::AnsiToOem(
        std::string(platform::trimBlanks(core::ui::toAnsi(edited).value_or(std::string()))));
    // The record may have moved while the dialog was open.
    hab->goTo(recno);
    LockSet locks({"hab", "rem"});
    if (!locks.held()) return;
    hab->replace("REMARKS", xbase::Value::character(oem.substr(0, database::kRemarksHeadWidth)));
    database::SAVEREMARKS(releve, oem);
    locks.release();
    database::forgetRemarks();
    recordChange();
    if (BROWSE *browse = OBROWSE()) browse->refreshHab();
}

} // namespace mainwin
