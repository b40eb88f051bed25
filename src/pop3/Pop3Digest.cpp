/*
 * Feeds the time stamp and then the password to one hash with nothing between them, so the order
 * of the two addData calls decides the digest.
 */
#include "pop3/Pop3Parse.h"

#include <QByteArray>
#include <QCryptographicHash>

std::string ApopDigest(std::string_view TimeStamp, std::string_view PassWord)
{
    QCryptographicHash Hash(QCryptographicHash::Md5);
    Hash.addData(QByteArrayView(TimeStamp.data(), static_cast<qsizetype>(TimeStamp.size())));
    Hash.addData(QByteArrayView(PassWord.data(), static_cast<qsizetype>(PassWord.size())));
    return Hash.result().toHex().toStdString();
}
