// The cover-code pick list "Select_Cover" on Qt widgets. Start-up installs QtCoverWindows
// (core::setCoverWindows), so TCOVER::SelectCover opens it.
#pragma once

#include "core/cover.h"

#include <QPointer>
#include <QWidget>

namespace core::ui
{

class QtCoverWindows : public CoverWindows
{
  public:
    // `parent` is the window the pick list is modal over; null until the frame exists.
    explicit QtCoverWindows(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }

    bool selectCover(const std::vector<std::string> &codes, std::string &code) override;

  private:
    QPointer<QWidget> parent_;
};

} // namespace core::ui
