// Speed of the secured sessions, in one run:
//  - POP3: 1,000 messages of 10 KB from a private Dovecot over POP3S (each next RETR
//    sent ahead, as the retrieval does on secured sessions), over the plain
//    session and with fetchmail over TLS ("ssl"), best of three each;
//  - SMTP: a 20 MB attachment over STARTTLS with AUTH to aiosmtpd, beside curl
//    --ssl-reqd uploading the same message already encoded, median of five.
//   bench_tls        (needs root for Dovecot; python3 with aiosmtpd, fetchmail, curl)
#include "DovecotServer.h"
#include "Pop3Fetch.h"
#include "ReferenceTools.h"
#include "TestCertificates.h"
#include "TestPorts.h"

#include "platform/CertificateTrust.h"
#include "pop3/Pop3Cli.h"
#include "smtp/SmtpCli.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Times the program's POP3 and SMTP clients against throwaway local servers, with fetchmail and
// curl doing the same work beside them. The entry point makes the certificates and registers their
// authority, then runs the POP3 half and the SMTP half, which start their own server, fill it or
// prepare its input, and print their figures. The timing helpers report a failure as -1 in place
// of a time, so the callers look for negative values before they take a minimum or a median. Both
// halves share this stream, the temporary folder and the certificates.
QTextStream Out(stdout);

// Every message of USER in one session; seconds, or -1 on failure.
double FetchAll(quint16 Port, TPop3Security Security, int& Fetched, const std::string& User = "many")
{
    const TFetchResult Result = FetchAll("localhost", Port, User, "pw", Security);
    Fetched = Result.Messages;
    return Result.Ok ? Result.Seconds : -1;
}

// fetchmail's words for POP3S, checking the certificate against the run's authority.
QString CheckedPop3s(const QString& Authority)
{
    return QString("ssl sslcertck sslcertfile \"%1\" sslcommonname \"localhost\"").arg(Authority);
}

// One message with File attached over STARTTLS and AUTH; seconds, or -1.
double SendOverStartTls(const QString& Port, const QString& File)
{
    // The file is handed over raw, so reading and encoding it fall inside the measured time, while
    // curl gets a message encoded beforehand.
    TSmtpCli C;
    C.SetHost("localhost");
    C.SetPort(Port.toStdString());
    C.SetSecurity(smtpSecStartTls);
    C.SetSignOn("bench.local");
    C.SetUserName("marie");
    C.SetPassWord("s3cret");
    C.SetFromName("bench@example.test");
    C.SetRcptName({"sink@example.test"});
    C.SetHdrFrom("bench@example.test");
    C.SetHdrTo("sink@example.test");
    C.SetHdrSubject("bench");
    C.SetEmailFiles({File.toStdString()});
    const std::vector<std::string> Body{"Benchmark message."};
    // N counts from 1: with the single body line, N = 1 yields Body[0] and N = 2 clears More,
    // which ends the text.
    C.OnGetData = [&](TCustomSmtpClient*, int N, std::string& Line, int, bool& More) {
        if (N > int(Body.size()))
            More = false;
        else
            Line = Body[std::size_t(N - 1)];
    };
    int Failed = -1;
    QEventLoop Loop;
    // Turns an asynchronous request into a blocking one by running the event loop until its
    // completion arrives. The handler is set again for each step because it refers to that step's
    // own Done.
    auto Step = [&](const std::function<void()>& Request) {
        bool Done = false;
        C.OnRequestDone = [&](TCustomSmtpClient*, TSmtpRequest, std::uint16_t E) {
            Failed = E;
            Done = true;
            Loop.quit();
        };
        Request();
        // A request may complete before it returns; quitting a loop that has not started has no
        // effect, so entering it then would wait for a completion already past.
        if (!Done)
            Loop.exec();
        return Failed == 0;
    };
    QElapsedTimer Clock;
    Clock.start();
    // A failed step stops the chain, and Failed keeps its code for the message below. The time
    // runs from connecting to the end of QUIT.
    const bool Ok = Step([&] { C.Open(); }) && Step([&] { C.Mail(); }) && Step([&] { C.Quit(); });
    if (!Ok)
        std::fprintf(stderr, "send failed: %d %s\n", Failed, C.LastResponse().c_str());
    return Ok ? Clock.nsecsElapsed() / 1e9 : -1;
}

