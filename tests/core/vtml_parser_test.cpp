/*
 * Tests VTMLParser through VTMLDocument::parse on in-memory streams, VTMLParser::resolveVariables
 * on hand-built trees, and VTMLEmitter's output. Parsed trees are compared as text from dump, one
 * line per node indented by depth, so tag, unique flag, null flag and value all show in one
 * string. LogMark captures what is logged during a call. The cases cover each line form, block
 * texts, node line numbers, indentation errors, the MaxDepth bound, "&" definitions with "$"
 * references, and emit round trips, including values that must be quoted to read back unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/logger.h"
#include "core/vtml_document.h"
#include "core/vtml_emitter.h"
#include "core/vtml_parser.h"
#include "support/log_history.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

namespace {

// "test.vtml" becomes the document's source, the prefix of every node's "name:line" source and the
// file named in errors. outer supplies variables defined outside the text.
VTMLDocumentPtr parseText(const std::string& text, const VTMLVariables& outer = {})
{
    std::istringstream in(text);
    return VTMLDocument::parse(in, "test.vtml", outer);
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// One line a node: tag ("-" when empty), "!" when unique, " ~" when null, " = value" when it has one.
void dumpInto(std::string& out, const VTMLNode& node, int depth)
{
    // allChildren is used so null nodes appear, with 2 spaces of indentation per depth level.
    for (const VTMLNodePtr& child : node.allChildren()) {
        out += std::string(2 * static_cast<size_t>(depth), ' ');
        out += child->tag().empty() ? "-" : child->tag();
        if (child->isUnique())
            out += "!";
        if (child->isNull())
            out += " ~";
        // A node with no value gets no " = " part, which tells "-" or "tag" apart from nodes that
        // hold text.
        if (child->hasValue())
            out += " = " + escaped(child->value());
        out += "\n";
        dumpInto(out, *child, depth + 1);
    }
}

std::string dump(const VTMLNodePtr& node)
{
    std::string out;
    dumpInto(out, *node, 0);
    return out;
}

// Messages of the level logged while `work` runs.
template<typename Work>
std::vector<std::string> loggedDuring(Fw::LogLevel level, Work work)
{
    // The mark sees only messages logged after its construction, so earlier tests' output is
    // excluded.
    const LogMark mark;
    work();
    return mark.texts(level);
}

struct ParseCase
{
    std::string text;
    std::string tree;
};

TEST(VTMLParser, LineForms)
{
    // A "key: value" or "key:" line gives a unique node, and a bare tag or "- item" a non-unique
    // one. The tag ends at the first colon that is not part of a URL's scheme or port, so URL keys
    // keep their colons. "- a: b" is unique with an empty tag and value "a: b". In inline lists,
    // an empty slot between adjacent commas is dropped, but one holding a space becomes a
    // valueless item. "~" makes a node null, while a quoted "~" stays a value, quotes included.
    // The byte order mark stays part of the first tag.
    const std::vector<ParseCase> cases{
        {"key: value: more", "key! = value: more\n"},
        {"key:value", "key! = value\n"},
        {"link: http://a.org:80/x", "link! = http://a.org:80/x\n"},
        {"https://a.org/x: 1", "https://a.org/x! = 1\n"},
        {"http://a.org/x:\t2", "http://a.org/x! = 2\n"},
        {"http://a.org:80/x", "http://a.org:80/x\n"},
        {"http://a.org:80/x:", "http://a.org:80/x!\n"},
        {"- a: b", "-! = a: b\n"},
        {"- plain", "- = plain\n"},
        {"-", "-\n"},
        {"tag", "tag\n"},
        {"tag:", "tag!\n"},
        {"items: [a,,b]", "items!\n  - = a\n  - = b\n"},
        {"items: [a, , b]", "items!\n  - = a\n  -\n  - = b\n"},
        {"items: []", "items!\n"},
        {"items: [ , ]", "items!\n  -\n  -\n"},
        {"name: ~", "name! ~\n"},
        {"- ~", "- ~\n"},
        {"name: \"~\"", "name! = \"~\"\n"},
        {"q: \"[a, b]\"", "q! = \"[a, b]\"\n"},
        {"a\n  b: 1\n  c\n    d: 2\ne: 3", "a\n  b! = 1\n  c\n    d! = 2\ne! = 3\n"},
        {"a\n  b\n    c\nd", "a\n  b\n    c\nd\n"},
        {"// note\n# note\n  // indented\na: 1\n    # deeper comment\nb: 2", "a! = 1\nb! = 2\n"},
        {"a: 1\r\nb: 2\r\n", "a! = 1\nb! = 2\n"},
        {"\n   \n\t\na: 1\n\n", "a! = 1\n"},
        {"\xEF\xBB\xBF" "a: 1", "\xEF\xBB\xBF" "a! = 1\n"},
        {"a: 1\nb: x\na: 2", "a! = 2\nb! = x\n"},
        {"item\nitem", "item\nitem\n"},
        // "#Name < Base" declares a unique style; other "#" lines stay comments.
        {"#Button < UIButton\n  a: 1\n# x < y\n#1 < 2\n#note", "#Button < UIButton\n  a! = 1\n"},
    };
    // On failure the input is printed with its line feeds escaped, so each case fits on one line.
    for (const ParseCase& c : cases)
        EXPECT_EQ(dump(parseText(c.text)), c.tree) << escaped(c.text);
}

TEST(VTMLParser, BlockTexts)
{
    // The body has two blank lines inside and three at its end, followed by a sibling key.
    const std::string body = "  line 1\n\n  line 2\n\n\nnext: x";
    // "|" keeps one trailing line feed, "|-" keeps none and "|+" keeps them all. The block's
    // 2-space indentation is removed and any extra spaces stay. For example, "      deep  "
    // becomes "    deep  ". An empty "|" holds a line feed, while an empty "|-" gives no value at
    // all.
    const std::vector<ParseCase> cases{
        {"text: |\n" + body, "text! = line 1\\n\\nline 2\\n\nnext! = x\n"},
        {"text: |-\n" + body, "text! = line 1\\n\\nline 2\nnext! = x\n"},
        {"text: |+\n" + body, "text! = line 1\\n\\nline 2\\n\\n\\n\nnext! = x\n"},
        {"text: |", "text! = \\n\n"},
        {"text: |-", "text!\n"},
        {"text: |\n      deep  ", "text! =     deep  \\n\n"},
        // Lines inside a block are text: no comments, no checks of odd indentation.
        {"text: |\n  # not a comment\n     odd\n  a: b", "text! = # not a comment\\n   odd\\na: b\\n\n"},
        {"a\n  text: |-\n    x\n      y\n  b: 1", "a\n  text! = x\\n  y\n  b! = 1\n"},
        {"- |-\n  item text", "- = item text\n"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(dump(parseText(c.text)), c.tree) << escaped(c.text);
}

TEST(VTMLParser, NodesRememberTheirLine)
{
    const VTMLDocumentPtr document = parseText("a: 1\n\ntext: |\n  x\n  y\nb\n  c: 2");
    EXPECT_EQ(document->source(), "test.vtml");
    // The parsed document's tag is empty, unlike the "doc" tag from VTMLDocument::create.
    EXPECT_EQ(document->tag(), "");
    EXPECT_EQ(document->findChild("a")->source(), "test.vtml:1");
    EXPECT_EQ(document->findChild("text")->source(), "test.vtml:3");
    EXPECT_EQ(document->findChild("b")->source(), "test.vtml:6");
    EXPECT_EQ(document->findChild("b")->findChild("c")->source(), "test.vtml:7");
}

struct ErrorCase
{
    std::string text;
    std::string message;
};

TEST(VTMLParser, MalformedTextNamesFileAndLine)
{
    // Tabs in indentation are refused even inside a block, and comment lines must also indent by
    // 2. Skipping a level gives the depth error, and an indented first line has no parent.
    const std::vector<ErrorCase> cases{
        {"\tkey: 1", "VTML error in 'test.vtml' at line 1: indentation with tabs are not allowed"},
        {"a\n \tb", "VTML error in 'test.vtml' at line 2: indentation with tabs are not allowed"},
        {"a\n   b: 1", "VTML error in 'test.vtml' at line 2: must indent every 2 spaces"},
        {"a\n # comment", "VTML error in 'test.vtml' at line 2: must indent every 2 spaces"},
        {"a\n    b: 1", "VTML error in 'test.vtml' at line 2: invalid indentation depth, are you indenting correctly?"},
        {"  a: 1", "VTML error in 'test.vtml' at line 1: orphaned node detected (indentation error?): 'a'"},
        {"text: |\n  x\n\tx", "VTML error in 'test.vtml' at line 3: indentation with tabs are not allowed"},
    };
    for (const ErrorCase& c : cases) {
        try {
            parseText(c.text);
            ADD_FAILURE() << "no error for " << escaped(c.text);
        } catch (const VTMLException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << escaped(c.text);
        }
    }
}

// One node line a level, `levels` levels below the document.
std::string nestedText(int levels)
{
    // For example, nestedText(3) is "n\n  n\n    n\n".
    std::string text;
    for (int depth = 0; depth < levels; ++depth)
        text += std::string(2 * static_cast<size_t>(depth), ' ') + "n\n";
    return text;
}

TEST(VTMLParser, NestingIsBoundedAndWhatIsReadIsWrittenBack)
{
    const VTMLDocumentPtr deepest = parseText(nestedText(VTMLNode::MaxDepth));
    const std::string text = deepest->emit();
    // At exactly MaxDepth levels, the emitted text equals the input and parses back to the same
    // text.
    EXPECT_EQ(text, nestedText(VTMLNode::MaxDepth));
    EXPECT_EQ(parseText(text)->emit(), text);

    try {
        parseText(nestedText(VTMLNode::MaxDepth + 1));
        ADD_FAILURE() << "no error";
    } catch (const VTMLException& e) {
        EXPECT_EQ(std::string(e.what()), "VTML error in 'test.vtml' at line 1001: nesting deeper than 1000 levels");
    }
}

TEST(VTMLVariables, DefinitionsAndReferencesResolve)
{
    // References resolve even before their definition ("early" uses "&late"). bg follows inner to
    // color and gets "red". A lone "$" is kept as text.
    const VTMLDocumentPtr document = parseText(
        "&color: red\n"
        "&alias: $color\n"
        "&quoted: \"  spaced  \"\n"
        "fg: $color\n"
        "early: $late\n"
        "&late: 5\n"
        "box\n"
        "  &inner: $&color\n"
        "  bg: $inner\n"
        "  q: $quoted\n"
        "plain: $\n");

    EXPECT_EQ(document->findChild("fg")->value(), "red");
    EXPECT_EQ(document->findChild("early")->value(), "5");
    const VTMLNodePtr box = document->findChild("box");
    EXPECT_EQ(box->findChild("bg")->value(), "red");
    // Followed values are trimmed, unlike the definition's stored text.
    EXPECT_EQ(box->findChild("q")->value(), "spaced");
    EXPECT_EQ(document->findChild("plain")->value(), "$");
    // Definitions keep what was written, and only top-level ones are global.
    EXPECT_EQ(document->findChild("&alias")->value(), "$color");
    // Global values are resolved ("alias" is "red"), while the alias node keeps "$color". "inner",
    // defined inside box, is not global.
    EXPECT_THAT(document->globalVariables(),
                UnorderedElementsAre(Pair("color", "red"), Pair("alias", "red"), Pair("quoted", "  spaced  "),
                                     Pair("late", "5")));
}

TEST(VTMLVariables, OuterVariablesAreVisibleAndUntouched)
{
    const VTMLVariables outer{{"size", "10"}};
    // The document's own definition wins over the outer value, even though it comes after the
    // reference.
    const VTMLDocumentPtr document = parseText("w: $size\n&size: 20\n", outer);
    EXPECT_EQ(document->findChild("w")->value(), "20");
    const VTMLDocumentPtr other = parseText("w: $size\n", outer);
    EXPECT_EQ(other->findChild("w")->value(), "10");
    // outer is passed by const reference and keeps its single entry.
    EXPECT_THAT(outer, ElementsAre(Pair("size", "10")));
}

TEST(VTMLVariables, UndefinedReferencesAreLoggedAndKept)
{
    VTMLDocumentPtr document;
    // "b" is logged twice, once for each reference that reaches it. A definition that fails to
    // resolve is left out of the globals.
    const auto errors = loggedDuring(Fw::LogError, [&] { document = parseText("&a: $b\nx: $a\ny: $nothing"); });
    EXPECT_THAT(errors, ElementsAre("Undefined VTML variable: b", "Undefined VTML variable: b",
                                    "Undefined VTML variable: nothing"));
    EXPECT_EQ(document->findChild("x")->value(), "$a");
    EXPECT_EQ(document->findChild("y")->value(), "$nothing");
    EXPECT_THAT(document->globalVariables(), IsEmpty());
}

TEST(VTMLVariables, CyclesEndWithAnError)
{
    VTMLDocumentPtr document;
    const auto errors = loggedDuring(Fw::LogError, [&] {
        // b and c refer to each other, and self refers to itself. The reference in x stays as
        // written.
        document = parseText("box\n  x: $a\n  &a: $b\n  &b: $c\n  &c: $b\n  &self: $self");
    });
    EXPECT_THAT(errors, testing::Contains("Circular VTML variable reference: b"));
    EXPECT_EQ(document->findChild("box")->findChild("x")->value(), "$a");
}

TEST(VTMLVariables, RedefinitionKeepsOneNodeUnlessTagsDiffer)
{
    EXPECT_THAT(loggedDuring(Fw::LogWarning, [] {
        // The same tag twice is a unique-key replacement in place, so one node remains and no
        // warning is logged.
        const VTMLDocumentPtr document = parseText("&color: red\n&color: blue\nc: $color");
        EXPECT_EQ(dump(document), "&color! = blue\nc! = blue\n");
    }), IsEmpty());

    EXPECT_THAT(loggedDuring(Fw::LogWarning, [] {
        // "& color" is a different tag but names the same variable, so both nodes stay, the later
        // value wins and a warning is logged.
        const VTMLDocumentPtr document = parseText("&color: red\n& color: blue\nc: $color");
        EXPECT_EQ(document->findChild("c")->value(), "blue");
        EXPECT_EQ(document->globalVariables().at("color"), "blue");
    }), ElementsAre("Overriding global VTML variable: color"));
}

TEST(VTMLVariables, ResolvingStopsAtTheDepthBound)
{
    // Trees built elsewhere than the parser may be deeper; below the bound nothing is resolved.
    const VTMLNodePtr root = VTMLNode::create();
    VTMLNodePtr current = root;
    for (int level = 1; level <= VTMLNode::MaxDepth + 1; ++level) {
        const VTMLNodePtr next = VTMLNode::create("n", true);
        next->addChild(VTMLNode::create("w", "$width"));
        current->addChild(next);
        current = next;
    }
    // The root sits at depth 0, so only the last chain node is past the bound, and one error is
    // logged for the whole tree.
    const std::vector<std::string> errors =
        loggedDuring(Fw::LogError, [&] { VTMLParser::resolveVariables(root, {{"width", "42"}}); });
    EXPECT_THAT(errors, ElementsAre("VTML nesting deeper than 1000 levels: variables below '' are left unresolved"));
    EXPECT_EQ(root->findChild("n")->findChild("w")->value(), "42");
    // The deepest node's reference is left as written.
    EXPECT_EQ(current->findChild("w")->value(), "$width");
}

TEST(VTMLVariables, MalformedDefinitionIsLogged)
{
    // Both a bare "&" and "& " with only a space give the same malformed name.
    EXPECT_THAT(loggedDuring(Fw::LogError, [] { parseText("&: 1\nbox\n  & : 2"); }),
                ElementsAre("Malformed VTML variable: &", "Malformed VTML variable: &"));
}

TEST(VTMLVariables, ResolveWorksOnTreesWithoutDocument)
{
    const VTMLNodePtr root = VTMLNode::create();
    root->addChild(VTMLNode::create("w", "$width"));
    // Single quotes around a variable's value are removed when a reference takes it, so "'42'"
    // becomes 42.
    VTMLParser::resolveVariables(root, {{"width", "'42'"}});
    EXPECT_EQ(root->findChild("w")->value(), "42");
}

TEST(VTMLEmitter, CanonicalTextsComeBackUnchanged)
{
    // "b:" and "b" differ only in the unique flag, and both forms come back unchanged.
    const std::vector<std::string> texts{
        "a: 1\nb\n  c: 2\n",
        "a: 1\nb:\n  c: 2\n",
        "list\n  - x\n  -\n  - y\n",
        "n: ~\n- ~\n",
        "text: |\n  line 1\n  \n  line 2\n",
        "text: |-\n  a\n    indented\n",
        "text: |+\n  a\n  \n",
        "https://a.org/x: 1\nhttp://a.org:80/y:\n",
        "- a: b\n",
        "outer\n  inner\n    deepest: value: with colon\n",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(parseText(text)->emit(), text) << escaped(text);
}

TEST(VTMLEmitter, WritesValuesAsTheirTextCast)
{
    // Emit writes the text cast, so quotes are removed, inline lists become items, and references
    // become their values while definitions stay.
    const std::vector<ParseCase> cases{
        {"q: \"a\\\"b\"", "q: a\"b\n"},
        {"items: [x, y]", "items:\n  - x\n  - y\n"},
        {"&v: 7\nw: $v", "&v: 7\nw: 7\n"},
        {"tag\n  - one", "tag\n  - one\n"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parseText(c.text)->emit(), c.tree) << escaped(c.text);
}

TEST(VTMLEmitter, UrlKeysWithAValueEndingInAColonReadBack)
{
    // Each value ends in a colon or spaces that a URL key could absorb. The node with a child is
    // compared by its text cast, since the emitter may quote that one.
    for (const std::string value : {"a:", "http://b.org:", "x: y:", "a:  ", "say \"hi\" \\ here:"}) {
        const VTMLDocumentPtr document = VTMLDocument::create();
        document->addChild(VTMLNode::create("https://a.org/x", value));
        const VTMLNodePtr withChild = VTMLNode::create("http://a.org:80/y", value);
        withChild->addChild(VTMLNode::create("c", "1"));
        document->addChild(withChild);

        // Parsing the emitted text must give back both keys with their values.
        const VTMLDocumentPtr back = parseText(document->emit());
        ASSERT_EQ(back->allChildren().size(), 2u) << escaped(document->emit());
        const VTMLNodePtr first = back->allChildren()[0];
        EXPECT_EQ(first->tag(), "https://a.org/x") << value;
        EXPECT_EQ(first->value(), value);
        const VTMLNodePtr second = back->allChildren()[1];
        EXPECT_EQ(second->tag(), "http://a.org:80/y") << value;
        EXPECT_EQ(second->valueAs<std::string>(), value);
        EXPECT_EQ(second->childValueOr("c", ""), "1") << value;
    }
}

TEST(VTMLEmitter, ValuesThatWouldReadBackChangedAreQuoted)
{
    // The stored value, and its line as written: plain, in quotes, or as a block when quotes cannot hold it.
    const std::vector<ParseCase> cases{
        {"a: b", "k: a: b"},
        {"say \"hi\" C:\\temp", "k: say \"hi\" C:\\temp"},
        {"$", "k: $"},
        {" x", "k: \" x\""},
        {"x\t", "k: \"x\t\""},
        {"~", "k: \"~\""},
        {"[a]", "k: \"[a]\""},
        {"|-", "k: \"|-\""},
        {"$x", "k: \"$x\""},
        // Its text cast is "q" in quotes.
        {"\"\\\"q\\\"\"", "k: \"\\\"q\\\"\""},
        {"a\n \nb", "k: \"a\\n \\nb\""},
        {" C:\\temp", "k: |-\n   C:\\temp"},
        // Cannot be held: written as before.
        {"[C:\\temp]", "k: [C:\\temp]"},
    };
    for (const ParseCase& c : cases) {
        const VTMLNodePtr node = VTMLNode::create("k", std::string());
        node->setValue(c.text);
        EXPECT_EQ(node->emit(), c.tree) << escaped(c.text);
        // valueProblem returns empty when the value can be written to read back unchanged, and
        // only those values get the round-trip check.
        if (!VTMLEmitter::valueProblem(*node).empty())
            continue;
        const VTMLNodePtr back = parseText(node->emit() + "\n")->findChild("k");
        ASSERT_NE(back, nullptr) << escaped(c.text);
        EXPECT_EQ(back->valueAs<std::string>(), node->valueAs<std::string>());
    }
    // "[C:\\temp]" reads as a list unquoted and would lose its backslash sequences quoted, so it
    // is written as-is and reported.
    EXPECT_EQ(VTMLEmitter::valueProblem(*VTMLNode::create("k", "[C:\\temp]")),
              "it would read back as a list, and quoting cannot hold its backslash sequences");

    // A definition keeps "$" values in the tree; list items are quoted like any value.
    EXPECT_EQ(VTMLNode::create("&v", "$w")->emit(), "&v: $w");
    const VTMLNodePtr list = VTMLNode::create("l", true);
    list->appendValue("~");
    list->appendValue("x");
    // appendValue adds each item as a list child, and node emit has no final line feed.
    EXPECT_EQ(list->emit(), "l:\n  - \"~\"\n  - x");
}

TEST(VTMLEmitter, ValueOverSeveralLinesWithEntriesBelowIsQuoted)
{
    const VTMLDocumentPtr document = VTMLDocument::create();
    const VTMLNodePtr text = VTMLNode::create("text", "a\nb");
    text->addChild(VTMLNode::create("c", "1"));
    document->addChild(text);
    // With entries below it, the value is quoted with an escaped line feed instead of being
    // written as a block.
    EXPECT_EQ(document->emit(), "text: \"a\\nb\"\n  c: 1\n");
    const VTMLNodePtr back = parseText(document->emit())->findChild("text");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->valueAs<std::string>(), "a\nb");
    EXPECT_EQ(back->childValueOr("c", ""), "1");
}

TEST(VTMLEmitter, NodeEmitStartsAtDepthZero)
{
    const VTMLDocumentPtr document = VTMLDocument::create();
    document->addChild(VTMLNode::create("a", "1"));
    const VTMLNodePtr b = VTMLNode::create("b", false);
    b->addChild(VTMLNode::create("c", "2"));
    document->addChild(b);

    EXPECT_EQ(document->emit(), "a: 1\nb\n  c: 2\n");
    // A node emits from depth 0 with no trailing line feed, while the document adds one after
    // every line.
    EXPECT_EQ(b->emit(), "b\n  c: 2");
    b->setUnique(true);
    EXPECT_EQ(document->emit(), "a: 1\nb:\n  c: 2\n");

    const VTMLNodePtr multi = VTMLNode::create("m", "x\ny\n\n");
    // The two trailing line feeds select "|+". The last, empty line is written as its indentation
    // alone.
    EXPECT_EQ(multi->emit(), "m: |+\n  x\n  y\n  ");
}

} // namespace
