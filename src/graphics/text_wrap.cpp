// BitmapFont::wrapText: one pass over the text, copying it and inserting line feeds (and hyphens) where
// lines run past the width.
#include <algorithm>
#include <array>

#include "graphics/bitmap_font.h"
#include "graphics/text_layout_buffers.h"

namespace {

constexpr uint32_t NoBreakSpace = 0x00A0;
constexpr uint32_t SoftHyphen = 0x00AD;
constexpr uint32_t ZeroWidthSpace = 0x200B;
constexpr uint32_t WordJoiner = 0x2060;

struct Character
{
    uint32_t code;
    size_t length; // bytes
};

// A lead byte starts a sequence only when all its bytes are in the text; the following bytes give their
// low six bits whatever their top bits are. Anything else is one character whose code is the byte.
Character decodeAt(const std::string& text, size_t index)
{
    const auto lead = static_cast<uint8_t>(text[index]);
    size_t length = 1;
    uint32_t code = lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    }
    if (length == 1 || index + length > text.size())
        return {lead, 1};
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<uint8_t>(text[index + i]) & 0x3F);
    return {code, length};
}

bool isCjk(uint32_t code)
{
    return (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0x3400 && code <= 0x4DBF) ||
           (code >= 0x3040 && code <= 0x30FF) || (code >= 0xAC00 && code <= 0xD7AF);
}

// The output being built, with the colour runs kept pointing at the same characters.
class WrapWriter
{
public:
    WrapWriter(size_t reserve, ColorRuns* colors) : m_colors(colors) { m_output.reserve(reserve); }

    std::string& output() { return m_output; }
    size_t size() const { return m_output.size(); }

    void append(const std::string& text, size_t index, size_t length)
    {
        // Most characters are one byte: push_back is far cheaper than a checked append.
        if (length == 1)
            m_output.push_back(text[index]);
        else
            m_output.append(text, index, length);
    }

    // Runs after k keep their characters; a run starting at k also covers the new character.
    void insert(size_t k, char c)
    {
        m_output.insert(m_output.begin() + static_cast<std::ptrdiff_t>(k), c);
        if (!m_colors)
            return;
        for (auto& run : *m_colors) {
            if (run.first > static_cast<int64_t>(k))
                ++run.first;
        }
    }

    // `length` input bytes that would have landed at the output's end are dropped: later runs move back.
    void drop(size_t length)
    {
        if (!m_colors)
            return;
        const auto k = static_cast<int64_t>(m_output.size());
        for (auto& run : *m_colors) {
            if (run.first > k)
                run.first = static_cast<int32_t>(std::max<int64_t>(k, run.first - static_cast<int64_t>(length)));
        }
    }

private:
    std::string m_output;
    ColorRuns* m_colors;
};

} // namespace

int BitmapFont::glyphWrapWidth(uint8_t glyph) const
{
    const int advance = m_glyphsAdvance[glyph];
    return (advance > 0 ? advance : m_glyphsSize[glyph].width()) + m_glyphSpacing.width();
}

