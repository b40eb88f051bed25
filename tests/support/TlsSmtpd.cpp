/*
 * Runs the Python mail server as a child process and looks at what it leaves on disk. Start
 * launches it and returns once it has reported that it is ready; after that Attempts reads its log
 * and Message its maildir. The destructor ends the process.
 */
#include "TlsSmtpd.h"
#include "TestPorts.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QString SourcePath(const QString& Relative) { return qEnvironmentVariable("TOBRELO_SOURCE_DIR") + "/" + Relative; }

} // namespace

bool TTlsSmtpd::Start(const QString& Dir, const QString& Cert, const QString& Key, const QString& Mode,
                      const QString& Name)
{
    const QString name = Name.isEmpty() ? Mode : Name;
    Maildir = Dir + "/maildir-" + name;
    AuthLog = Dir + "/auth-" + name + ".log";
    // Creates the log, or empties an old one, so that Attempts returns an empty text and not "?"
    // before any sign-on.
    QFile(AuthLog).open(QIODevice::WriteOnly);
    // A free port can be taken by another process before the server binds it:
    // then the server tries again on another one.
    for (int Attempt = 1;; ++Attempt) {
        Port = QString::number(FreeLoopbackPort());
        Process.start("/usr/bin/python3", {SourcePath("tests/smtp/tls_smtpd.py"), Port, Maildir, Cert, Key, Mode,
                                           "marie", "s3cret", AuthLog});
        // Connecting is possible only after the "ready" line, so a started process alone is not
        // enough.
        if (Process.waitForStarted(10000) && Process.waitForReadyRead(20000) && Process.readLine().startsWith("ready"))
            return true;
        // Lets the failed process end, so that its error output is complete and Process can be
        // started again.
        Process.waitForFinished(5000);
        // Only a port already in use is worth another try, five in all; other errors end at once.
        if (Attempt == 5 ||
            !QString::fromLocal8Bit(Process.readAllStandardError()).contains("already in use", Qt::CaseInsensitive))
            return false;
    }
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
    // The closed input comes first and leaves the server five seconds to exit by itself. It is
    // killed only after that, and the last wait collects the process before QProcess is destroyed.
    Process.closeWriteChannel();
    if (!Process.waitForFinished(5000))
        Process.kill();
    Process.waitForFinished(2000);
}
