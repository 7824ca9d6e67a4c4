// A meter nobody watches, for the column and replace runs called without their dialogs; it
// keeps the texts it is told.
#pragma once

#include "core/prompt.h"

#include <string>
#include <vector>

struct QuietMeter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &t) override { texts.push_back(t); }
    bool cancelled() override { return false; }
    std::vector<std::string> texts;
};
