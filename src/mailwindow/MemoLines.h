#pragma once
// The text of a multi-line control as lines of 8-bit text.
#include <string>
#include <vector>

class QPlainTextEdit;

// Split at every line break, as typed: an empty control has no line, and a text that
// ends with a line break ends with an empty line.
std::vector<std::string> MemoLines(const QPlainTextEdit& Memo);
