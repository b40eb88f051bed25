#pragma once
// The TLS settings every socket uses: the system's authorities, those added by
// AddTrustedAuthorities, and the French reasons of a failed certificate check.
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

#include <string>

QList<QSslCertificate>& ExtraAuthorities();
QSslConfiguration ClientTlsConfiguration();
// "le certificat a expir\xE9; ..." for the errors of one check.
std::string CertificateReasons(const QList<QSslError>& Errors);
// "AB:CD:..." of the SHA-256 digest of Certificate.
std::string CertificateFingerprint(const QSslCertificate& Certificate);
