// The browse's port onto IDENTIFY: the browse opens the result table with the window, shows
// a relevé's results at every change of row and closes the table with the window.
#include "mainwin/identify_port.h"

#include "analysis/identify.h"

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
    std::string syndiatName(int nn, const std::string &cell) override
    {
        return identify_.SyndiatName(nn, cell);
    }

  private:
    analysis::IDENTIFY identify_;
};

} // namespace

std::unique_ptr<IdentifyPort> newIdentifyPort()
{
    return std::make_unique<IdentifyResults>();
}

} // namespace mainwin
