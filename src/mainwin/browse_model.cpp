// The header browse's rows fetched by key position, and the texts of its cells.
#include "mainwin/browse_model.h"

#include <QBrush>

#include <algorithm>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/ui/ansi_text.h"
#include "core/ui/picture_edit.h"
#include "database/remarks.h"
#include "mainwin/toolbar.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Rows read around a row that is not cached, and the most rows kept.
constexpr int kFetchBefore = 16;
// The end is exclusive: a miss on row 100 reads rows 84 to 147, so one miss adds at most 64 rows.
constexpr int kFetchAfter = 48;
// Trimming starts once another block of 64 might not fit, that is from 449 rows on, and goes down
// to 256. The cache therefore stays within 512.
constexpr size_t kCacheRows = 512;

} // namespace

// The mark columns take indexes 0 to 2 and the fields follow from 3. fetch, flags and the cells of
// a row count on that layout, so a new mark column means changing them too. Without a GLOBAL the
// three mark columns come back alone.
std::vector<BrowseColumn> browseColumns(const std::vector<int> &aColumns)
{
    std::vector<BrowseColumn> out(3);
    out[0].kind = BrowseColumn::Kind::Quality;
    out[0].label = " ";
    out[1].kind = BrowseColumn::Kind::Deleted;
    out[1].label = ".";
    out[2].kind = BrowseColumn::Kind::Selected;
    out[2].label = ".";
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return out;
    for (int n : aColumns) {
        if (n < 1 || size_t(n) > global->aDictHab.size()) continue;
        const core::DictRow &row = global->aDictHab[size_t(n - 1)];
        BrowseColumn c;
        c.field = n;
        c.name = std::string(platform::trimBlanks(core::dictText(row, core::kDicName)));
        const std::string type = core::dictText(row, core::kDicType);
        // A blank type counts as character. The cast matters because toupper is undefined for a
        // negative char.
        c.type = type.empty() ? 'C' : char(std::toupper(static_cast<unsigned char>(type[0])));
        c.width = int(core::dictNumber(row, core::kDicLen));
        c.decimals = int(core::dictNumber(row, core::kDicDec));
        c.picture = std::string(platform::trimBlanks(core::dictText(row, core::kDicPict)));
        c.display = std::string(platform::trimBlanks(core::dictText(row, core::kDicDisp)));
        c.list = int(core::dictNumber(row, core::kDicList));
        c.mandatory = core::dictLogical(row, core::kDicObli);
        const QString label = core::ui::fromAnsi(platform::OemToAnsi(std::string(platform::trimBlanks(core::dictText(row, core::kDicDesc)))));
        c.label = c.mandatory ? "* " + label : label;
        // A date shows day, month and year with separators; a template under "@R" its literals.
        const core::ui::Picture shape = core::ui::parsePicture(c.display.empty() ? c.picture : c.display);
        if (c.type == 'D') c.shownChars = 10;
        // This also replaces the 10 of a date whose picture has literals. A field 8 wide under a
        // template of 10 characters gives 10.
        if (shape.literals && !shape.tmpl.empty()) c.shownChars = std::max(c.width, int(shape.tmpl.size()));
        // The largest of header and data width (6 pixels a character) plus 6, at most 350.
        const int chars = std::max<int>(int(c.label.size()),
                                        n == core::kRemarksField ? 58 : std::max(c.width, c.shownChars));
        // The remarks column takes the full 350. For another one, 20 characters give 20 * 7 + 6 =
        // 146 pixels, and from 50 characters on the cap holds.
        c.pixels = n == core::kRemarksField ? 350 : std::min(350, chars * 7 + 6);
        out.push_back(std::move(c));
    }
    return out;
}

// The text comes from the record on which the table stands, so the caller positions it first, as
// fetch does. The remarks branch comes before the field lookup because its text is not taken from
// the field.
QString cellText(const BrowseColumn &column, const xbase::WorkArea &hab)
{
    if (column.field == core::kRemarksField)
        return core::ui::fromAnsi(platform::OemToAnsi(core::TRANSFORMREMARKS(database::GETREMARKS())));
    const int index = hab.fieldIndex(column.name);
    // A column whose field this table does not have shows empty instead of failing.
    if (index < 0) return {};
    const xbase::Value v = hab.fieldValue(index);
    // An empty value shows empty, without the literals of its picture (an empty date's "-").
    if ((v.isString() && platform::trimBlanks(v.str()).empty()) || (v.isDate() && v.dateValue().empty()))
        return {};
    const std::string &picture = column.display.empty() ? column.picture : column.display;
    if (v.isString()) {
        std::string text = platform::OemToAnsi(v.str());
        // Text under a picture that contains "56" is shown without the picture. The conversion to
        // ANSI comes first, so the picture works on the converted characters.
        if (picture.find("56") == std::string::npos && !picture.empty()) text = xbase::Transform(xbase::Value::character(text), picture);
        return core::ui::fromAnsi(text);
    }
    // Without a picture the width and decimals of the dictionary decide: 12.5 at width 6 with one
    // decimal becomes "12.5" with two blanks before it.
    if (v.isNumber() && picture.empty()) return QString::fromStdString(xbase::Str(v.num(), column.width, column.decimals));
    return QString::fromStdString(picture.empty() ? xbase::cValToChar(v) : xbase::Transform(v, picture));
}

