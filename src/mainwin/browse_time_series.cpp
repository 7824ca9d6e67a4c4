// The header browse as the time-series analysis reads it: the relevés it shows, in its order
// and filter, and the field it is sorted by.
#include "analysis/ui/time_series_window.h"
#include "core/dbfaccess.h"
#include "core/ui/ansi_text.h"
#include "mainwin/browse.h"
#include "mainwin/browse_model.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace mainwin
{

namespace
{

class BrowseSeries : public analysis::SeriesBrowse
{
  public:
    explicit BrowseSeries(const BROWSE &browse) : browse_(browse) {}

    std::vector<Shown> releves() const override
    {
        std::vector<Shown> out;
        xbase::WorkArea *hab = core::workspace().find("hab");
        if (!hab) return out;
        const uint32_t at = hab->recNo();
        for (hab->goTop(); !hab->eof(); hab->skip(1)) out.push_back({long(hab->get("RELEVE_NR").num()), hab->recNo()});
        hab->goTo(at);
        return out;
    }
    std::string sortName() const override
    {
        const BrowseColumn *c = sortColumn();
        return c ? c->name : "RELEVE_NR";
    }
    std::string sortPicture() const override
    {
        const BrowseColumn *c = sortColumn();
        return c ? (c->display.empty() ? c->picture : c->display) : std::string();
    }

  private:
    const BROWSE &browse_;
    // The column whose label is the sort item in force.
    const BrowseColumn *sortColumn() const
    {
        const BrowseModel *model = browse_.model();
        if (!model) return nullptr;
        for (const BrowseColumn &column : model->columns()) {
            QString label = column.label;
            if (column.mandatory && label.startsWith("* ")) label = label.mid(2);
            if (column.kind == BrowseColumn::Kind::Field && core::ui::toAnsi(label).value_or("") == browse_.cOrder)
                return &column;
        }
        return nullptr;
    }
};

} // namespace

void BROWSE::TimeSeriesAnalysis()
{
    const BrowseSeries series(*this);
    analysis::ui::ShowTable(series);
}

} // namespace mainwin
