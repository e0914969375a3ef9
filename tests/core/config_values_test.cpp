/*
 * Tests that Config keeps each value through a save and a reload of "/values.vtml": a value set
 * with setValue, setList or setNode either reads back unchanged or is refused with exactly one
 * logged error, and a refused set leaves the earlier value in place. One shared table of ValueCase
 * entries drives the first and third tests. Each test first loads the missing file, so save()
 * writes to that path and a second Config can reload it. Quoted inputs, bad entry names and
 * multi-line entry values that have children are covered on their own. The last test pins the
 * exact file text for ordinary values.
 */
#include "core/config.h"
#include "work_dir_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using ConfigValuesTest = WorkDirTest;

// Ending added to every problem text for a value that neither quotes nor a block can carry;
// expected messages are built by concatenation, so this wording must match Config's message
// character for character.
constexpr const char* QuotingFails = ", and quoting cannot hold its backslash sequences";

// One value to try, plus the refusal reason that is expected for it. The tests branch on
// problem.empty() to choose between read-back checks and refusal checks.
struct ValueCase
{
    std::string value;
    // Why the file cannot hold the value; empty when it reads back.
    std::string problem;
};

// Values that a plain "key: value" line or a block would give back changed, values that always read back,
// and the few that neither quotes nor a block can hold.
const std::vector<ValueCase>& valueCases()
{
    // Static, so the table is built once and the returned reference stays valid for every caller.
    // The accepted cases cover edge blanks, list and block markers, "$" and "&" texts,
    // comment-like and key-like texts, empty text, multi-line text, quotes and backslashes; only
    // the last three are refused.
    static const std::vector<ValueCase> cases{
        {" x", ""},
        {"x ", ""},
        {"\tx\r", ""},
        {"   ", ""},
        {"~", ""},
        {"[a]", ""},
        {"[]", ""},
        {"|", ""},
        {"|-", ""},
        {"|+", ""},
        {"$x", ""},
        {"$&x", ""},
        {" $ x ", ""},
        {"$", ""},
        {"a: b", ""},
        {"#x", ""},
        {"//x", ""},
        {"- x", ""},
        {"", ""},
        {"line 1\nline 2", ""},
        {"line 1\n\n\n", ""},
        {"\n", ""},
        {"a\n  \nb", ""},
        {"$x\nmore", ""},
        {"[a,\nb]", ""},
        {"say \"hi\"", ""},
        {"\"x", ""},
        {"x\"", ""},
        {"\\\"", ""},
        {"C:\\temp\\new", ""},
        {" C:\\temp", ""},
        {"\\t\n  \n\\n", "it has a line of nothing but blanks" + std::string(QuotingFails)},
        {"[C:\\temp]", "it would read back as a list" + std::string(QuotingFails)},
        {"$HOME\\new", "it would read back as a variable reference" + std::string(QuotingFails)},
    };
    return cases;
}

// Builds the whole logged error for a key, with the file name fixed to '/values.vtml'; for
// example, refusal("k31", "x") gives "Unable to set 'k31' in configuration file '/values.vtml':
// x".
std::string refusal(const std::string& key, const std::string& problem)
{
    return "Unable to set '" + key + "' in configuration file '/values.vtml': " + problem;
}

TEST_F(ConfigValuesTest, ValuesComeBackFromTheFileAsTheyWereSetOrAreRefused)
{
    Config config;
    // The file is not there yet, so load fails, but the path is still used by the save below.
    EXPECT_FALSE(config.load("/values.vtml"));
    // A "$x" read as a reference would take this definition's text.
    config.setValue("&x", "defined");

    const std::vector<ValueCase>& cases = valueCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ValueCase& c = cases[i];
        // Keys "k0", "k1", ... follow the table index, so the reread loop can find each case
        // again; indices 31 to 33 are the refused ones.
        const std::string key = "k" + std::to_string(i);
        // Gives a refused set a known value that it must leave in place.
        config.setValue(key, "before");
        // Taken after the "before" set, so only errors from the set under test are counted.
        const LogMark mark;
        config.setValue(key, c.value);
        if (c.problem.empty()) {
            EXPECT_THAT(mark.texts(Fw::LogError), IsEmpty()) << key;
            EXPECT_EQ(config.getValue(key), c.value) << key;
        } else {
            EXPECT_THAT(mark.texts(Fw::LogError),
                        ElementsAre(refusal(key, "a settings file cannot hold that value: " + c.problem)));
            // A refused set changes nothing.
            EXPECT_EQ(config.getValue(key), "before") << key;
        }
    }
    ASSERT_TRUE(config.save());

    // Reading the saved file must log no error, so every written value has to parse back cleanly.
    const LogMark reading;
    Config reread;
    ASSERT_TRUE(reread.load("/values.vtml"));
    EXPECT_THAT(reading.texts(Fw::LogError), IsEmpty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        // On failure, the message shows the file as written, so the way a value was encoded can be
        // seen.
        EXPECT_EQ(reread.getValue(key), cases[i].problem.empty() ? cases[i].value : "before")
            << key << " in\n" << fileOnDisk("values.vtml");
    }
    EXPECT_EQ(reread.getValue("&x"), "defined");
}

