// The scripted prompt records texts and answers from its queue.
#include <gtest/gtest.h>

#include "core/prompt.h"

// Alerts take no answer; yesNo and retry share one queue. The third question finds it empty and
// throws, yet is logged: one alert plus three questions makes four.
TEST(ScriptedPrompt, RecordsAndAnswers)
{
    core::ScopedPrompt p;
    p.scripted.answers = {true, false};
    core::prompt().alert("one", "T");
    EXPECT_TRUE(core::prompt().yesNo("q1"));
    EXPECT_FALSE(core::prompt().retry("q2"));
    EXPECT_THROW(core::prompt().yesNo("q3"), std::logic_error);
    EXPECT_EQ(p.scripted.texts("alert"), std::vector<std::string>{"one"});
    ASSERT_EQ(p.scripted.log.size(), 4u);
    EXPECT_EQ(p.scripted.log[2].kind, "retry");
}

