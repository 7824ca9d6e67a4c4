// The rows of the header browse: the keys of the header table's ("hab") controlling order
// within its scope, fetched by position (the engine's n-th key) and kept in a small cache of
// recently shown rows, so a table of a million relevés costs no more than the rows on screen.
// Reading a row moves "hab" there and back; the current record stays where it was.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace mainwin
{

// One column of the header browse.
struct BrowseColumn {
    enum class Kind { Quality, Deleted, Selected, Field };
    Kind kind = Kind::Field;
    int field = 0;          // header field number (from 1) for a field column
    std::string name;       // field name
    char type = 'C';
    int width = 0;
    int decimals = 0;
    std::string picture;    // edit picture
    std::string display;    // display picture ("" : the edit picture)
    int list = 0;           // popup list (0 none)
    bool mandatory = false;
    QString label;          // header text
    int pixels = 20;        // column width
    int shownChars = 0;     // a date's or an "@R" template's shown length with its literals (0 other)
};

// The columns of the browse form: the three mark columns, then each number of `aColumns`
// that is a field of the header dictionary (others are skipped).
std::vector<BrowseColumn> browseColumns(const std::vector<int> &aColumns);

class BrowseModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    // Roles besides the display ones: the row's relevé number, and whether a mark is set.
    enum Role { ReleveRole = Qt::UserRole + 1, MarkRole };

    struct Hooks {
        std::function<bool(long releve)> selected;  // SeekSel for a relevé
        std::function<bool(long releve)> deleted;   // in aDeleted
        std::function<QColor()> background;         // nClrBack
        std::function<QColor()> foreground;         // nClrFore
        // Writes an edited cell into the current record (hab stands on the row); true when written.
        std::function<bool(const BrowseColumn &column, const xbase::Value &value)> write;
        std::function<bool()> editable;             // table editing on
        // An edit was refused: the record of its row is gone (another process deleted it).
        std::function<void()> gone;
    };

    explicit BrowseModel(Hooks hooks, QObject *parent = nullptr);

    void setColumns(std::vector<BrowseColumn> columns);
    const std::vector<BrowseColumn> &columns() const { return columns_; }
    // Reads the key count again and forgets every cached row.
    void reload();
    // Forgets the cached rows and repaints (marks or values changed, count the same).
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // "hab" goes to the record the row shows (as cached, whatever another process did to the
    // index since); false past the rows, or when that record is gone or holds another relevé
    // now ("hab" stays where it was).
    bool goToRow(int row) const;
    // goToRow for an edit of the row: a record that is gone refuses it (the hook `gone`).
    bool holdRow(int row) const;
    // The index no longer matches the rows shown: another process (or this one) added or
    // removed keys, or the current record stands at another key position than its row.
    bool stale() const;
    // The row of the current record of "hab" (-1 when it has none).
    int currentRow() const;
    // The value of a field cell as stored (for the editor).
    xbase::Value cellValue(const QModelIndex &index) const;

    // Rows held in the cache now (for the benchmark's memory check).
    size_t cachedRows() const { return cache_.size(); }

  private:
    struct Row {
        uint32_t recno = 0;
        long releve = 0;
        std::vector<QString> cells;
    };
    const Row &fetch(int row) const;
    xbase::WorkArea *hab() const;

    Hooks hooks_;
    std::vector<BrowseColumn> columns_;
    int count_ = 0;
    mutable std::unordered_map<int, Row> cache_;
    mutable std::deque<int> fetched_; // rows in the order they entered the cache
};

// The text of a field cell: OEM to ANSI for texts, through the display picture; the remarks
// field shows the whole remarks of the current record.
QString cellText(const BrowseColumn &column, const xbase::WorkArea &hab);

} // namespace mainwin

// Edited cell values travel to the model in a QVariant.
Q_DECLARE_METATYPE(xbase::Value)
