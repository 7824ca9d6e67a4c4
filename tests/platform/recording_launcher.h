// Stands in for the desktop launcher while it lives: records every xdg command and answers
// each with `answer` (by default: ended with exit code 0). `during` runs inside the launcher
// after the pump, where the real one lets the GUI run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.h"

struct RecordingLauncher {
    std::vector<std::vector<std::string>> commands;
    platform::RunResult answer;
    std::function<void()> during;

    RecordingLauncher()
    {
        answer.status = platform::RunResult::Status::Exited;
        answer.exitCode = 0;
        platform::setDesktopLauncher(
            [this](const std::vector<std::string> &command, const std::function<void()> &pump) {
                commands.push_back(command);
                if (pump) pump();
                if (during) during();
                return answer;
            });
    }
    ~RecordingLauncher() { platform::setDesktopLauncher({}); }
    RecordingLauncher(const RecordingLauncher &) = delete;
    RecordingLauncher &operator=(const RecordingLauncher &) = delete;
};
