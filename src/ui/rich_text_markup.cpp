#include "ui/rich_text_markup.h"

#include <algorithm>

namespace richtext {

std::optional<ColoredRunMatch> findColoredRun(std::string_view text, size_t from)
{
    size_t open = text.find('{', from);
    while (open != std::string_view::npos) {
        const size_t close = text.find('}', open + 1);
        // No later "{" can close either.
        if (close == std::string_view::npos)
            return std::nullopt;
        // The interior runs up to the first "}". The run's text is greedy: the last comma that leaves at
        // least one character for the colour, with at least one character before it.
        if (close >= open + 4) {
            const std::string_view interior = text.substr(open + 1, close - open - 1);
            const size_t comma = interior.rfind(',', interior.size() - 2);
            if (comma != std::string_view::npos && comma >= 1) {
                size_t colorBegin = comma + 1;
                while (colorBegin + 1 < interior.size() && interior[colorBegin] == ' ')
                    ++colorBegin;
                return ColoredRunMatch{open, close + 1, interior.substr(0, comma), interior.substr(colorBegin)};
            }
        }
        // A "{" inside this interior sees a shorter interior with the same commas: it fails too.
        open = text.find('{', close + 1);
    }
    return std::nullopt;
}

std::optional<TextEventMatch> findTextEvent(std::string_view text, size_t from)
{
    // The closing marker and the line break found for one opening serve the following openings while they
    // lie ahead of them, so each byte is looked at a bounded number of times.
    size_t close = std::string_view::npos;
    size_t lineBreak = std::string_view::npos;
    bool closeKnown = false;
    bool lineBreakKnown = false;
    size_t open = text.find(TextEventOpen, from);
    while (open != std::string_view::npos) {
        const size_t contentBegin = open + TextEventOpen.size();
        if (!closeKnown || close < contentBegin) {
            close = text.find(TextEventClose, contentBegin);
            closeKnown = true;
        }
        if (close == std::string_view::npos)
            return std::nullopt;
        if (!lineBreakKnown || (lineBreak != std::string_view::npos && lineBreak < contentBegin)) {
            lineBreak = text.find_first_of("\n\r", contentBegin);
            lineBreakKnown = true;
        }
        if (lineBreak == std::string_view::npos || lineBreak > close)
            return TextEventMatch{open, close + TextEventClose.size(), contentBegin,
                                  text.substr(contentBegin, close - contentBegin)};
        // Every opening before the line break meets it before any closing marker.
        open = text.find(TextEventOpen, lineBreak + 1);
    }
    return std::nullopt;
}

RegionText regionText(std::string_view content)
{
    if (!content.empty() && content.front() == NoUnderlineMark)
        return {content.substr(1), true};
    return {content, false};
}

size_t StrippedMarkup::outputPosition(size_t inputPos) const
{
    // The last span starting before the position; spans are sorted and carry the bytes removed before them.
    const auto after = std::upper_bound(removals.begin(), removals.end(), inputPos,
                                        [](size_t pos, const Removal& removal) { return pos <= removal.start; });
    if (after == removals.begin())
        return inputPos;
    const Removal& last = *(after - 1);
    return inputPos - last.removedBefore - std::min(last.length, inputPos - last.start);
}

void StrippedMarkup::addRemoval(size_t start, size_t length)
{
    const size_t removedBefore = removals.empty() ? 0 : removals.back().removedBefore + removals.back().length;
    removals.push_back({start, length, removedBefore});
}

StrippedMarkup stripMarkup(std::string_view text)
{
    StrippedMarkup result;
    result.text.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find(TextEventOpen, pos);
        if (open == std::string_view::npos)
            break;
        const size_t contentBegin = open + TextEventOpen.size();
        const size_t close = text.find(TextEventClose, contentBegin);
        if (close == std::string_view::npos)
            break;
        result.text.append(text.substr(pos, open - pos));
        size_t openLength = TextEventOpen.size();
        if (contentBegin < close && text[contentBegin] == NoUnderlineMark)
            ++openLength;
        result.addRemoval(open, openLength);
        result.text.append(text.substr(open + openLength, close - open - openLength));
        result.addRemoval(close, TextEventClose.size());
        pos = close + TextEventClose.size();
    }
    result.text.append(text.substr(std::min(pos, text.size())));
    return result;
}

} // namespace richtext