BrowseModel::BrowseModel(Hooks hooks, QObject *parent) : QAbstractTableModel(parent), hooks_(std::move(hooks)) {}

// The cells of a cached row are indexed by column, so the rows read for the old columns have to go
// with them. The row count is left as it was; reload reads that.
void BrowseModel::setColumns(std::vector<BrowseColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    cache_.clear();
    fetched_.clear();
    endResetModel();
}

// The area is looked up by alias on each call and not kept in a member, so each caller tests for
// null.
xbase::WorkArea *BrowseModel::hab() const
{
    return core::workspace().find("hab");
}

void BrowseModel::reload()
{
    beginResetModel();
    cache_.clear();
    fetched_.clear();
    xbase::WorkArea *area = hab();
    // Qt counts rows in an int, so a larger key count is cut to INT32_MAX. Without the table the
    // model has no rows.
    count_ = area ? int(std::min<uint64_t>(area->keyCount(), uint64_t(INT32_MAX))) : 0;
    endResetModel();
}

void BrowseModel::refresh()
{
    cache_.clear();
    fetched_.clear();
    // A dataChanged lets the view keep its current cell and scroll position, which a reset would
    // lose. An empty model has no valid corner indexes to pass, hence the test.
    if (count_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(count_ - 1, int(columns_.size()) - 1));
}

int BrowseModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count_;
}

int BrowseModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

bool BrowseModel::goToRow(int row) const
{
    xbase::WorkArea *area = hab();
    if (!area || row < 0 || row >= count_) return false;
    const Row &shown = fetch(row);
    // Record number 0 marks the empty row that fetch returns when no key stands at this position.
    if (shown.recno == 0) return false;
    const uint32_t saved = area->eof() ? 0 : area->recNo();
    // The row stands for the relevé it shows, not for its key position: keys another process
    // added before it move that position, and the record does not move.
    area->goTo(shown.recno);
    const int releveIndex = area->fieldIndex("RELEVE_NR");
    // A deleted record counts as gone only while the workspace hides deleted ones. The relevé
    // number is compared as well, because the same record may by now hold other data; a table
    // without RELEVE_NR skips that test.
    const bool gone = area->eof() || (area->deleted() && core::workspace().deletedHidden()) ||
                      (releveIndex >= 0 && long(area->fieldValue(releveIndex).num()) != shown.releve);
    if (gone) area->goTo(saved);
    return !gone;
}

// On true "hab" is left on the record, which the write in setData depends on. The hook also runs
// for a row outside the table, since goToRow gives false for both.
bool BrowseModel::holdRow(int row) const
{
    if (goToRow(row)) return true;
    if (hooks_.gone) hooks_.gone();
    return false;
}

bool BrowseModel::stale() const
{
    xbase::WorkArea *area = hab();
    if (!area) return count_ != 0;
    if (uint64_t(count_) != std::min<uint64_t>(area->keyCount(), uint64_t(INT32_MAX))) return true;
    if (area->eof()) return false;
    const uint32_t recno = area->recNo();
    const int row = currentRow();
    if (row < 0) return false;
    auto it = cache_.find(row);
    // Only the row of the current record is compared. If that record is number 7 at key position
    // 12 and cached row 11 holds record 9, the rows are stale. A row not in the cache has shown
    // nothing that could be outdated.
    return it != cache_.end() && it->second.recno != recno;
}

int BrowseModel::currentRow() const
{
    xbase::WorkArea *area = hab();
    if (!area || area->eof()) return -1;
    const uint64_t n = area->keyNo();
    // Key positions count from 1 and rows from 0; position 0 means the record has no key in the
    // order.
    return n == 0 ? -1 : int(n - 1);
}

