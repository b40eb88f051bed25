#pragma once
// The composer's decisions, without widgets: what a message is made of when
// "Envoyer" is pressed, how the recipient and attachment fields split, how a group
// picked in the address book expands, what a reply or a re-opened pending message
// puts into the composer, and the record kept of a sent message.
#include "mailbox/MailboxFormat.h"

#include <string>
#include <string_view>
#include <vector>

// The composer's contents, taken once when "Envoyer" is pressed: typing during the
// transfer changes nothing on the wire or in the stored copy.
struct TComposedMessage {
    std::string To; // recipient field as typed
    std::string Cc; // copy field as typed
    std::string Subject;
    std::string Join; // attachment paths, separated by ";"
    // The text as typed, one entry per line (paragraph) of the text field.
    std::vector<std::string> TextLines;
    // The lines that go on the wire, as the text field shows them (wrapped).
    std::vector<std::string> WireLines;
};

// A one-line field never carries a line break: CR and LF become blanks, so that
// neither a header of the message nor a line of the mailbox can be added through it.
std::string OneLine(std::string_view Field);

// The pieces of a field separated by ";", each trimmed, in order; empty pieces
// («a@x;», «;;») are dropped.
std::vector<std::string> SplitField(std::string_view Field);

// Recipients of the envelope: the pieces of the recipient field, then those of the
// copy field; a piece with a display name (�Carl <carl@x.fr>�) gives its address.
std::vector<std::string> BuildRcptList(std::string_view To, std::string_view Cc);
// Appends the pieces of the attachment field to Files.
void BuildJoin(std::string_view Join, std::vector<std::string>& Files);

// "dd/mm/yyyy", what the message list reads in a sent record's "Date: " line.
std::string SentDateText(int Day, int Month, int Year);
std::string TodaySentDateText();

// The record kept of a sent or pending message: From, To, Carbon-Copy (when the copy
// field is not empty), Subject, X-join (when the attachment field is not empty),
// Date, an empty line, the text as one entry (its lines joined by CR LF), an empty
// line and the signature as one entry.
TLines SentRecordLines(const TComposedMessage& Message, std::string_view DisplayName, std::string_view EmailAddress,
                       std::string_view Signature, std::string_view Date);

// The lines of the text sent: the composer's lines, then, when a signature is set,
// an empty line and the signature's lines.
std::vector<std::string> SignedWireLines(const std::vector<std::string>& Lines, std::string_view Signature);

// Splits a text at its line breaks (CR LF, CR or LF); an empty text is one empty
// line, as the stored copy keeps an empty signature.
std::vector<std::string> SplitLines(std::string_view Text);

// --- Address picker results -------------------------------------------------------

// What a choice of the address picker adds to a recipient field: the address
// itself, or for a group ("[amis]") the addresses of the group's members (the
// entries whose fourth field, trimmed, is the group's name, letter case ignored),
// joined by ";" in book order. Empty when the choice is empty or the group has no
// member.
std::string ExpandChoice(const std::vector<std::string>& Book, std::string_view Choice);
// The field after adding a choice: the choice alone into an empty field, otherwise
// the field + ";" + the choice. An empty choice leaves the field as it is.
std::string AddToField(std::string_view Field, std::string_view Added);

// The smiley picker's items, and the code an item inserts (its text before the
// first blank).
const std::vector<std::string>& SmileyItems();
std::string SmileyCode(std::string_view Item);

// --- Reply, acknowledgment, re-opening ----------------------------------------------

// The sender's address of a From line's value (after "From:"): the text between the
// first "<" and the next ">", or up to the first blank when there is no "<". At most
// 255 characters.
std::string SenderAddress(std::string_view FromValue);

struct TReplyFields {
    std::string To; // the first From line's address
    std::string Subject; // "Re: " + the last Subject line's value, empty without one
    std::vector<std::string> QuotedLines; // every record line behind ">"
};
// What "Répondre" puts into the composer from the displayable lines of a record.
TReplyFields ReplyFields(const std::vector<std::string>& RecordLines);

// What re-opening a stored sent-folder record puts back into the composer: the
// fields as they were typed (recipient field with or without angle brackets, copy
// and attachment fields from their header lines) and the text as it was typed,
// without the stored signature. Lines holds the record's lines between its status
// line and its closing marker (entries may hold line breaks).
struct TRestoredMessage {
    std::string To;
    std::string Cc;
    std::string Subject;
    std::string Join;
    std::vector<std::string> TextLines;
};
TRestoredMessage RestoreSentRecord(const TLines& RecordLines, std::string_view Signature);

// The lines of record Number of Folder between its status line and its closing
// marker; empty when there is no such record.
TLines RecordBody(const TLines& MailboxLines, int Folder, int Number);

// Sets the status of record Number of Folder; false when there is no such record.
bool SetRecordStatus(TLines& MailboxLines, int Folder, int Number, std::string_view Status);
// The number of the sent-folder record with status "A" whose lines equal Lines;
// -1 when there is none.
int FindPendingRecord(const TLines& MailboxLines, int SentCount, const TLines& Lines);
