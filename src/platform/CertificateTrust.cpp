/*
 * Decides whether a server whose certificate failed its checks is accepted. A kept pair of host
 * and fingerprint passes without a question; otherwise the user's answer counts, and may be
 * written to the file. That file is read again for each decision, so the only state held here is
 * its path. Extra authorities take another way: they are appended to a shared list.
 */
#include "platform/CertificateTrust.h"

#include "platform/Prompts.h"
#include "platform/TextFile.h"
#include "platform/TlsConfiguration.h"

#include <QFile>
#include <QSslCertificate>

#include <vector>

namespace {

std::string& KeptPath()
{
    static std::string path = KeptCertificatesFileName;
    return path;
}

} // namespace

bool TKeptCertificates::IsKept(const std::string& Host, const std::string& Fingerprint) const
{
    std::vector<std::string> lines;
    if (!FileExists(FPath) || !ReadTextFile(FPath, lines))
        return false;
    // The whole line must match, so a known host showing a new fingerprint counts as not kept.
    const std::string wanted = Host + "\t" + Fingerprint;
    for (const std::string& line : lines)
        if (line == wanted)
            return true;
    return false;
}

bool TKeptCertificates::Keep(const std::string& Host, const std::string& Fingerprint, std::string* Error)
{
    std::vector<std::string> lines;
    if (FileExists(FPath))
        ReadTextFile(FPath, lines);
    std::vector<std::string> kept;
    // Drops the host's earlier line, so one fingerprint stays per host. The tab in the prefix
    // keeps "mail.a" from also matching "mail.ab".
    for (std::string& line : lines)
        if (line.rfind(Host + "\t", 0) != 0 && !line.empty())
            kept.push_back(std::move(line));
    kept.push_back(Host + "\t" + Fingerprint);
    return WriteTextFile(FPath, kept, Error);
}

std::string CertificateQuestion(const TCertificateProblem& Problem)
{
    return "Le certificat du serveur \xAB " + Problem.Host +
           " \xBB n'a pas pu \xEAtre v\xE9rifi\xE9 : " + Problem.Reason + ".\n\nEmpreinte SHA-256 :\n" +
           Problem.Fingerprint + "\n\nN'acceptez ce certificat que si vous \xEAtes s\xFBr de son origine.";
}

bool AcceptCertificate(const TCertificateProblem& Problem)
{
    TKeptCertificates kept(KeptPath());
    if (kept.IsKept(Problem.Host, Problem.Fingerprint))
        return true;
    const int answer =
        Prompts().Choose(CertificateQuestion(Problem), TMsgDlgType::Warning,
                         {"Refuser", "Accepter cette fois", "Toujours accepter"}, int(TCertificateAnswer::Refuse));
    if (answer == int(TCertificateAnswer::AcceptAlways)) {
        std::string error;
        // A failed write is shown but doesn't undo the acceptance; the same question simply comes
        // back next time.
        if (!kept.Keep(Problem.Host, Problem.Fingerprint, &error))
            Prompts().ShowError(error);
        return true;
    }
    // Any answer other than the two accepting ones refuses.
    return answer == int(TCertificateAnswer::AcceptOnce);
}

void SetKeptCertificatesPath(const std::string& Path) { KeptPath() = Path; }

const std::string& KeptCertificatesPath() { return KeptPath(); }

bool AddTrustedAuthorities(const std::string& PemPath)
{
    const QList<QSslCertificate> found = QSslCertificate::fromPath(QFile::decodeName(PemPath.c_str()));
    if (found.isEmpty())
        return false;
    ExtraAuthorities().append(found);
    return true;
}
