/*
 * Converts between the bytes of the settings file and TSettings. The fields have no names in the
 * file; their place alone identifies them, so ParseSettings and SettingsLines must keep the same
 * order. TReader holds one position that moves forward through the data, and each read leaves it
 * at the start of the next line.
 */
#include "settings/SettingsFile.h"

#include <climits>

namespace {

class TReader {
public:
    // Without a NUL, find returns npos and substr keeps everything. The view does not own the
    // bytes, so they must outlive the reader.
    explicit TReader(std::string_view data) : data_(data.substr(0, data.find('\0'))) {}

    std::string ReadText()
    {
        const std::size_t begin = pos_;
        while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n')
            ++pos_;
        std::string text(data_.substr(begin, pos_ - begin));
        SkipLineEnd();
        return text;
    }

    int ReadNumber()
    {
        // Line ends are skipped too, so an empty line before a number is passed over: CR LF, "5"
        // reads as 5.
        while (pos_ < data_.size() &&
               (data_[pos_] == ' ' || data_[pos_] == '\t' || data_[pos_] == '\r' || data_[pos_] == '\n'))
            ++pos_;
        const std::size_t begin = pos_;
        // The cast keeps bytes from 128 up in the token; as negative chars they would end it.
        while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) > ' ')
            ++pos_;
        const int value = Convert(data_.substr(begin, pos_ - begin));
        // The rest of the line is dropped.
        while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n')
            ++pos_;
        SkipLineEnd();
        return value;
    }

private:
    void SkipLineEnd()
    {
        // CR LF, a lone CR and a lone LF each count as one line end, so an empty text line is kept
        // as an empty text.
        if (pos_ < data_.size() && data_[pos_] == '\r') {
            ++pos_;
            if (pos_ < data_.size() && data_[pos_] == '\n')
                ++pos_;
        } else if (pos_ < data_.size() && data_[pos_] == '\n') {
            ++pos_;
        }
    }

    static int Convert(std::string_view token)
    {
        std::size_t i = 0;
        bool negative = false;
        if (i < token.size() && (token[i] == '-' || token[i] == '+')) {
            negative = token[i] == '-';
            ++i;
        }
        long long v = 0;
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
            if (v <= INT_MAX)
                v = v * 10 + (token[i] - '0');
        if (negative)
            v = -v;
        if (v > INT_MAX)
            return INT_MAX;
        if (v < INT_MIN)
            return INT_MIN;
        return static_cast<int>(v);
    }

    std::string_view data_;
    std::size_t pos_ = 0;
};

} // namespace

TSettings ParseSettings(std::string_view Data)
{
    TReader reader(Data);
    TSettings s;
    s.MailboxFileName = reader.ReadText();
    s.AutoOpen = reader.ReadNumber();
    s.CleanHtml = reader.ReadNumber();
    s.SizeLimit = reader.ReadNumber();
    s.FromKeywords = reader.ReadText();
    s.SubjectKeywords = reader.ReadText();
    s.BodyKeywords = reader.ReadText();
    // Data that end early give 0 here, not the default 2 of TSettings.
    s.FilterThreshold = reader.ReadNumber();
    s.FiltersEnabled = reader.ReadNumber();
    return s;
}

std::vector<std::string> SettingsLines(const TSettings& Values, const std::string& FileName)
{
    // FileName is written in place of Values.MailboxFileName. The texts go out as they are, so a
    // line break in one would shift the fields after it.
    return {
        FileName,
        std::to_string(Values.AutoOpen),
        std::to_string(Values.CleanHtml),
        std::to_string(Values.SizeLimit),
        Values.FromKeywords,
        Values.SubjectKeywords,
        Values.BodyKeywords,
        std::to_string(Values.FilterThreshold),
        std::to_string(Values.FiltersEnabled),
    };
}
