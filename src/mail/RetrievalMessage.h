#pragma once
// Every line of one fetched message, kept in one buffer (each line followed by
// CR LF, as the temporary message file holds it) with the start of each line, so
// that a large attachment costs its size once and not one string per line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TMessageText {
public:
    void Clear()
    {
        FText.clear();
        FStarts.clear();
        // A large message does not keep its room for the rest of the run.
        if (FText.capacity() > (std::size_t(4) << 20)) {
            std::string().swap(FText);
            std::vector<std::size_t>().swap(FStarts);
        }
    }
    void Add(std::string_view Line)
    {
        FStarts.push_back(FText.size());
        FText.append(Line);
        FText.append("\r\n", 2);
    }
    std::size_t LineCount() const { return FStarts.size(); }
    std::string_view Line(std::size_t Index) const
    {
        const std::size_t begin = FStarts[Index];
        const std::size_t end = Index + 1 < FStarts.size() ? FStarts[Index + 1] : FText.size();
        return std::string_view(FText).substr(begin, end - begin - 2);
    }
    // The lines [0, Count) as separate texts.
    std::vector<std::string> Lines(std::size_t Count) const
    {
        std::vector<std::string> out;
        out.reserve(Count);
        for (std::size_t i = 0; i < Count && i < LineCount(); ++i)
            out.emplace_back(Line(i));
        return out;
    }
    // Every line followed by CR LF.
    const std::string& Text() const { return FText; }

private:
    std::string FText;
    std::vector<std::size_t> FStarts;
};