std::string BitmapFont::wrapText(const std::string& text, int maxWidth, const TextWrapOptions& options,
                                 ColorRuns* colors) const
{
    if (text.empty() || maxWidth < 1)
        return text;

    WrapWriter out(text.size() + text.size() / 8, colors);
    // 64 bits: negative spacings make widths fall without end on a long line.
    int64_t lineWidth = 0;
    int64_t breakPosition = -1;
    int64_t widthAtBreak = 0;
    bool hyphenAtBreak = false;

    const auto forgetBreak = [&] {
        breakPosition = -1;
        widthAtBreak = 0;
        hyphenAtBreak = false;
    };
    const auto breakLine = [&](bool forcedHyphen) {
        if (breakPosition < 0) {
            if (forcedHyphen && options.hyphens == 2)
                out.insert(out.size(), '-');
            out.insert(out.size(), '\n');
            lineWidth = 0;
        } else {
            auto position = static_cast<size_t>(breakPosition);
            if (hyphenAtBreak)
                out.insert(position++, '-');
            out.insert(position, '\n');
            // What followed the break moves to the new line.
            lineWidth = std::max<int64_t>(0, lineWidth - widthAtBreak);
        }
        forgetBreak();
    };

    const int spaceWidth = glyphWrapWidth(' ');
    // Widths of the bytes a run may hold: printable ASCII but '-'; a space is a break inside the run;
    // everything else ends the run.
    constexpr int NotInRun = -1;
    constexpr int SpaceInRun = -2;
    std::array<int, 256> runWidths;
    runWidths.fill(NotInRun);
    // A glyph narrower than nothing (negative spacing) takes the general path, so its width is never taken
    // for a marker.
    for (int byte = '!'; byte < 0x7F; ++byte)
        runWidths[byte] = std::max(NotInRun, glyphWrapWidth(static_cast<uint8_t>(byte)));
    runWidths['-'] = NotInRun;
    runWidths[' '] = SpaceInRun;
    const bool forcedByOptions = options.overflowWrap == 1 || options.overflowWrap == 2 || options.wordBreak == 1;
    size_t index = 0;
    const char* bytes = text.data();
    const size_t size = text.size();
    while (index < size) {
        // Plain printable ASCII bytes and spaces that fit go in as one run, each space recorded as the break
        // it is; the byte that does not fit, and every other kind, take the general path below.
        const int first = runWidths[static_cast<uint8_t>(bytes[index])];
        if ((first >= 0 && lineWidth + first <= maxWidth) ||
            (first == SpaceInRun && lineWidth + spaceWidth <= maxWidth)) {
            size_t end = index;
            const size_t runOutput = out.size() - index;
            while (end < size) {
                const int nextWidth = runWidths[static_cast<uint8_t>(bytes[end])];
                if (nextWidth < 0) {
                    if (nextWidth != SpaceInRun || lineWidth + spaceWidth > maxWidth)
                        break;
                    lineWidth += spaceWidth;
                    ++end;
                    breakPosition = static_cast<int64_t>(runOutput + end);
                    widthAtBreak = lineWidth;
                    hyphenAtBreak = false;
                    continue;
                }
                if (lineWidth + nextWidth > maxWidth)
                    break;
                lineWidth += nextWidth;
                ++end;
            }
            out.output().append(text, index, end - index);
            index = end;
            continue;
        }

        const Character character = decodeAt(text, index);
        const uint32_t code = character.code;
        const size_t length = character.length;
        int width;
        if (length == 1) {
            width = glyphWrapWidth(static_cast<uint8_t>(text[index]));
        } else {
            Size box;
            calculateGlyphsPositions(text.substr(index, length), Fw::AlignTopLeft, textlayout::glyphPositions(), &box);
            width = box.width();
        }

        if (code == '\n') {
            out.append(text, index, 1);
            lineWidth = 0;
            forgetBreak();
        } else if ((code == NoBreakSpace && options.handleNbsp) || (code == WordJoiner && options.handleWordJoiner)) {
            if (lineWidth + width > maxWidth)
                breakLine(true);
            out.append(text, index, length);
            lineWidth += width;
        } else if (code == ZeroWidthSpace && options.handleZeroWidthSpace) {
            out.drop(length);
            breakPosition = static_cast<int64_t>(out.size());
            widthAtBreak = lineWidth;
            hyphenAtBreak = false;
        } else if (code == SoftHyphen && options.handleSoftHyphen) {
            out.drop(length);
            breakPosition = static_cast<int64_t>(out.size());
            widthAtBreak = lineWidth;
            hyphenAtBreak = options.hyphens == 1 || options.hyphens == 2;
        } else if (code == ' ' || code == '\t') {
            if (lineWidth + spaceWidth <= maxWidth) {
                out.output().push_back(' ');
                lineWidth += spaceWidth;
                breakPosition = static_cast<int64_t>(out.size());
                widthAtBreak = lineWidth;
                hyphenAtBreak = false;
            } else {
                breakLine(false);
                out.output().push_back(' ');
                lineWidth += spaceWidth;
            }
        } else if (code == '-') {
            if (lineWidth + width > maxWidth)
                breakLine(false);
            out.append(text, index, 1);
            lineWidth += width;
            breakPosition = static_cast<int64_t>(out.size());
            widthAtBreak = lineWidth;
            hyphenAtBreak = false;
        } else {
            if (lineWidth + width > maxWidth)
                breakLine(forcedByOptions || (!options.keepCjkWords && isCjk(code)));
            out.append(text, index, length);
            lineWidth += width;
        }
        index += length;
    }
    return std::move(out.output());
}