// The time includes starting the curl process. With -s -S curl hides its progress but still prints
// errors, and the merged channels let readAll pick them up.
double RunCurl(const QString& Port, const QString& Message, const QString& Authority)
{
    QProcess Curl;
    Curl.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer Clock;
    Clock.start();
    Curl.start("curl", {"-s", "-S", "--ssl-reqd", "--cacert", Authority, "--user", "marie:s3cret", "--url",
                        "smtp://localhost:" + Port, "--mail-from", "bench@example.test", "--mail-rcpt",
                        "sink@example.test", "--upload-file", Message});
    Curl.waitForFinished(600000);
    const double Seconds = Clock.nsecsElapsed() / 1e9;
    if (Curl.exitCode() != 0) {
        Out << "curl: " << QString::fromLocal8Bit(Curl.readAll()) << Qt::endl;
        return -1;
    }
    return Seconds;
}

// Sorts its own copy, so the caller's order stays. V must not be empty; five values give index 2,
// the middle one, and an even count would give the upper of the two middle ones.
double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

int Pop3Part(const QString& Dir, const TTestCertificates& Certs)
{
    TDovecotServer Server;
    QString Error;
    const TDovecotTls Tls{Certs.Server, Certs.ServerKey, false};
    if (!Server.Start(Dir, {{"many", "pw"}, {"one", "pw"}}, Error, &Tls)) {
        Out << "bench_tls: " << Error << Qt::endl;
        return 1;
    }
    const int Count = 1000;
    // Starting at 100000 keeps the identifiers at six digits, from 100000 to 100999.
    for (int I = 0; I < Count; ++I)
        Server.AddMessage("many", QString("%1.bench.host").arg(100000 + I), BenchMessage(I, 10 * 1024));
    Server.AddMessage("one", "1.bench.host", BenchMessage(0, 10 * 1024));
    Out << "POP3, " << Count
        << " messages of 10 KB, each RETR asked when the last has come (POP3S: the next one sent ahead), Dovecot on "
           "127.0.0.1"
        << Qt::endl;
    int Fetched = 0, TheirCount = 0;
    // A first pass of each warms Dovecot's index and the page cache.
    FetchAll(Server.Port(), pop3SecPlain, Fetched);
    FetchAll(Server.TlsPort(), pop3SecImplicit, Fetched);
    RunFetchmail(Dir, Server.TlsPort(), "many", "pw", CheckedPop3s(Certs.Authority), TheirCount);
    double Plain = 1e9, Secured = 1e9, Theirs = 1e9;
    for (int R = 0; R < 3; ++R) {
        const double P = FetchAll(Server.Port(), pop3SecPlain, Fetched);
        const double S = FetchAll(Server.TlsPort(), pop3SecImplicit, Fetched);
        const double F = RunFetchmail(Dir, Server.TlsPort(), "many", "pw", CheckedPop3s(Certs.Authority), TheirCount);
        // Tested before the minimums are updated, since a -1 would otherwise win as the best time.
        if (P < 0 || S < 0 || TheirCount != Count) {
            Out << "bench_tls: a POP3 run failed" << Qt::endl;
            return 1;
        }
        Plain = std::min(Plain, P);
        Secured = std::min(Secured, S);
        Theirs = std::min(Theirs, F);
    }
    // The fixed cost of a session (connect, handshake, login, one message, QUIT).
    double OnePlain = 1e9, OneSecured = 1e9;
    // The mailbox with one message makes nearly the whole time session overhead; the difference
    // between the two results is what TLS adds per session.
    for (int R = 0; R < 5; ++R) {
        OnePlain = std::min(OnePlain, FetchAll(Server.Port(), pop3SecPlain, Fetched, "one"));
        OneSecured = std::min(OneSecured, FetchAll(Server.TlsPort(), pop3SecImplicit, Fetched, "one"));
    }
    Out << QString("  TPop3Cli plain     : %1 s").arg(Plain, 0, 'f', 3) << Qt::endl;
    Out << QString("  TPop3Cli POP3S     : %1 s  (%2x the plain time)")
               .arg(Secured, 0, 'f', 3)
               .arg(Secured / Plain, 0, 'f', 2)
        << Qt::endl;
    Out << QString("  fetchmail ssl      : %1 s  (POP3S TPop3Cli %2x faster)")
               .arg(Theirs, 0, 'f', 3)
               .arg(Theirs / Secured, 0, 'f', 2)
        << Qt::endl;
    Out << QString("  one-message session: plain %1 s, POP3S %2 s (the handshake and certificate check)")
               .arg(OnePlain, 0, 'f', 3)
               .arg(OneSecured, 0, 'f', 3)
        << Qt::endl;
    // Only the extra cost of the secured session is taken off. With Plain 0.200, Secured 0.300,
    // OnePlain 0.005 and OneSecured 0.025, it gives (0.300 - 0.020) / 0.200 = 1.40, against 1.50
    // uncorrected.
    Out << QString("  POP3S without that fixed cost: %1x the plain time")
               .arg((Secured - (OneSecured - OnePlain)) / Plain, 0, 'f', 2)
        << Qt::endl;
    return 0;
}

