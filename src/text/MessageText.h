#pragma once
// The readable text of one stored message: its header lines, an empty line and its
// body, as received (Windows-1252 bytes in, code-page text out). The stored lines are
// never changed; only what is shown is decoded.
#include <string>
#include <string_view>
#include <vector>

// Appends to Shown the lines of Message a reader sees:
// - From, To, Date and Subject, each with its folded lines joined and its encoded words
//   decoded; every other header field is left out with its folded lines;
// - the body, decoded by the message's own header: the transfer encoding
//   (quoted-printable, base64) and the charset of a single-part message, or the text
//   parts before the first attachment of a multipart one (of alternatives, the first
//   plain text, else the HTML one). Text that declares no charset is UTF-8 when it is
//   valid UTF-8, else already in the code page;
// - a body the decoding does not cover (no MIME declaration, a part of another kind,
//   multipart without its boundary) line by line as stored;
// - the last TrailerLines lines of Message, which the program itself added, as stored.
// Lines that were not transfer-decoded go through Accents; body lines that look like
// another header field are left out, and so are lines that begin with two blanks
// before anything was shown. Returns whether anything was shown.
bool AppendMessageText(const std::vector<std::string_view>& Message, std::size_t TrailerLines,
                       std::vector<std::string>& Shown);

// The parameters of a MIME header value such as «attachment; filename="a b.pdf"; size=3»
// (the text after the colon), as written. Names are lower-cased; a quoted value loses
// its quotes and backslash escapes and ends at its closing quote, an unquoted one at
// ";" or a blank. DecodedParameter (mail/Attachments.h) decodes RFC 2231 and 2047.
struct THeaderParameter {
    std::string Name;
    std::string Value;
};
std::vector<THeaderParameter> HeaderParameters(std::string_view Value);

// The value of parameter Name of a MIME header value such as
// «text/plain; charset="utf-8"», as HeaderParameters reads it; empty when absent.
std::string MimeParameter(std::string_view Value, std::string_view Name);

// Quoted-printable and base64 text, decoded leniently: soft line breaks joined, an "="
// that starts no code kept, characters outside the base64 alphabet skipped. Lines
// holds the encoded lines; hard line ends become "\n".
std::string DecodeQuotedPrintable(const std::vector<std::string_view>& Lines);
std::string DecodeBase64(const std::vector<std::string_view>& Lines);
