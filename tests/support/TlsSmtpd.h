#pragma once
// One aiosmtpd with TLS on loopback (tests/smtp/tls_smtpd.py), one user "marie"
// with the password "s3cret", for as long as the object lives.
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

struct TTlsSmtpd {
    QProcess Process;
    QString Port, Maildir, AuthLog;

    // Mode is the server's: "starttls", "implicit" or "plain". Name (the mode when
    // empty) keeps the maildir and the log of each server in Dir apart.
    bool Start(const QString& Dir, const QString& Cert, const QString& Key, const QString& Mode,
               const QString& Name = {});
    // The sign-ons the server was offered, one a line.
    QByteArray Attempts() const;
    // The stored message whose subject holds Token, as read by Python's email package.
    QJsonObject Message(const QString& Token) const;
    ~TTlsSmtpd();
};
