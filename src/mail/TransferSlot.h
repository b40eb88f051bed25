#pragma once
// One transfer at a time: a send, an acknowledgment, a retrieval or a purge holds
// the slot while it runs; a second one is refused.
#include <string>

enum class TTransferKind { None, Sending, Acknowledgment, Retrieval, Purge };

class TTransferSlot {
public:
    bool Busy() const { return FKind != TTransferKind::None; }
    TTransferKind Kind() const { return FKind; }
    // False when another transfer holds the slot.
    bool TryTake(TTransferKind Kind);
    void Release() { FKind = TTransferKind::None; }

private:
    TTransferKind FKind = TTransferKind::None;
};

// Holds the slot for one scope; Taken() tells whether it got it.
class TTransferScope {
public:
    TTransferScope(TTransferSlot& Slot, TTransferKind Kind) : FSlot(Slot), FTaken(Slot.TryTake(Kind)) {}
    ~TTransferScope()
    {
        if (FTaken)
            FSlot.Release();
    }
    TTransferScope(const TTransferScope&) = delete;
    TTransferScope& operator=(const TTransferScope&) = delete;
    bool Taken() const { return FTaken; }

private:
    TTransferSlot& FSlot;
    bool FTaken;
};

// The status text shown when a transfer is refused because another one runs.
std::string TransferBusyText(TTransferKind Running);
