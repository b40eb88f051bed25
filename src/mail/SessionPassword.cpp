/*
 * Returns the kept password, else asks, or gives an empty one without a callback.
 */
#include "mail/SessionPassword.h"

std::string SessionPassword(const TAccount& Account, const TAskPassword& Ask)
{
    if (Account.KeepPassword == "Y" && !Account.PopPassword.empty())
        return Account.PopPassword;
    return Ask ? Ask() : std::string();
}
