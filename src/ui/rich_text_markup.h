// Scanners of the rich-text markup: coloured runs "{text, colour}" and clickable regions
// "[text-event]text[/text-event]". Each gives the leftmost match a backtracking regular expression would give,
// in one linear pass, so texts of any length are safe (no recursion). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace richtext {

inline constexpr std::string_view TextEventOpen = "[text-event]";
inline constexpr std::string_view TextEventClose = "[/text-event]";
// A region whose text starts with this byte is drawn without underline.
inline constexpr char NoUnderlineMark = '\x01';

// "{" run-text "," blanks colour "}": the run's text reaches to the last comma that leaves a colour behind;
// the colour is what follows it less leading blanks (at least one character is kept). Neither holds "}".
struct ColoredRunMatch
{
    size_t begin{0}; // the "{"
    size_t end{0};   // one past the "}"
    std::string_view text;
    std::string_view color;
};
std::optional<ColoredRunMatch> findColoredRun(std::string_view text, size_t from = 0);

// "[text-event]" content "[/text-event]" with the shortest content, which holds no line feed or carriage
// return.
struct TextEventMatch
{
    size_t begin{0};        // the opening marker
    size_t end{0};          // one past the closing marker
    size_t contentBegin{0}; // first byte of the content
    std::string_view content;
};
std::optional<TextEventMatch> findTextEvent(std::string_view text, size_t from = 0);

// A region's content without the no-underline mark, and whether the mark was there.
struct RegionText
{
    std::string_view text;
    bool noUnderline{false};
};
RegionText regionText(std::string_view content);

// The text with every opening marker and the next closing marker after it taken out (plain search, line
// breaks allowed; an opening marker without a closing one stays) and the mark at the start of each region
// dropped.
struct StrippedMarkup
{
    std::string text;
    struct Removal
    {
        size_t start{0};
        size_t length{0};
        size_t removedBefore{0}; // bytes of the spans before this one
    };
    // The removed spans of the input, in input order.
    std::vector<Removal> removals;
    // Where input position `inputPos` lands in `text`; a removed byte maps to where its span was.
    size_t outputPosition(size_t inputPos) const;
    void addRemoval(size_t start, size_t length);
};
StrippedMarkup stripMarkup(std::string_view text);

} // namespace richtext
