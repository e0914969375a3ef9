#include "graphics/paragraph_wrap_cache.h"

#include <cstring>

size_t ParagraphWrapCache::lastParagraphStart(const std::string& text, size_t from, size_t end)
{
    const char* bytes = text.data();
    while (end > from) {
        const void* found = memrchr(bytes + from, '\n', end - from);
        if (!found)
            break;
        const auto feed = static_cast<size_t>(static_cast<const char*>(found) - bytes);
        // A sequence is at most four bytes: when none of the three bytes before the feed is a lead byte,
        // the feed is read as a character of its own.
        bool ownCharacter = true;
        for (size_t back = 1; back <= 3 && back <= feed; ++back)
            ownCharacter = ownCharacter && static_cast<uint8_t>(bytes[feed - back]) < 0xC0;
        if (ownCharacter)
            return feed + 1;
        end = feed;
    }
    return from;
}

const std::string& ParagraphWrapCache::wrap(const BitmapFontPtr& font, const std::string& text, int maxWidth,
                                            const TextWrapOptions& options)
{
    if (font != m_font || maxWidth != m_maxWidth || !(options == m_options)) {
        clear();
        m_font = font;
        m_maxWidth = maxWidth;
        m_options = options;
    }
    // Only the kept paragraphs need to be unchanged.
    if (m_sourceKept > text.size() || std::memcmp(text.data(), m_source.data(), m_sourceKept) != 0) {
        m_sourceKept = 0;
        m_wrappedKept = 0;
    }
    m_wrapped.resize(m_wrappedKept);
    // The paragraphs before the last one are kept for the next call; the last one is where typing goes on.
    const size_t lastStart = lastParagraphStart(text, m_sourceKept, text.size());
    if (lastStart > m_sourceKept) {
        m_wrapped += font->wrapText(text.substr(m_sourceKept, lastStart - m_sourceKept), maxWidth, options);
        m_sourceKept = lastStart;
        m_wrappedKept = m_wrapped.size();
    }
    if (m_sourceKept == 0)
        m_wrapped += font->wrapText(text, maxWidth, options);
    else
        m_wrapped += font->wrapText(text.substr(m_sourceKept), maxWidth, options);
    m_source.assign(text, 0, m_sourceKept);
    return m_wrapped;
}

void ParagraphWrapCache::clear()
{
    m_font.reset();
    m_source.clear();
    m_wrapped.clear();
    m_sourceKept = 0;
    m_wrappedKept = 0;
}
