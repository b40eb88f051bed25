/*
 * Builds the client TLS settings and words certificate problems for the user. Authorities put in
 * the shared list count for configurations built afterwards, not for those already handed out.
 */
#include "platform/TlsConfiguration.h"

#include <QCryptographicHash>
#include <QSslSocket>

QList<QSslCertificate>& ExtraAuthorities()
{
    static QList<QSslCertificate> authorities;
    return authorities;
}

QSslConfiguration ClientTlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!ExtraAuthorities().isEmpty())
        configuration.addCaCertificates(ExtraAuthorities());
    // Set explicitly, so that a default configuration with weaker checking does not carry over.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    return configuration;
}

namespace {

// The errors that come down to an unknown issuer share one sentence, which lets CertificateReasons
// merge them.
std::string ReasonOf(QSslError::SslError Error)
{
    switch (Error) {
    case QSslError::CertificateExpired: return "le certificat a expir\xE9";
    case QSslError::CertificateNotYetValid: return "le certificat n'est pas encore valable";
    case QSslError::HostNameMismatch: return "le certificat a \xE9t\xE9 \xE9tabli pour un autre nom de serveur";
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted: return "le certificat n'est pas garanti par une autorit\xE9 reconnue";
    case QSslError::CertificateRevoked: return "le certificat a \xE9t\xE9 r\xE9voqu\xE9";
    default: return "le certificat n'est pas valable";
    }
}

} // namespace

std::string CertificateReasons(const QList<QSslError>& Errors)
{
    std::string text;
    for (const QSslError& e : Errors) {
        const std::string reason = ReasonOf(e.error());
        // One broken chain can raise several errors with the same reason, told once. The test is a
        // substring search, so no reason may be contained in another.
        if (text.find(reason) != std::string::npos)
            continue;
        if (!text.empty())
            text += "; ";
        text += reason;
    }
    // An empty list still gives a sentence, the general one of the default case.
    return text.empty() ? ReasonOf(QSslError::UnspecifiedError) : text;
}

std::string CertificateFingerprint(const QSslCertificate& Certificate)
{
    // 32 bytes become 64 digits and 31 colons, 95 characters.
    const QByteArray digest = Certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
    return digest.toStdString();
}
