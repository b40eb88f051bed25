#pragma once
// Acknowledgment of receipt: a short message to the sender of a received message,
// with the account's acknowledgment text, sent by SmtpCli2 so that the composer and
// SmtpCli1 are left alone. Nothing is stored.
#include <string>
#include <vector>

struct TAckFields {
    std::string Sender; // the first From line's address; empty without one
    std::string Subject; // "Accusé de réception: " + the last Subject line's value, or empty
};

// What the acknowledgment is made of, from the displayable lines of the record.
TAckFields AckFields(const std::vector<std::string>& RecordLines);

// Texts of the status bar at the end.
std::string AckSentText(const std::string& Sender);
std::string AckNotSentText();
std::string AckNoSenderText();
