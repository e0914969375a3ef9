/*
 * Checks the name tables in html_vocabulary.h: how image attributes are renamed into style keys,
 * which CSS properties inherit, and the tag sets the parser consults. One leading "*" survives on
 * image keys and on inherited property names, but not two; tag lookups are case-sensitive, as
 * "WBR" shows.
 */
#include <gtest/gtest.h>

#include "html/html_vocabulary.h"

TEST(HtmlVocabulary, RenamesImageAttributesAndKnowsTheInheritedProperties)
{
    EXPECT_EQ(imageAttributeStyleKey("src"), "image-source");
    EXPECT_EQ(imageAttributeStyleKey("*src"), "*image-source");
    EXPECT_EQ(imageAttributeStyleKey("individual-animation"), "image-individual-animation");
    EXPECT_EQ(imageAttributeStyleKey("alt"), "alt");
    EXPECT_TRUE(isInheritedCssProperty("line-height"));
    EXPECT_TRUE(isInheritedCssProperty("*color"));
    EXPECT_FALSE(isInheritedCssProperty("**color"));
    EXPECT_FALSE(isInheritedCssProperty("margin"));
}

TEST(HtmlVocabulary, KnowsTheParsersTagSets)
{
    EXPECT_TRUE(isHtmlVoidElement("wbr"));
    EXPECT_FALSE(isHtmlVoidElement("WBR"));
    EXPECT_TRUE(isHtmlParagraphCloser("figcaption"));
    EXPECT_FALSE(isHtmlParagraphCloser("li"));
    EXPECT_TRUE(isHtmlRawTextParent("option"));
    EXPECT_FALSE(isHtmlRawScanElement("textarea"));
}
