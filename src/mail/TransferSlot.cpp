/*
 * Grants the single transfer slot to the first kind that asks, and words the refusal by naming the
 * transfer that holds it.
 */
#include "mail/TransferSlot.h"

bool TTransferSlot::TryTake(TTransferKind Kind)
{
    // A taken slot keeps its kind, even when the same kind asks again.
    if (Busy())
        return false;
    FKind = Kind;
    return true;
}

std::string TransferBusyText(TTransferKind Running)
{
    switch (Running) {
    case TTransferKind::Sending: return "Un envoi est en cours : attendez sa fin ou annulez-le.";
    case TTransferKind::Acknowledgment:
        return "Un accus\xE9 de r\xE9"
               "ception est en cours d'envoi : attendez sa fin.";
    case TTransferKind::Retrieval: return "Une rel\xE8ve du courrier est en cours : attendez sa fin ou annulez-la.";
    case TTransferKind::Purge: return "Une purge du serveur est en cours : attendez sa fin ou annulez-la.";
    case TTransferKind::None: break;
    }
    return {};
}
