// The browse's port onto IDENTIFY: the browse opens the result table with the window, shows
// a relevé's results at every change of row and closes the table with the window.
#include "mainwin/identify_port.h"

#include "analysis/identify.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "export/sheets.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

class IdentifyResults : public IdentifyPort
{
  public:
    void Open() override { identify_.Open(); }
    bool lIsOpen() const override { return identify_.lIsOpen; }
    std::string Refresh() override { return identify_.Refresh(); }
    void Close() override { identify_.Close(); }
    int nProg() const override { return identify_.nProg; }
    std::string syndiatName(int nn, const std::string &cell) override
    {
        return identify_.SyndiatName(nn, cell);
    }

  private:
    analysis::IDENTIFY identify_;
};

// The data sheets' view of the browse's identification object.
class BrowseAssocia : public exporting::AssociaPort
{
  public:
    explicit BrowseAssocia(IdentifyPort &port) : port_(port) {}
    int nProg() const override { return port_.nProg(); }
    bool lIsOpen() const override { return port_.lIsOpen(); }
    std::string Refresh() override { return port_.Refresh(); }
    void Open(const std::string &) override { port_.Open(); }
    void Close() override { port_.Close(); }

  private:
    IdentifyPort &port_;
};

// A new identification object for the data-sheet export, opened on a database's folder.
class ExportAssocia : public exporting::AssociaPort
{
  public:
    int nProg() const override { return identify_.nProg; }
    bool lIsOpen() const override { return identify_.lIsOpen; }
    std::string Refresh() override { return identify_.Refresh(); }
    void Open(const std::string &folder) override { identify_.Open(false, folder); }
    void Close() override { identify_.Close(); }

  private:
    analysis::IDENTIFY identify_;
};

} // namespace

std::unique_ptr<IdentifyPort> newIdentifyPort()
{
    return std::make_unique<IdentifyResults>();
}

void installSheetAssocia()
{
    exporting::SheetHooks &hooks = exporting::sheetHooks();
    hooks.browseAssocia = []() -> exporting::AssociaPort * {
        static std::unique_ptr<BrowseAssocia> adapter;
        BROWSE *browse = OBROWSE();
        if (!browse || !browse->oAssocia) return nullptr;
        adapter = std::make_unique<BrowseAssocia>(*browse->oAssocia);
        return adapter.get();
    };
    hooks.newAssocia = [] { return std::make_unique<ExportAssocia>(); };
    hooks.assoOpen = [] { return core::workspace().find("associa") != nullptr; };
}

} // namespace mainwin
