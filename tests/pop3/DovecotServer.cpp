/*
 * Runs a real Dovecot process for tests. Start writes the password file and configuration under
 * FDir, launches the server, then polls until the pid file and a POP3 greeting show that it is up;
 * the pid read there is what Stop signals. The message methods work directly on the maildir files
 * without talking to the server, and rely on FDir and the user folders that Start set up.
 * Ownership goes to nobody and nogroup, the same names as in the userdb section of the
 * configuration, so the two must be changed together.
 */
#include "DovecotServer.h"
#include "TestPorts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// False when the user or group does not exist on this system, or when chown is refused, as it is
// for a process without root rights.
bool GiveToMailUser(const QString& Path)
{
    const passwd* User = getpwnam("nobody");
    const group* Group = getgrnam("nogroup");
    if (!User || !Group)
        return false;
    return ::chown(QFile::encodeName(Path).constData(), User->pw_uid, Group->gr_gid) == 0;
}

bool WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too.
    return File.write(Data) == Data.size();
}

// The server's whole configuration: every file below Dir, listening on Port (and
// TlsPort for POP3S, 0 for none).
QByteArray Configuration(const QString& Dir, quint16 Port, quint16 TlsPort, const TDovecotTls* Tls)
{
    const QByteArray D = Dir.toUtf8();
    // A "<" before a path makes Dovecot read the value from that file. Plaintext logins are
    // refused on an unsecured session only when Tls->Required is set; without TLS they must be
    // allowed, or no password login could work.
    const QByteArray Ssl = !Tls ? QByteArray("ssl = no\ndisable_plaintext_auth = no\n")
                                : "ssl = " + QByteArray(Tls->Required ? "required" : "yes") + "\n" + "ssl_cert = <" +
                                      Tls->CertPath.toUtf8() + "\n" + "ssl_key = <" + Tls->KeyPath.toUtf8() + "\n" +
                                      "disable_plaintext_auth = " + (Tls->Required ? "yes" : "no") + "\n";
    // In the home and mail_location paths %u is the login name, which is why Start makes one
    // folder per user name directly under Dir.
    return "protocols = pop3\n"
           "listen = 127.0.0.1\n"
           "base_dir = " +
           D +
           "/run\n"
           "state_dir = " +
           D +
           "/state\n"
           "log_path = " +
           D + "/dovecot.log\n" + Ssl +
           "auth_mechanisms = plain apop\n"
           "auth_failure_delay = 0\n"
           // No growing delay for logins after a refused password.
           "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
           "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " +
           D +
           "/passwd\n}\n"
           "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
           D +
           "/%u\n}\n"
           "mail_location = maildir:" +
           D +
           "/%u\n"
           "service pop3-login {\n"
           "  inet_listener pop3 {\n    port = " +
           QByteArray::number(Port) +
           "\n  }\n"
           "  inet_listener pop3s {\n    port = " +
           QByteArray::number(TlsPort) +
           "\n  }\n"
           "}\n";
}

// Signal 0 delivers nothing and only tests that the process can be signalled. The check on Pid
// matters because kill takes 0 and negative numbers for process groups.
bool Alive(qint64 Pid) { return Pid > 0 && ::kill(pid_t(Pid), 0) == 0; }

} // namespace