int SmtpPart(const QString& Dir, const TTestCertificates& Certs)
{
    const QString Port = QString::number(FreeLoopbackPort());
    QFile(Dir + "/auth.log").open(QIODevice::WriteOnly);
    QProcess Server;
    Server.start("/usr/bin/python3", {TOBRELO_SOURCE_DIR "/tests/smtp/tls_smtpd.py", Port, Dir + "/maildir",
                                      Certs.Server, Certs.ServerKey, "starttls", "marie", "s3cret", Dir + "/auth.log"});
    // Waits for the script's "ready" line, so that the first timed send does not meet a port
    // nobody listens on yet.
    if (!Server.waitForStarted(10000) || !Server.waitForReadyRead(20000) || !Server.readLine().startsWith("ready")) {
        Out << "bench_tls: aiosmtpd did not start" << Qt::endl;
        return 1;
    }
    const QString File = Dir + "/attach20.bin", Message = Dir + "/message20.eml";
    // 20971520 is 20 x 1024 x 1024 bytes. Both input files are made once, outside the timings.
    QProcess::execute("sh", {"-c", "head -c 20971520 /dev/urandom > '" + File + "'"});
    QProcess::execute("/usr/bin/python3", {TOBRELO_SOURCE_DIR "/bench/smtp/make_message.py", File, Message});
    std::vector<double> Ours, Theirs;
    for (int R = 0; R < 5; ++R) {
        // The two clients take turns, so a change in the machine's load during the run tends to
        // touch both.
        Ours.push_back(SendOverStartTls(Port, File));
        Theirs.push_back(RunCurl(Port, Message, Certs.Authority));
        // Removes the delivered messages between rounds, outside both timings. The wildcard stands
        // outside the quotes, or the shell would not expand it.
        QProcess::execute("sh", {"-c", "rm -f '" + Dir + "'/maildir/new/*"});
    }
    // Closing the script's standard input asks it to end; it is killed if still running after 10
    // seconds.
    Server.closeWriteChannel();
    if (!Server.waitForFinished(10000))
        Server.kill();
    // A median would hide a single failure: -1 beside four good times still leaves a good time in
    // the middle.
    if (*std::min_element(Ours.begin(), Ours.end()) < 0 || *std::min_element(Theirs.begin(), Theirs.end()) < 0) {
        Out << "bench_tls: an SMTP run failed" << Qt::endl;
        return 1;
    }
    const double O = Median(Ours), T = Median(Theirs);
    Out << "SMTP, a 20 MB attachment over STARTTLS with AUTH PLAIN to aiosmtpd on 127.0.0.1 (median of 5)" << Qt::endl;
    Out << QString("  TSmtpCli           : %1 s").arg(O, 0, 'f', 3) << Qt::endl;
    Out << QString("  curl --ssl-reqd    : %1 s  (TSmtpCli %2x curl's time)").arg(T, 0, 'f', 3).arg(O / T, 0, 'f', 2)
        << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (::geteuid() != 0) {
        Out << "bench_tls: needs root to run Dovecot" << Qt::endl;
        return 1;
    }
    // Declared here so that the folder outlives both halves and their servers; it is removed with
    // its contents when main returns.
    QTemporaryDir Dir;
    TTestCertificates Certs;
    QString Error;
    if (!Certs.Make(Dir.path(), Error)) {
        Out << "bench_tls: " << Error << Qt::endl;
        return 1;
    }
    // Must come before the first secured session, as both servers present certificates issued for
    // this run alone.
    AddTrustedAuthorities(Certs.Authority.toStdString());
    SetKeptCertificatesPath((Dir.path() + "/Tobrelo.tls").toStdString());
    // The SMTP half runs even when the POP3 half failed; either failure makes the exit code 1.
    const int Pop3 = Pop3Part(Dir.path(), Certs);
    const int Smtp = SmtpPart(Dir.path(), Certs);
    return Pop3 != 0 || Smtp != 0 ? 1 : 0;
}