TEST_F(ConfigValuesTest, ValuesInQuotesAreReadAsTheirTextBeforeAndAfterASave)
{
    // Set in quotes with escapes, and the text getValue gives for it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\"a\\tb\"", "a\tb"},
        {"\"\\\"x\\\"\"", "\"x\""},
        {"\" padded \"", " padded "},
        {"\"\"", ""},
        {"\"", ""},
    };
    Config config;
    EXPECT_FALSE(config.load("/values.vtml"));
    for (size_t i = 0; i < cases.size(); ++i) {
        // getValue already returns the unescaped text before any save; a lone quote mark gives
        // empty text.
        config.setValue("q" + std::to_string(i), cases[i].first);
        EXPECT_EQ(config.getValue("q" + std::to_string(i)), cases[i].second) << cases[i].first;
    }
    ASSERT_TRUE(config.save());

    Config reread;
    // After the reload the text is the same, so the save writes these values in a form that reads
    // back as their text and not as the quoted input.
    ASSERT_TRUE(reread.load("/values.vtml"));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reread.getValue("q" + std::to_string(i)), cases[i].second) << cases[i].first;
}

TEST_F(ConfigValuesTest, ListItemsAndNodeEntriesComeBackOrAreRefused)
{
    Config config;
    EXPECT_FALSE(config.load("/values.vtml"));

    // The accepted values in table order; the position of each in this vector numbers its "listN"
    // and "nodeN" copy.
    std::vector<std::string> kept;
    for (const ValueCase& c : valueCases()) {
        const LogMark mark;
        // "list" and "node" are overwritten by every case, so accepted values are copied to
        // numbered keys before the next case replaces them.
        config.setList("list", {"first", c.value});
        const VTMLNodePtr node = VTMLNode::create();
        node->addChild(VTMLNode::create("entry", c.value));
        // The same value is stored both as the named child "entry" and as a second child; the
        // reread checks expect the appended value at allChildren()[1].
        node->appendValue(c.value);
        config.setNode("node", node);
        if (c.problem.empty()) {
            EXPECT_THAT(mark.texts(Fw::LogError), IsEmpty()) << c.value;
            config.setList("list" + std::to_string(kept.size()), {"first", c.value});
            config.setNode("node" + std::to_string(kept.size()), node);
            kept.push_back(c.value);
        } else {
            // One error for each set, with the list first and then the node, in the order the sets
            // were made.
            EXPECT_THAT(mark.texts(Fw::LogError),
                        ElementsAre(refusal("list", "a settings file cannot hold the value of a list item in it: " +
                                                        c.problem),
                                    refusal("node", "a settings file cannot hold the value of its entry 'entry': " +
                                                        c.problem)));
        }
    }
    ASSERT_TRUE(config.save());

    Config reread;
    ASSERT_TRUE(reread.load("/values.vtml"));
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]);
        EXPECT_THAT(reread.getList("list" + std::to_string(i)), ElementsAre("first", kept[i]));
        const VTMLNodePtr node = reread.getNode("node" + std::to_string(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->childValueOr("entry", "missing"), kept[i]);
        ASSERT_EQ(node->allChildren().size(), 2u);
        EXPECT_EQ(node->allChildren()[1]->valueAs<std::string>(), kept[i]);
    }
}

