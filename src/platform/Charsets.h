#pragma once
// Text received in a named character set, brought into the program's code page
// (Windows-1252). Characters the code page lacks become '?'.
#include <string>
#include <string_view>

// True when Bytes is well-formed UTF-8 (plain ASCII included).
bool IsUtf8(std::string_view Bytes);

// Bytes written in Charset, in the code page. The name is compared ignoring case and an
// RFC 2231 language suffix ("utf-8*fr") is ignored. Text without a charset (Charset
// empty), in a charset nobody knows, or declared UTF-8 but not UTF-8 at all, is UTF-8
// when it is valid UTF-8 and otherwise already in the code page.
std::string TextToCodePage(std::string_view Charset, std::string_view Bytes);
