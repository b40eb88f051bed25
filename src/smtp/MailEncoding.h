#pragma once
// Outgoing text declares what it is: code-page characters outside ASCII go as RFC 2047
// encoded words in header values and as quoted-printable in the body, with the charset
// that names those bytes. Text in pure ASCII is left exactly as it is.
#include <string>
#include <string_view>
#include <vector>

bool HasEightBit(std::string_view Text);

// The charset of code-page bytes: "iso-8859-1", or "windows-1252" as soon as one of the
// bytes 0x80-0x9F (euro sign, typographic quotes and dashes...) is there.
std::string_view CodePageCharset(bool HasWindowsOnlyBytes);
bool HasWindowsOnlyBytes(std::string_view Text);

// The header line Prefix + Value ("Subject: ..."): one line when Value is pure ASCII,
// else Value as Q encoded words on lines of at most 76 characters, each line after the
// first folded with a leading blank.
std::vector<std::string> EncodedHeaderLines(std::string_view Prefix, std::string_view Value);

// An address list ("Name <a@b>, ...") with every display name outside ASCII as encoded
// words; addresses, separators and ASCII names stay as they are.
std::string EncodeAddressList(std::string_view Value);

// A MIME parameter naming a file (Attribute "name" or "filename"): quoted as it is
// when the name is printable ASCII without a quote or backslash, else an RFC 2231
// value in the code page's charset, so that no byte of the name can end the
// parameter or the header line.
std::string FileNameParameter(std::string_view Attribute, std::string_view Name);

// One line of text as quoted-printable lines of at most 76 characters (soft line
// breaks), appended to Out.
void AppendQuotedPrintable(std::string_view Line, std::vector<std::string>& Out);
