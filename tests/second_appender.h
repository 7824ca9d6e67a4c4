// Another instance that appends one record to a shared table each time it is asked: the tests
// that a table being copied for a swap stays held, so no record written meanwhile is lost.
#pragma once

#include <string>

#include "xbase/dbf_test_util.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

class SecondAppender
{
  public:
    // Each append stores `value` into the numeric field `field` of the new record.
    SecondAppender(const std::string &table, const std::string &field, double value, int width)
        : child_([=](const dbftest::Child::Channel &channel) {
              while (channel.receive() == 'a') {
                  bool appended = false;
                  try {
                      xbase::Workspace ws;
                      auto &area = ws.open(table, "other", {.shared = true});
                      area.appendBlank();
                      area.replace(field, xbase::Value::number(value, width));
                      area.close();
                      appended = true;
                  } catch (const xbase::Error &) {
                  }
                  channel.send(appended ? 'y' : 'n');
              }
              return 0;
          })
    {
    }
    ~SecondAppender() { stop(); }
    SecondAppender(const SecondAppender &) = delete;
    SecondAppender &operator=(const SecondAppender &) = delete;

    // True when the other instance could open the table and append.
    bool append()
    {
        ++asked_;
        child_.channel().send('a');
        return child_.channel().receive() == 'y';
    }
    // Ends the other instance; its exit status.
    int stop()
    {
        if (stopped_) return status_;
        stopped_ = true;
        child_.channel().send('q');
        return status_ = child_.wait();
    }
    int asked() const { return asked_; }

  private:
    dbftest::Child child_;
    int asked_ = 0;
    bool stopped_ = false;
    int status_ = 0;
};
