#pragma once
// A driver's view as the tests read it: the session log, the status texts of each
// panel, the progress and whether the log is shown.
#include "mail/TransferView.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TRecordingView final : public TTransferView {
public:
    std::vector<std::string> Log;
    std::vector<std::string> Status; // panel 0, in order
    std::vector<std::string> Status1; // panel 1, in order
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
    bool Visible = false;
    bool EverVisible = false;
    int Clears = 0;

    void ClearLog() override
    {
        Log.clear();
        ++Clears;
    }
    void AppendLog(const std::string& Line) override { Log.push_back(Line); }
    int LogLineCount() const override { return int(Log.size()); }
    void ShowLog(bool Shown) override
    {
        Visible = Shown;
        EverVisible = EverVisible || Shown;
    }
    void SetStatusText(int Panel, const std::string& Text) override { (Panel == 0 ? Status : Status1).push_back(Text); }
    void SetProgress(std::int64_t Done, std::int64_t Total) override { Progress.emplace_back(Done, Total); }

    // Whether a line of the log holds Part.
    bool Logged(const std::string& Part) const
    {
        for (const auto& line : Log)
            if (line.find(Part) != std::string::npos)
                return true;
        return false;
    }
};
