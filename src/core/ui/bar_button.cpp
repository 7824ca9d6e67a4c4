// The bitmap names' icons and the windows' tool-bar buttons (bar_button.h).
#include "core/ui/bar_button.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

#include "platform/ascii.h"

namespace core::ui
{

namespace
{

// The icon of each bitmap name of the program's buttons and menu items: freedesktop icon names,
// the first one the theme holds wins. Names are compared ignoring case, as the bitmap resources
// were. Each name is also tried with "-symbolic", the only form some themes (Adwaita) still carry.
// "_empty" is a blank on purpose: the unchecked twin of "_checkbox".
const std::vector<BitmapIcon> &iconTable()
{
    static const std::vector<BitmapIcon> table = {
        {"_open", {"document-open"}},
        {"_search", {"edit-find"}},
        {"_find", {"edit-find"}},
        {"_a_z", {"view-sort-ascending"}},
        {"_tools", {"preferences-system", "preferences-other"}},
        {"_prop", {"document-properties"}},
        {"_cascade", {"view-paged", "window-new"}},
        {"_vertical", {"view-dual"}},
        {"_horizon", {"view-continuous"}},
        {"_default", {"view-restore", "window-restore"}},
        {"_doc", {"help-contents"}},
        {"_help", {"help-browser", "help-contents"}},
        {"_closedor", {"application-exit"}},
        {"_close", {"window-close"}},
        {"_edit", {"document-edit"}},
        {"_new", {"document-new"}},
        {"_browse", {"x-office-spreadsheet"}},
        {"browse", {"x-office-spreadsheet"}},
        {"Database", {"server-database", "drive-harddisk"}},
        {"_del", {"edit-delete"}},
        {"_gotop", {"go-top"}},
        {"_prev", {"go-up"}},
        {"_next", {"go-down"}},
        {"_gobottom", {"go-bottom"}},
        {"_query", {"system-search"}},
        {"_filter", {"view-filter", "edit-select-all"}},
        {"_design", {"document-page-setup"}},
        {"_printer", {"document-print"}},
        {"_copy", {"edit-copy"}},
        {"_paste", {"edit-paste"}},
        {"_world", {"find-location"}},
        {"_google", {"web-browser"}},
        {"_explorer", {"web-browser"}},
        {"_columns", {"view-grid"}},
        {"_clear", {"edit-clear-all"}},
        {"_show", {"document-preview", "view-reveal"}},
        {"_info", {"help-about"}},
        {"_mail", {"mail-message-new", "mail-send"}},
        {"_trash", {"user-trash"}},
        {"_floppy", {"media-floppy"}},
        {"_computer", {"computer"}},
        {"_statistics", {"accessories-calculator"}},
        {"_renumber", {"view-list-ordered"}},
        {"_import", {"document-import", "document-open"}},
        {"_xml", {"text-xml", "text-x-generic"}},
        {"_checkbox", {"object-select"}},
        {"_empty", {}},
        {"on_1", {"object-select"}},
        {"on_3", {"object-select"}},
        {"deleted_", {"edit-delete", "user-trash"}},
        {"_plusmal", {"list-add"}},
        {"_minsmal", {"list-remove"}},
        {"_popup", {"view-list"}},
        {"DocSmal", {"view-list"}},
        {"_tree", {"folder-open", "folder"}},
        {"_median", {"view-statistics", "accessories-calculator"}},
        // The chart window's buttons that are not charts themselves.
        {"Menu", {"open-menu", "view-more"}},
        {"Copy", {"edit-copy"}},
        {"undo", {"object-flip-horizontal", "edit-undo"}},
        {"_closedoor", {"window-close", "application-exit"}},
    };
    return table;
}

// Without a desktop (a bare X server, the offscreen platform) Qt knows no icon theme and no
// folder to look for one: the shipped fallback theme and the XDG data folders are put in.
void prepareIconTheme()
{
    static bool done = false;
    if (done) return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (const QString icons = data + "/icons"; !paths.contains(icons)) paths.push_back(icons);
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == "hicolor")
        QIcon::setThemeName(kFallbackIconTheme);
    else
        QIcon::setFallbackThemeName(kFallbackIconTheme);
}

} // namespace

const BitmapIcon *bitmapIconEntry(const std::string &name)
{
    const std::string upper = platform::asciiUpper(name);
    for (const BitmapIcon &entry : iconTable())
        if (platform::asciiUpper(entry.bitmap) == upper) return &entry;
    return nullptr;
}

QIcon bitmapIcon(const std::string &name)
{
    const BitmapIcon *entry = bitmapIconEntry(name);
    if (!entry || !QGuiApplication::instance()) return {};
    prepareIconTheme();
    for (const char *icon : entry->icons)
        for (const QString &candidate : {QString::fromLatin1(icon), QString::fromLatin1(icon) + "-symbolic"})
            if (QIcon::hasThemeIcon(candidate)) return QIcon::fromTheme(candidate);
    return {};
}

QToolButton *addBarButton(QToolBar &bar, const char *bitmap, const char *tip, std::function<void()> action,
                          bool group, int size)
{
    if (group) bar.addSeparator();
    auto *b = new QToolButton(&bar);
    b->setObjectName(bitmap);
    b->setIcon(bitmapIcon(bitmap));
    b->setToolTip(action ? tip : kNotAvailable);
    b->setStatusTip(tip);
    b->setFixedSize(size, size);
    b->setEnabled(bool(action));
    QObject::connect(b, &QToolButton::clicked, &bar, [action] {
        if (action) action();
    });
    bar.addWidget(b);
    return b;
}

} // namespace core::ui
