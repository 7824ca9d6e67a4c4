// The header browse's orders: the temporary sort tag "order" and the filter tag "filter" on
// the selection, both in the private temporary folder, built behind the meter; Cancel or a
// failed build keeps the order that was in force. After the database was closed and opened
// again (GLOBAL:RestDbStatus) the tag that was in force is put back.
#include <QComboBox>
#include <QStatusBar>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "database/dbfolder.h"
#include "mainwin/browse.h"
#include "mainwin/browse_model.h"
#include "mainwin/browse_window.h"
#include "mainwin/selection.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

xbase::WorkArea *hab()
{
    xbase::Workspace &ws = core::workspace();
    return ws.select("hab") ? ws.current() : nullptr;
}

bool selectionEmpty()
{
    xbase::WorkArea *sel = core::workspace().find(kSelAlias);
    return !sel || sel->keyCount() == 0;
}

void erase(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

std::string BROWSE::tempBag(const std::string &tag) const
{
    std::string folder;
    try {
        folder = core::GLOBAL::TempFolder();
    } catch (const xbase::Error &) {
        return tag;
    }
    // The folder keeps its spelling: Linux paths are case-sensitive. Two instances of one user
    // share the folder: each names its files after its process, so neither opens or replaces
    // the other's, and the clean-up of one leaves the other's alone while it runs.
    return platform::withSlash(folder) + tag + "_" + std::to_string(::getpid());
}

bool BROWSE::sorted() const
{
    return oSort && oSort->currentIndex() > 0;
}

std::string BROWSE::cIndex() const
{
    if (!model_) return "RELEVE_NR";
    for (size_t c = 3; c < model_->columns().size(); ++c) {
        const BrowseColumn &column = model_->columns()[c];
        QString label = column.label;
        if (column.mandatory && label.startsWith("* ")) label = label.mid(2);
        if (core::ui::toAnsi(label).value_or("") != cOrder) continue;
        if (column.type == 'N')
            return "Str(" + column.name + "," + std::to_string(column.width) + "," + std::to_string(column.decimals) + ")";
        return column.name;
    }
    return "RELEVE_NR";
}

void BROWSE::reopenIndex(const std::string &tag)
{
    xbase::WorkArea *area = hab();
    const core::GLOBAL *global = core::OGLOBAL();
    if (!area) return;
    area->closeIndexes();
    if (tag.empty()) {
        if (global && !global->aDbfSels.empty())
            core::OPENINDEX(database::dbFile(global->aDbfSels.front()->path, "pwhabita.cdx"));
        if (area->orderCount() > 0) area->setOrder(size_t{1});
    } else {
        core::OPENINDEX(tempBag(tag) + ".cdx");
        if (area->orderPosition(tag) != 0) area->setOrder(std::string_view(tag));
    }
    inForce_ = tag;
}

bool BROWSE::buildTemp(const std::string &tag, bool withFilter)
{
    xbase::WorkArea *area = hab();
    if (!area) return false;
    const std::string target = tempBag(tag) + ".cdx";
    // Built beside, so the order in force stays whole until the new one is complete.
    const std::string fresh = tempBag(tag + "_new");
    erase(fresh + ".cdx");
    core::IndexDefinition def;
    def.tag = tag;
    def.key = cIndex();
    def.bag = fresh;
    if (withFilter) def.forText = kFilterCondition;
    bool built = false;
    bool cancel = false;
    core::prompt().meter("", "Creating index on " + tempBag(tag) + "...",
                         [&](core::Progress &meter) { built = core::BUILDINDEX(def, &meter, &cancel); });
    const std::string previous = inForce_;
    area->closeIndexes();
    std::error_code ec;
    if (built && !cancel) std::filesystem::rename(fresh + ".cdx", target, ec);
    if (!built || cancel || ec) {
        erase(fresh + ".cdx");
        reopenIndex(previous);
        return false;
    }
    reopenIndex(tag);
    return true;
}

void BROWSE::firstSortItem()
{
    if (!oSort || oSort->count() == 0) return;
    QSignalBlocker block(oSort.data());
    oSort->setCurrentIndex(0);
    cOrder = core::ui::toAnsi(oSort->itemText(0)).value_or("");
}

void BROWSE::goTopAndReset()
{
    if (xbase::WorkArea *area = core::workspace().find("hab")) area->goTop();
    reset();
}

void BROWSE::addFilterItem()
{
    if (!window_) return;
    if (oFilter) return;
    oFilter = window_->addItem("Filter", 0, QColor(255, 255, 255), QColor(255, 0, 0), [this] { Filter(); });
    oFilter->setObjectName("Filter");
}

void BROWSE::removeFilterItem()
{
    if (oFilter) {
        if (window_) window_->messageBar()->removeWidget(oFilter);
        delete oFilter.data();
    }
    oFilter = nullptr;
}

void BROWSE::Order()
{
    if (!oSort || !hab()) return;
    const std::string chosen = core::ui::toAnsi(oSort->currentText()).value_or("");
    if (chosen == cOrder) return;
    const std::string previous = cOrder;
    const int previousItem = oSort->findText(core::ui::fromAnsi(previous));
    cOrder = chosen;
    auto putBack = [&] {
        cOrder = previous;
        QSignalBlocker block(oSort.data());
        oSort->setCurrentIndex(std::max(0, previousItem));
    };
    if (oSort->currentIndex() > 0) {
        if (!buildTemp("order", filterOn_)) {
            putBack();
            return;
        }
    } else if (inForce_ == "order") {
        if (filterOn_) {
            // The filter is built again in the default order.
            filterOn_ = false;
            removeFilterItem();
            Filter();
            if (!filterOn_) {
                filterOn_ = true;
                addFilterItem();
                putBack();
                return;
            }
        } else {
            reopenIndex("");
        }
    }
    goTopAndReset();
    if (oBrwHab) oBrwHab->setFocus();
}

void BROWSE::Filter()
{
    if (!hab()) return;
    if (filterOn_) {
        if (sorted()) {
            // The sort is built again without the condition.
            filterOn_ = false;
            if (!buildTemp("order", false)) {
                filterOn_ = true;
                reset();
                return;
            }
        } else {
            filterOn_ = false;
            reopenIndex("");
        }
        removeFilterItem();
        goTopAndReset();
        return;
    }
    if (selectionEmpty()) {
        core::prompt().alert(kNothingToFilter);
        reset();
        return;
    }
    if (!buildTemp("filter", true)) {
        reset();
        return;
    }
    filterOn_ = true;
    addFilterItem();
    goTopAndReset();
}

void BROWSE::SetDefOrdFilt()
{
    xbase::WorkArea *area = hab();
    if (!area) return;
    if (platform::equalsNoCase(area->orderName(area->order()), "releve_nr")) return;
    firstSortItem();
    removeFilterItem();
    filterOn_ = false;
    reopenIndex("");
    goTopAndReset();
}

void BROWSE::SetDefOrder()
{
    if (!sorted() || !hab()) return;
    firstSortItem();
    if (filterOn_) {
        removeFilterItem();
        filterOn_ = false;
        Filter();
    } else {
        reopenIndex("");
        goTopAndReset();
    }
}

void BROWSE::RestFilter()
{
    if (!hab()) return;
    const std::string filterFile = tempBag("filter") + ".cdx";
    const std::string orderFile = tempBag("order") + ".cdx";
    const bool haveFilter = std::filesystem::exists(filterFile);
    const bool haveOrder = std::filesystem::exists(orderFile);
    auto applies = [&](const std::string &tag) { return tag == "filter" ? filterOn_ : sorted(); };
    std::string chosen;
    // The tag in force when the state was kept comes first: two files made within the same
    // second have the same time, so their dates cannot always tell which was in force.
    if (!inForce_.empty() && std::filesystem::exists(tempBag(inForce_) + ".cdx") && applies(inForce_)) {
        chosen = inForce_;
    } else if (haveFilter && haveOrder) {
        if (core::RECENTER(filterFile, orderFile) && filterOn_) chosen = "filter";
        if (core::RECENTER(orderFile, filterFile) && sorted()) chosen = "order";
    }
    if (chosen.empty()) {
        if (haveFilter && filterOn_)
            chosen = "filter";
        else {
            removeFilterItem();
            filterOn_ = false;
        }
        if (haveOrder && sorted())
            chosen = "order";
        else
            firstSortItem();
    }
    if (!chosen.empty())
        reopenIndex(chosen);
    else
        inForce_.clear();
    reset();
}

void SORTHEADER(int nColumn)
{
    BROWSE *browse = OBROWSE();
    if (!browse || !browse->oSort || nColumn < 1 || nColumn > browse->oSort->count()) return;
    browse->oSort->setCurrentIndex(nColumn - 1);
    browse->Order();
}

} // namespace mainwin
