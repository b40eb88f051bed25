#pragma once
// What the mail window asks of the frame that holds it: the command sets it applies
// at its mode changes and the status bar. The frame window implements it.
#include <cstdint>
#include <string>

class TMailFrame {
public:
    virtual ~TMailFrame() = default;
    virtual void Valide() = 0;
    virtual void Valide2() = 0;
    virtual void Invalide2() = 0;
    virtual void Valide3() = 0;
    virtual void Invalide3() = 0;
    // Status bar panel 0.
    virtual void SetStatusText(const std::string& Text) = 0;
    // Status bar panel 1, which a transfer borrows from the clock for its step.
    virtual void SetStatusPanel1Text(const std::string& /*Text*/) {}
    // A progress bar in the status bar: Done of Total; Total 0 removes it.
    virtual void SetStatusProgress(std::int64_t /*Done*/, std::int64_t /*Total*/) {}
    // A transfer starts or has ended: "Annuler" is enabled while one runs, and a
    // close asked meanwhile waits for its end.
    virtual void TransferRunning(bool /*Running*/) {}
    // Writes the open mailbox to its file, asking for one (Save As) when it has none.
    // True when the file now holds the mailbox.
    virtual bool SaveOpenMailbox() { return false; }
};

// A frame that ignores every call: for running the mail window on its own.
class TNullMailFrame final : public TMailFrame {
public:
    void Valide() override {}
    void Valide2() override {}
    void Invalide2() override {}
    void Valide3() override {}
    void Invalide3() override {}
    void SetStatusText(const std::string&) override {}
};
