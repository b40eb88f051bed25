#pragma once
// The frame of a mail window under test that records the command sets the window
// applies, in order ("Valide", "Invalide2", ...), and each start and end of a transfer.
#include "mailwindow/MailFrame.h"

#include <QList>
#include <QStringList>

#include <string>

class TCommandSetFrame final : public TMailFrame {
public:
    void Valide() override { Sets << "Valide"; }
    void Valide2() override { Sets << "Valide2"; }
    void Invalide2() override { Sets << "Invalide2"; }
    void Valide3() override { Sets << "Valide3"; }
    void Invalide3() override { Sets << "Invalide3"; }
    void SetStatusText(const std::string&) override {}
    void TransferRunning(bool Running) override { Transfers << Running; }
    QStringList Sets;
    QList<bool> Transfers;
};