// A miss reads a block around the row, so scrolling does not go to the table for each line. The
// reference holds until the row leaves the cache: use it before another fetch, and do not keep it
// across refresh, reload or setColumns.
const BrowseModel::Row &BrowseModel::fetch(int row) const
{
    if (auto it = cache_.find(row); it != cache_.end()) return it->second;
    xbase::WorkArea *area = hab();
    static const Row none;
    if (!area) return none;
    // Room is made before the block is read. Trimming afterwards could drop the very row that was
    // asked for.
    if (cache_.size() + kFetchBefore + kFetchAfter > kCacheRows) {
        // The rows fetched first go first.
        while (cache_.size() > kCacheRows / 2 && !fetched_.empty()) {
            cache_.erase(fetched_.front());
            fetched_.pop_front();
        }
    }
    const uint32_t saved = area->eof() ? 0 : area->recNo();
    const int from = std::max(0, row - kFetchBefore);
    const int to = std::min(count_, row + kFetchAfter);
    const int releveIndex = area->fieldIndex("RELEVE_NR");
    for (int r = from; r < to; ++r) {
        // A row already cached is not queued again, so `fetched_` names each cached row once and
        // both containers stay in step.
        if (cache_.count(r)) continue;
        // Fewer keys than `count_` end the block early. If the requested row is among the missing
        // ones, the empty row is returned below.
        if (!area->goToKeyNo(uint64_t(r) + 1)) break;
        Row fetched;
        fetched.recno = area->recNo();
        fetched.releve = releveIndex >= 0 ? long(area->fieldValue(releveIndex).num()) : 0;
        fetched.cells.resize(columns_.size());
        // The cells of the mark columns stay empty: data asks the hooks for marks each time, so
        // the cache never holds an old one.
        for (size_t c = 3; c < columns_.size(); ++c) fetched.cells[c] = cellText(columns_[c], *area);
        cache_.emplace(r, std::move(fetched));
        fetched_.push_back(r);
    }
    area->goTo(saved);
    if (auto it = cache_.find(row); it != cache_.end()) return it->second;
    return none;
}

QVariant BrowseModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count_ || size_t(index.column()) >= columns_.size()) return {};
    const BrowseColumn &column = columns_[size_t(index.column())];
    const Row &row = fetch(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column.kind == BrowseColumn::Kind::Field) return row.cells[size_t(index.column())];
        return {};
    case ReleveRole:
        return qlonglong(row.releve);
    case MarkRole:
        if (column.kind == BrowseColumn::Kind::Deleted) return hooks_.deleted && hooks_.deleted(row.releve);
        if (column.kind == BrowseColumn::Kind::Selected) return hooks_.selected && hooks_.selected(row.releve);
        return {};
    case Qt::DecorationRole: {
        if (column.kind == BrowseColumn::Kind::Deleted && hooks_.deleted && hooks_.deleted(row.releve))
            return bitmapIcon("deleted_");
        if (column.kind == BrowseColumn::Kind::Selected && hooks_.selected && hooks_.selected(row.releve))
            return bitmapIcon("on_3");
        return {};
    }
    case Qt::BackgroundRole: {
        // The yellow of a selected relevé covers the whole row and goes before the background
        // hook.
        if (hooks_.selected && hooks_.selected(row.releve)) return QBrush(QColor(255, 255, 0));
        return hooks_.background ? QBrush(hooks_.background()) : QVariant();
    }
    case Qt::ForegroundRole:
        return hooks_.foreground ? QBrush(hooks_.foreground()) : QVariant();
    default:
        return {};
    }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= columns_.size()) return {};
    const BrowseColumn &column = columns_[size_t(section)];
    if (role == Qt::DisplayRole) return column.label;
    if (role == Qt::ForegroundRole && column.mandatory) return QBrush(QColor(128, 0, 0));
    return {};
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || size_t(index.column()) >= columns_.size()) return f;
    const BrowseColumn &column = columns_[size_t(index.column())];
    // The first field column is the relevé number: never edited in the table.
    if (column.kind == BrowseColumn::Kind::Field && index.column() > 3 && hooks_.editable && hooks_.editable())
        f |= Qt::ItemIsEditable;
    return f;
}

// This gives the stored value, where the cached cells hold only formatted text. A failed lookup
// gives an empty value, and "hab" goes back to its record in either case.
xbase::Value BrowseModel::cellValue(const QModelIndex &index) const
{
    if (!index.isValid() || size_t(index.column()) >= columns_.size()) return {};
    const BrowseColumn &column = columns_[size_t(index.column())];
    xbase::WorkArea *area = hab();
    if (!area || column.kind != BrowseColumn::Kind::Field) return {};
    const uint32_t saved = area->eof() ? 0 : area->recNo();
    xbase::Value v;
    if (goToRow(index.row())) {
        const int at = area->fieldIndex(column.name);
        if (at >= 0) v = area->fieldValue(at);
    }
    area->goTo(saved);
    return v;
}

bool BrowseModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The flags are asked again here, so an editor still open when table editing is switched off
    // cannot write.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)) return false;
    if (!value.canConvert<xbase::Value>() || !hooks_.write) return false;
    const BrowseColumn &column = columns_[size_t(index.column())];
    // The hook writes into the current record, so the row has to be held first. "hab" is not moved
    // back afterwards.
    if (!holdRow(index.row())) return false;
    const bool written = hooks_.write(column, value.value<xbase::Value>());
    // A changed key may move the row: the rows are read again (their count is the same).
    refresh();
    return written;
}

} // namespace mainwin
