#pragma once
// A private Dovecot POP3 server for tests and benchmarks: its own configuration,
// run and state folders and maildirs inside a folder the caller owns, listening
// on a free port of 127.0.0.1. Needs root (Dovecot switches to its own users).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// TLS for the server: its certificate and key (PEM files), and whether logins
// need a secured session (ssl = required) or may also run in the clear.
struct TDovecotTls {
    QString CertPath;
    QString KeyPath;
    bool Required = true;
};

class TDovecotServer {
public:
    ~TDovecotServer() { Stop(); }

    // Users are (name, password). Returns false with Error filled when the
    // server does not come up.
    bool Start(const QString& Dir, const QList<QPair<QString, QString>>& Users, QString& Error,
               const TDovecotTls* Tls = nullptr);
    void Stop();
    quint16 Port() const { return FPort; }
    // The POP3S port (TLS from the connect) of a server started with TLS.
    quint16 TlsPort() const { return FTlsPort; }

    // Puts a message file (its lines must already end with CR LF) into the
    // user's maildir, owned by the server's mail user.
    bool AddMessage(const QString& User, const QString& Name, const QByteArray& Content);
    // File names of the user's messages, new and seen.
    QStringList Messages(const QString& User) const;
    // Removes every message and the server's index of the user's maildir.
    void ClearMaildir(const QString& User);

private:
    QString FDir;
    quint16 FPort = 0;
    quint16 FTlsPort = 0;
    qint64 FPid = 0;
};
