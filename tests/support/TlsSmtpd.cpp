#include "TlsSmtpd.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

namespace {

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString SourcePath(const QString& Relative) { return qEnvironmentVariable("TOBRELO_SOURCE_DIR") + "/" + Relative; }

} // namespace

bool TTlsSmtpd::Start(const QString& Dir, const QString& Cert, const QString& Key, const QString& Mode,
                      const QString& Name)
{
    const QString name = Name.isEmpty() ? Mode : Name;
    Port = QString::number(FreePort());
    Maildir = Dir + "/maildir-" + name;
    AuthLog = Dir + "/auth-" + name + ".log";
    QFile(AuthLog).open(QIODevice::WriteOnly);
    Process.start("/usr/bin/python3",
                  {SourcePath("tests/smtp/tls_smtpd.py"), Port, Maildir, Cert, Key, Mode, "marie", "s3cret", AuthLog});
    return Process.waitForStarted(10000) && Process.waitForReadyRead(20000) && Process.readLine().startsWith("ready");
}

QByteArray TTlsSmtpd::Attempts() const
{
    QFile f(AuthLog);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
}

QJsonObject TTlsSmtpd::Message(const QString& Token) const
{
    QProcess reader;
    reader.start("/usr/bin/python3", {SourcePath("tests/mail/read_sent.py"), Maildir, Token});
    reader.waitForFinished(30000);
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

TTlsSmtpd::~TTlsSmtpd()
{
    Process.closeWriteChannel();
    if (!Process.waitForFinished(5000))
        Process.kill();
    Process.waitForFinished(2000);
}
