/*
 * Tests VTMLDocument reading and writing real files inside the WorkDirTest folder. Parsing a
 * relative path stores the resolved absolute path as the document's source, and each node's source
 * gets ":line" appended. A parse failure names the file, and the line when there is one, in the
 * exception text. save writes the emitted text and then takes the saved path as the document's
 * source. A tree deeper than MaxDepth is refused by save, logged as an error, and no file is left
 * behind.
 */
#include "core/vtml_document.h"
#include "support/log_history.h"
#include "work_dir_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using VTMLDocumentFiles = WorkDirTest;

// Catches only stdext::exception and returns its text, or "no error" when parsing succeeds, so
// success and failure compare as one string.
std::string parseError(const std::string& file)
{
    try {
        VTMLDocument::parse(file);
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(VTMLDocumentFiles, ParsesFilesWithTheirResolvedPathAsSource)
{
    dir.write("ui/style.vtui", "Button\n  size: 10 20\n");
    const VTMLDocumentPtr document = VTMLDocument::parse("ui/style.vtui");
    // The relative name "ui/style.vtui" comes back with a leading slash.
    EXPECT_EQ(document->source(), "/ui/style.vtui");
    EXPECT_EQ(document->requireChild("Button")->requireChild("size")->source(), "/ui/style.vtui:2");
}

TEST_F(VTMLDocumentFiles, ErrorsNameTheFileAndLine)
{
    dir.write("empty.vtml", "");
    dir.write("bad.vtml", "a: 1\nb\n   c: 2\n");
    // An empty file is an error, not an empty document, and its message names the file but no
    // line.
    EXPECT_EQ(parseError("/empty.vtml"), "VTML error in '/empty.vtml': cannot read from input stream");
    EXPECT_EQ(parseError("/bad.vtml"), "VTML error in '/bad.vtml' at line 3: must indent every 2 spaces");
    EXPECT_THAT(parseError("/missing.vtml"), HasSubstr("/missing.vtml"));
}

TEST_F(VTMLDocumentFiles, SaveWritesTheEmittedTextAndTakesTheName)
{
    const VTMLDocumentPtr empty = VTMLDocument::create();
    ASSERT_TRUE(empty->save("/empty.vtml"));
    EXPECT_EQ(fileOnDisk("empty.vtml"), "\n");
    EXPECT_EQ(empty->source(), "/empty.vtml");

    const VTMLDocumentPtr document = VTMLDocument::create();
    document->addChild(VTMLNode::create("volume", "80"));
    document->addChild(VTMLNode::create("motd", "line 1\nline 2"));
    ASSERT_TRUE(document->save("/settings.vtml"));
    // The line feed inside the value makes the emitter write a "|-" block, indented 2 spaces per
    // line.
    EXPECT_EQ(fileOnDisk("settings.vtml"), "volume: 80\nmotd: |-\n  line 1\n  line 2\n");
    EXPECT_EQ(VTMLDocument::parse("/settings.vtml")->emit(), document->emit());
}

TEST_F(VTMLDocumentFiles, SaveRefusesATreeTooDeepToReadBack)
{
    const VTMLDocumentPtr document = VTMLDocument::create();
    VTMLNodePtr current = document;
    // Levels 1 to MaxDepth + 1 build one node past the bound.
    for (int level = 1; level <= VTMLNode::MaxDepth + 1; ++level) {
        const VTMLNodePtr next = VTMLNode::create("n", true);
        current->addChild(next);
        current = next;
    }
    const LogMark mark;
    EXPECT_FALSE(document->save("/deep.vtml"));
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("Unable to write '/deep.vtml': VTML error: nesting deeper than 1000 levels"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "deep.vtml"));
}

} // namespace
