#pragma once
// The frame of a mail window under test: it records the status texts and saves the
// open mailbox to Path (no file: the save fails), counting the saves.
#include "mailwindow/MailFrame.h"
#include "mailwindow/TMail.h"

#include <string>
#include <vector>

class TRecordingFrame final : public TMailFrame {
public:
    void Valide() override {}
    void Valide2() override {}
    void Invalide2() override {}
    void Valide3() override {}
    void Invalide3() override {}
    void SetStatusText(const std::string& Text) override { Status.push_back(Text); }
    bool SaveOpenMailbox() override
    {
        ++Saves;
        return !Path.empty() && Mail && Mail->Sauve(Path);
    }
    std::vector<std::string> Status;
    std::string Path;
    TMail* Mail = nullptr;
    int Saves = 0;
};