bool TDovecotServer::Start(const QString& Dir, const QList<QPair<QString, QString>>& Users, QString& Error,
                           const TDovecotTls* Tls)
{
    // A second Start ends the server of the first, whose pid would otherwise be lost.
    Stop();
    FDir = QDir(Dir).absolutePath();
    // The server's own users must reach the maildirs below this folder.
    ::chmod(QFile::encodeName(FDir).constData(), 0755);
    QDir().mkpath(FDir + "/run");
    QDir().mkpath(FDir + "/state");

    QByteArray Passwd;
    for (const auto& [Name, Password] : Users) {
        // User "u" with password "p" gives the line "u:{PLAIN}p". The password is stored as is
        // because APOP needs its clear text to compute the digest.
        Passwd += Name.toUtf8() + ":{PLAIN}" + Password.toUtf8() + "\n";
        // The empty entry stands for the user's folder itself, which must change owner like the
        // three maildir folders in it.
        for (const char* Sub : {"", "/new", "/cur", "/tmp"}) {
            const QString Path = FDir + "/" + Name + Sub;
            QDir().mkpath(Path);
            GiveToMailUser(Path);
        }
    }
    if (!WriteFile(FDir + "/passwd", Passwd)) {
        Error = "cannot write the password file";
        return false;
    }
    ::chmod(QFile::encodeName(FDir + "/passwd").constData(), 0644);

    // The PATH comes first; the sbin folders are tried next because an ordinary PATH often lacks
    // them.
    QString Program = QStandardPaths::findExecutable("dovecot");
    if (Program.isEmpty())
        Program = QStandardPaths::findExecutable("dovecot", {"/usr/sbin", "/usr/local/sbin"});
    if (Program.isEmpty()) {
        Error = "dovecot is not installed";
        return false;
    }
    // A free port can be taken by another process before the server binds it:
    // then the server tries again on other ports.
    for (int Attempt = 1;; ++Attempt) {
        FPort = FreeLoopbackPort();
        FTlsPort = Tls ? FreeLoopbackPort() : 0;
        const QByteArray Conf = Configuration(FDir, FPort, FTlsPort, Tls);
        if (!WriteFile(FDir + "/dovecot.conf", Conf)) {
            Error = "cannot write the configuration";
            return false;
        }
        QProcess Launch;
        Launch.start(Program, {"-c", FDir + "/dovecot.conf"});
        // Dovecot goes to the background, so the launched process ending with code 0 means the
        // server has started, not that it is over.
        if (Launch.waitForFinished(15000) && Launch.exitCode() == 0)
            break;
        Error = "dovecot did not start: " + QString::fromLocal8Bit(Launch.readAllStandardError());
        // Only a port already taken is worth another try, up to five in all; other failures return
        // at once with the server's own message.
        if (Attempt == 5 || !Error.contains("Address already in use"))
            return false;
    }

    // Up when the pid file exists and the listener greets.
    const QDeadlineTimer Deadline(15000);
    while (!Deadline.hasExpired()) {
        QFile PidFile(FDir + "/run/master.pid");
        if (PidFile.open(QIODevice::ReadOnly))
            FPid = PidFile.readAll().trimmed().toLongLong();
        // A missing or still empty pid file leaves 0 here, and the loop tries again after 50 ms.
        if (FPid > 0) {
            QTcpSocket Probe;
            Probe.connectToHost(QHostAddress::LocalHost, FPort);
            if (Probe.waitForConnected(1000) && Probe.waitForReadyRead(2000) && Probe.readAll().startsWith("+OK")) {
                Probe.disconnectFromHost();
                return true;
            }
        }
        QThread::msleep(50);
    }
    Error = "dovecot does not answer on port " + QString::number(FPort);
    Stop();
    return false;
}

void TDovecotServer::Stop()
{
    // Makes Stop harmless when nothing runs, as in the destructor after an earlier Stop or in a
    // first Start.
    if (!Alive(FPid)) {
        FPid = 0;
        return;
    }
    ::kill(pid_t(FPid), SIGTERM);
    // The background server is not a child of this process and cannot be waited for, so its pid is
    // polled: up to 10 seconds to end by itself, then SIGKILL.
    const QDeadlineTimer Deadline(10000);
    while (Alive(FPid) && !Deadline.hasExpired())
        QThread::msleep(20);
    if (Alive(FPid))
        ::kill(pid_t(FPid), SIGKILL);
    FPid = 0;
}

bool TDovecotServer::AddMessage(const QString& User, const QString& Name, const QByteArray& Content)
{
    const QString Path = FDir + "/" + User + "/new/" + Name;
    return WriteFile(Path, Content) && GiveToMailUser(Path);
}

QStringList TDovecotServer::Messages(const QString& User) const
{
    QStringList Names;
    // Both folders are needed: Dovecot moves a message from new to cur once it has seen it, and
    // may add flags to the file name there.
    for (const char* Sub : {"/new", "/cur"})
        Names += QDir(FDir + "/" + User + Sub).entryList(QDir::Files);
    Names.sort();
    return Names;
}

void TDovecotServer::ClearMaildir(const QString& User)
{
    const QString Base = FDir + "/" + User;
    for (const char* Sub : {"/new", "/cur", "/tmp"}) {
        QDir Folder(Base + Sub);
        for (const QString& Name : Folder.entryList(QDir::Files))
            Folder.remove(Name);
    }
    // The index files go as well, so that the server does not keep a record of messages that are
    // no longer there.
    QDir Home(Base);
    for (const QString& Name : Home.entryList({"dovecot*"}, QDir::Files))
        Home.remove(Name);
}