TEST_F(ConfigValuesTest, NodeEntriesWithNamesOrValuesTheFileCannotHoldAreRefused)
{
    Config config;
    EXPECT_FALSE(config.load("/values.vtml"));

    // Names that would be cut at the colon, read as a list item, or break the indentation.
    for (const std::string name : {"a:b", "-x", " x"}) {
        const VTMLNodePtr node = VTMLNode::create();
        // The bad name sits one level down, under "inner", so the check must walk nested entries.
        node->addChild(VTMLNode::create("inner", false));
        node->allChildren().front()->addChild(VTMLNode::create(name, "1"));
        const LogMark mark;
        config.setNode("panel", node);
        // setNode, mergeNode and getOrCreateNode each refuse the node and log the same error, so
        // three identical errors are expected. getOrCreateNode hands back the node it was given,
        // and nothing is stored under "panel".
        config.mergeNode("panel", node);
        EXPECT_EQ(config.getOrCreateNode("panel", node), node);
        EXPECT_FALSE(config.exists("panel"));
        const std::string error =
            refusal("panel", "a settings file cannot hold the name '" + name + "' of an entry in it");
        EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(error, error, error));
    }

    // An entry whose value spans several lines has entries of its own: a block would take them in, so it
    // is quoted; only a value that quotes cannot hold either is refused.
    for (const std::string value : {"line 1\nline 2", "C:\\temp\nD:\\new"}) {
        const VTMLNodePtr node = VTMLNode::create();
        const VTMLNodePtr text = VTMLNode::create("text", value);
        text->addChild(VTMLNode::create("below", "1"));
        node->addChild(text);
        // Only the value with backslashes is refused, because quoting cannot hold its backslash
        // sequences; the plain two-line value is stored under "kept".
        config.setNode(value.starts_with('C') ? "refused" : "kept", node);
    }
    // Contains is used rather than ElementsAre, since the refusals from the name loop were logged
    // earlier in this test.
    EXPECT_THAT(logged(Fw::LogError),
                testing::Contains(refusal("refused", "a settings file cannot hold the value of its entry 'text': as "
                                                     "a block it would take in the entries below it" +
                                                         std::string(QuotingFails))));
    EXPECT_FALSE(config.exists("refused"));

    // The node's own value is the key's value.
    const VTMLNodePtr withValue = VTMLNode::create("any", "[C:\\temp]");
    config.setNode("own", withValue);
    EXPECT_THAT(logged(Fw::LogError),
                testing::Contains(refusal("own", "a settings file cannot hold that value: it would read back as a "
                                                 "list" + std::string(QuotingFails))));

    ASSERT_TRUE(config.save());
    Config reread;
    ASSERT_TRUE(reread.load("/values.vtml"));
    const VTMLNodePtr kept = reread.getNode("kept");
    ASSERT_NE(kept, nullptr);
    const VTMLNodePtr text = kept->findChild("text");
    ASSERT_NE(text, nullptr);
    // The two-line value reads back whole and its child "below" is still there, so the quoted form
    // did not swallow the child.
    EXPECT_EQ(text->valueAs<std::string>(), "line 1\nline 2");
    EXPECT_EQ(text->childValueOr("below", ""), "1");
    EXPECT_FALSE(reread.exists("own"));
}

TEST_F(ConfigValuesTest, OrdinaryValuesAreWrittenAsBefore)
{
    Config config;
    EXPECT_FALSE(config.load("/values.vtml"));
    config.setValue("volume", "80");
    config.setValue("name", "say \"hi\": C:\\temp");
    config.setValue("motd", "line 1\nline 2\n");
    config.setList("recent", {"a", "b c"});
    config.setValue("padded", " x");
    ASSERT_TRUE(config.save());
    // Plain values are written bare even when they hold quotes, a colon or backslashes. The
    // two-line text becomes a "|" block indented by two spaces, list items become "- " lines, and
    // only the value with a leading blank gets quotes.
    EXPECT_EQ(fileOnDisk("values.vtml"), "volume: 80\nname: say \"hi\": C:\\temp\nmotd: |\n  line 1\n  line 2\n"
                                         "recent:\n  - a\n  - b c\npadded: \" x\"\n");
}

} // namespace
