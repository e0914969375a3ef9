// ParagraphWrapCache: BitmapFont::wrapText for a text that changes a little at a time, as typed text does.
// A line feed resets everything the wrap carries from byte to byte, so the text before a line feed wraps the
// same whatever follows it: the cache keeps the wrapped text up to the last line feed the previous text
// had before the changed bytes and wraps only what follows. The result is always what wrapText gives the
// whole text. Not thread-safe: one owner.
#pragma once

#include <string>

#include "graphics/bitmap_font.h"

class ParagraphWrapCache
{
public:
    // font->wrapText(text, maxWidth, options), without colour runs. The reference stays valid until the next
    // call or clear.
    const std::string& wrap(const BitmapFontPtr& font, const std::string& text, int maxWidth,
                            const TextWrapOptions& options);
    void clear();

private:
    // Just past the last line feed before `end` that is a character of its own (not inside a UTF-8
    // sequence) and past `from`; `from` when there is none.
    static size_t lastParagraphStart(const std::string& text, size_t from, size_t end);

    BitmapFontPtr m_font;
    int m_maxWidth{0};
    TextWrapOptions m_options;
    // The kept paragraphs' source bytes.
    std::string m_source;
    std::string m_wrapped;
    // m_wrapped's first m_wrappedKept bytes are the wrap of m_source's first m_sourceKept bytes, which end
    // just past a line feed.
    size_t m_sourceKept{0};
    size_t m_wrappedKept{0};
};
