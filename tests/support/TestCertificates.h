#pragma once
// Certificates made by a test with openssl in a folder of its own: an authority
// and, signed by it, one for "localhost" and 127.0.0.1 and one for another host;
// besides, a self-signed one for localhost that no authority vouches for.
#include <QString>

struct TTestCertificates {
    QString Authority; // the authority's certificate (PEM)
    QString Server, ServerKey; // localhost, 127.0.0.1
    QString OtherHost, OtherHostKey; // other.example
    QString SelfSigned, SelfSignedKey; // localhost, signed by itself

    // False with Error set when openssl fails.
    bool Make(const QString& Dir, QString& Error);
};
