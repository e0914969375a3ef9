// The paragraph wrap cache against wrapping the whole text: every text of an edit sequence, fed through one
// cache, must wrap exactly as BitmapFont::wrapText wraps it alone. Fixed font, 6 pixels a byte.
#include "graphics/paragraph_wrap_cache.h"

#include "graphics/support/font_fixture.h"

namespace {

class ParagraphWrapCacheTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_font = importFixedFont("fixed", 6, "0 0");
        ASSERT_NE(m_font, nullptr);
    }

    // Each text through the cache, in order, compared with the whole text's wrap.
    void expectWholeWraps(const std::vector<std::string>& texts, int width, const TextWrapOptions& options = {})
    {
        for (size_t step = 0; step < texts.size(); ++step)
            EXPECT_EQ(m_cache.wrap(m_font, texts[step], width, options), m_font->wrapText(texts[step], width, options))
                << "step " << step << " text \"" << texts[step] << "\"";
    }

    BitmapFontPtr m_font;
    ParagraphWrapCache m_cache;
};

// The texts a person typing `text` one byte at a time sees, then deleting it again from the end.
std::vector<std::string> typedThenDeleted(const std::string& text)
{
    std::vector<std::string> texts;
    for (size_t length = 0; length <= text.size(); ++length)
        texts.push_back(text.substr(0, length));
    for (size_t length = text.size(); length-- > 0;)
        texts.push_back(text.substr(0, length));
    return texts;
}

const std::string Paragraphs = "one two three four\nfive six seven\n\nabcdefghijklmnop qr\nst-uv wx\tyz end";

} // namespace

TEST_F(ParagraphWrapCacheTest, TypingAndDeletingAtTheEndWrapsAsTheWholeText)
{
    expectWholeWraps(typedThenDeleted(Paragraphs), 40);
    TextWrapOptions hyphens;
    hyphens.hyphens = 2;
    hyphens.wordBreak = 1;
    expectWholeWraps(typedThenDeleted("soft\xC2\xADhyphen and\xE2\x80\x8Bzero\nwidth\xC2\xA0space longwordthatbreaks\n"),
                     30, hyphens);
}

TEST_F(ParagraphWrapCacheTest, EditsBeforeTheLastParagraphRewrapWhatFollows)
{
    expectWholeWraps({Paragraphs, "x" + Paragraphs, Paragraphs, "one two three four\nfive six\n\nabc", Paragraphs,
                      "one two three four\nfive six seven eight nine ten\n\nabcdefghijklmnop qr\nst-uv wx\tyz end",
                      "one two three four five six seven\n\nabcdefghijklmnop qr\nst-uv wx\tyz end", "", Paragraphs},
                     40);
}

TEST_F(ParagraphWrapCacheTest, LineFeedsInsideUtf8SequencesAreNotParagraphBreaks)
{
    // A lead byte reads the following bytes as its own whatever they are, line feeds too: such a feed does
    // not start a paragraph.
    for (const std::string lead : {"\xC3", "\xE2\x80", "\xE2", "\xF0\x9F\x98", "\xF0\x9F", "\xF0"}) {
        const std::string text = "aaaa bbbb cc" + lead + "\ndddd eeee ffff gggg\nhh ii";
        expectWholeWraps(typedThenDeleted(text), 36);
    }
}

TEST_F(ParagraphWrapCacheTest, WidthOptionsAndFontChangesAreNotServedFromTheCache)
{
    expectWholeWraps({Paragraphs, Paragraphs + "x"}, 40);
    expectWholeWraps({Paragraphs, Paragraphs + "x"}, 24);
    TextWrapOptions anywhere;
    anywhere.overflowWrap = 2;
    anywhere.hyphens = 2;
    expectWholeWraps({Paragraphs, Paragraphs + "x"}, 24, anywhere);
    const BitmapFontPtr wide = importFixedFont("wide", 9, "0 0");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(m_cache.wrap(wide, Paragraphs, 24, anywhere), wide->wrapText(Paragraphs, 24, anywhere));
    EXPECT_EQ(m_cache.wrap(wide, Paragraphs, 0, anywhere), Paragraphs);
}
