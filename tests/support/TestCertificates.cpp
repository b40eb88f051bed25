/*
 * Builds a small set of keys and certificates by running openssl several times in one folder. Make
 * creates the authority first, because Signed needs its ca.pem and ca.key, then the two signed
 * certificates and the self-signed one. The first step that fails ends the work, and the paths are
 * filled in only after all have succeeded.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace {

// Args go to openssl directly, without a shell, so blanks in a subject need no quoting. File names
// in them are relative to Dir.
bool Run(const QString& Dir, const QStringList& Args, QString& Error)
{
    QProcess p;
    p.setWorkingDirectory(Dir);
    p.start(QStringLiteral("openssl"), Args);
    // waitForFinished is also false when openssl could not be started or took more than 30
    // seconds.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        Error = "openssl " + Args.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// -nodes leaves the private key without a passphrase, so a server can load it without asking.
const QStringList EcKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// A key and a certificate for Names, signed by the authority.
bool Signed(const QString& Dir, const QString& Name, const QString& AltNames, QString& Error)
{
    QFile ext(Dir + "/" + Name + ".ext");
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // openssl x509 reads these extensions through -extfile below; the host names a client checks
    // come from subjectAltName.
    ext.write("subjectAltName=" + AltNames.toUtf8() +
              "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // Name gives both the common name and the file names: "localhost" makes localhost.key,
    // localhost.csr and localhost.pem. The request must exist before the authority can sign it,
    // hence the order of the two runs.
    return Run(Dir,
               QStringList{"req"} + EcKey +
                   QStringList{"-keyout", Name + ".key", "-out", Name + ".csr", "-subj", "/CN=" + Name},
               Error) &&
           Run(Dir,
               {"x509", "-req", "-in", Name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                Name + ".pem", "-days", "2", "-extfile", Name + ".ext"},
               Error);
}

} // namespace

bool TTestCertificates::Make(const QString& Dir, QString& Error)
{
    if (!Run(Dir,
             QStringList{"req", "-x509"} + EcKey +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tobrelo test authority",
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"},
             Error))
        return false;
    if (!Signed(Dir, "localhost", "DNS:localhost,IP:127.0.0.1", Error) ||
        !Signed(Dir, "other.example", "DNS:other.example", Error))
        return false;
    // Same names as the localhost certificate above, so a client that refuses it does so because
    // of the issuer and not the host.
    if (!Run(Dir,
             QStringList{"req", "-x509"} + EcKey +
                 QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj", "/CN=localhost",
                             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
             Error))
        return false;
    Authority = Dir + "/ca.pem";
    Server = Dir + "/localhost.pem";
    ServerKey = Dir + "/localhost.key";
    OtherHost = Dir + "/other.example.pem";
    OtherHostKey = Dir + "/other.example.key";
    SelfSigned = Dir + "/self.pem";
    SelfSignedKey = Dir + "/self.key";
    // The servers of the tests run as other users and read the keys.
    for (const QString& f : {ServerKey, OtherHostKey, SelfSignedKey})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    return true;
}
