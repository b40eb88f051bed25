#pragma once
// What to do with a server whose certificate fails its checks (unknown authority,
// another host's name, expired): the user decides, once or for good. Fingerprints
// kept "for good" are in a file of the program's directory, one
// "host<TAB>SHA-256 fingerprint" line each, readable by its owner only; a kept
// host that shows another certificate is asked about again.
#include <string>

struct TCertificateProblem {
    std::string Host; // the name the certificate was checked against
    std::string Reason; // French, for the user
    std::string Fingerprint; // SHA-256 of the certificate, "AB:CD:..."
};

// The buttons of the question, in this order; "Refuser" is the default.
enum class TCertificateAnswer { Refuse = 0, AcceptOnce = 1, AcceptAlways = 2 };

// The file of kept fingerprints, in the program's directory.
inline const std::string KeptCertificatesFileName = "Tobrelo.tls";

class TKeptCertificates {
public:
    explicit TKeptCertificates(std::string Path) : FPath(std::move(Path)) {}
    bool IsKept(const std::string& Host, const std::string& Fingerprint) const;
    // Replaces what was kept for Host. False (and Error set) when the file cannot be written.
    bool Keep(const std::string& Host, const std::string& Fingerprint, std::string* Error = nullptr);

private:
    std::string FPath;
};

// The question asked about Problem.
std::string CertificateQuestion(const TCertificateProblem& Problem);

// Accepts at once what is kept; otherwise asks through the prompts and keeps the
// fingerprint when told to. Used by the socket while it checks a server.
bool AcceptCertificate(const TCertificateProblem& Problem);

// Where the kept fingerprints are (KeptCertificatesFileName in the current
// directory, the program's, until set).
void SetKeptCertificatesPath(const std::string& Path);
const std::string& KeptCertificatesPath();

// Authorities trusted beside the system's, from a PEM file (the tests' own
// authority). False when the file holds no certificate.
bool AddTrustedAuthorities(const std::string& PemPath);
