// Paperdolls as a model: the registry, clones, the settings, and a creature's list of them with its script
// events. Their drawing is in creature_draw_test.cpp.
#include "client/map/paperdoll_manager.h"
#include "support/log_history.h"
#include "world_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Registers Paperdoll with Lua and gives scripts an events table and a wearer, so each test can
// read back which handlers ran, in what order and with which creature.
class PaperdollTest : public WorldTest
{
protected:
    // The class is registered before any paperdoll is pushed, and wearer is creature 42, which
    // every handler made by paperdoll() compares its argument against.
    void SetUp() override
    {
        WorldTest::SetUp();
        g_lua.registerClass<Paperdoll>();
        runLua("events = {}");
        wearer = creature(42);
        g_lua.pushObject(wearer);
        g_lua.setGlobal("wearer");
    }

    // Clearing the registry keeps ids from leaking into the next test, where registerPaperdoll
    // would refuse them as already taken.
    void TearDown() override
    {
        g_paperdolls.clear();
        WorldTest::TearDown();
    }

    // A paperdoll of creature 1 that writes its attach and detach events as "onAttach<tag>".
    PaperdollPtr paperdoll(uint16_t id, uint8_t priority, const std::string& tag)
    {
        auto made = std::make_shared<Paperdoll>();
        made->setId(id);
        made->setPriority(priority);
        g_lua.pushObject(made);
        g_lua.setGlobal("pd");
        // A handler appends its tag, plus '?' when it is passed a creature other than the wearer,
        // so a wrong argument shows up as, for example, "onAttachA?".
        runLua("pd.onAttach = function(self, c) table.insert(events, 'onAttach" + tag +
               "' .. (c == wearer and '' or '?')) end\n"
               "pd.onDetach = function(self, c) table.insert(events, 'onDetach" + tag +
               "' .. (c == wearer and '' or '?')) end");
        return made;
    }

    // Returns the events so far and empties the table, so each check sees only the events since
    // the previous call.
    std::vector<std::string> events()
    {
        auto list = evalLua<std::vector<std::string>>("events");
        runLua("events = {}");
        return list;
    }

    // Lists the priorities of the creature's paperdolls in the order it keeps them.
    static std::vector<uint8_t> priorities(const CreaturePtr& creature)
    {
        std::vector<uint8_t> list;
        for (const auto& attached : creature->getPaperdolls())
            list.push_back(attached->getPriority());
        return list;
    }

    CreaturePtr wearer;
};

} // namespace

TEST_F(PaperdollTest, TheRegistryRefusesATakenIdAndAnUnknownOneWithTheirMessages)
{
    const LogMark logMark;
    // Registers id 7 with thing id 1.
    const PaperdollPtr first = g_paperdolls.registerPaperdoll(7, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getThingId(), 1);
    // A second registration of id 7 fails with nullptr and leaves the first in place; each refusal
    // logs one error, in call order.
    EXPECT_EQ(g_paperdolls.registerPaperdoll(7, 2), nullptr);
    EXPECT_EQ(g_paperdolls.getById(8), nullptr);
    EXPECT_THAT(logMark.texts(Fw::LogError),
                ElementsAre("PaperdollManager::register(7, 2): has already been registered.",
                            "PaperdollManager::getById(8): not found."));

    // The template itself, its creature thing type resolved.
    const PaperdollPtr found = g_paperdolls.getById(7);
    EXPECT_EQ(found, first);
    // getById resolves the thing id in the creature category.
    EXPECT_EQ(found->getThingType(), g_things.getRawThingType(1, ThingCategoryCreature));
    g_paperdolls.remove(7);
    EXPECT_EQ(g_paperdolls.getById(7), nullptr);
}

TEST_F(PaperdollTest, ATemplateOfNoCreatureThingTypeIsRefusedEachTime)
{
    const LogMark logMark;
    // Registration itself succeeds; the failure comes at lookup, and it is logged again on every
    // lookup.
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(3, 3)); // the dat has creatures 1 and 2
    EXPECT_EQ(g_paperdolls.getById(3), nullptr);
    EXPECT_EQ(g_paperdolls.getById(3), nullptr);
    EXPECT_THAT(logMark.texts(Fw::LogError), ElementsAre("PaperdollManager::getById(3): invalid thing with id 3.",
                                                         "PaperdollManager::getById(3): invalid thing with id 3."));
    // Thing id 0 draws nothing but is no error.
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(4, 0));
    EXPECT_TRUE(g_paperdolls.getById(4));
}

TEST_F(PaperdollTest, SettingsStoreAsTheyAreRead)
{
    Paperdoll doll;
    doll.setSpeed(1.5f);
    EXPECT_FLOAT_EQ(doll.getSpeed(), 1.5f);
    doll.setOpacity(0.5f);
    EXPECT_FLOAT_EQ(doll.getOpacity(), 0.5f);

    // Addons behave as a bit mask: hasAddon(n) holds when all of n's bits are set, so 0 always
    // holds; setAddon(2) makes 1 | 2 = 3, and removeAddon(1) leaves 3 & ~1 = 2.
    doll.setAddons(1);
    EXPECT_TRUE(doll.hasAddon(0));
    EXPECT_TRUE(doll.hasAddon(1));
    EXPECT_FALSE(doll.hasAddon(3));
    doll.setAddon(2);
    EXPECT_TRUE(doll.hasAddon(3));
    doll.removeAddon(1);
    EXPECT_EQ(doll.getAddons(), 2u);

    Outfit outfit;
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    doll.setColorByOutfit(outfit);
    EXPECT_THAT((std::vector<int>{doll.getHeadColor(), doll.getBodyColor(), doll.getLegsColor(), doll.getFeetColor()}),
                ElementsAre(1, 2, 3, 4));

    // The plain offset applies to every unmounted direction, while a mounted direction without its
    // own offset gives (0, 0).
    doll.setOffset(5, -6);
    doll.setMountDirOffset(Vtr::South, 7, 8, false);
    EXPECT_EQ(doll.getOffset(Vtr::West, false), Point(5, -6));
    EXPECT_EQ(doll.getOffset(Vtr::West, true), Point(0, 0));
    EXPECT_EQ(doll.getOffset(Vtr::South, true), Point(7, 8));
    // The last argument of setMountDirOffset set mounted South as not on top; unmounted South
    // keeps the default of on top.
    EXPECT_FALSE(doll.isOnTop(Vtr::South, true));
    EXPECT_TRUE(doll.isOnTop(Vtr::South, false));
}

TEST_F(PaperdollTest, ADirectionBeyondWestChangesNothingAndWarns)
{
    const LogMark logMark;
    Paperdoll doll;
    // Each of the four calls uses a direction past West, so each logs one warning and leaves every
    // direction's offset and on-top flag at their defaults.
    doll.setDirOffset(4, 1, 1, false);
    doll.setMountDirOffset(9, 1, 1, false);
    doll.setOnTopByDir(4, false);
    doll.setMountOnTopByDir(200, false);
    for (uint8_t direction = 0; direction < Paperdoll::DirectionCount; ++direction) {
        for (const bool mounted : {false, true}) {
            EXPECT_TRUE(doll.isOnTop(direction, mounted));
            EXPECT_EQ(doll.getOffset(direction, mounted), Point(0, 0));
        }
    }
    EXPECT_EQ(logMark.texts(Fw::LogWarning).size(), 4u);
}

TEST_F(PaperdollTest, ResetKeepsPriorityColoursSpeedAndOpacity)
{
    Paperdoll doll;
    doll.setPriority(3);
    doll.setColor(9);
    doll.setSpeed(2.0f);
    doll.setOpacity(0.4f);
    doll.setAddons(5);
    doll.setOnlyAddon(true);
    doll.setCanDrawOnUI(false);
    doll.setSizeFactor(2.0f);
    doll.setOnTop(false);
    doll.setMountOffset(3, 3);
    // reset keeps the priority, colour, speed and opacity. It clears the addons and the only-addon
    // flag, turns drawing on the UI back on, returns the size factor to 1, and restores on-top and
    // the zero offset for mounted directions.
    doll.reset();
    EXPECT_EQ(doll.getPriority(), 3);
    EXPECT_EQ(doll.getFeetColor(), 9);
    EXPECT_FLOAT_EQ(doll.getSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(doll.getOpacity(), 0.4f);
    EXPECT_EQ(doll.getAddons(), 0u);
    EXPECT_FALSE(doll.isOnlyAddon());
    EXPECT_TRUE(doll.canDrawOnUI());
    EXPECT_FLOAT_EQ(doll.getSizeFactor(), 1.0f);
    EXPECT_TRUE(doll.isOnTop(Vtr::East, true));
    EXPECT_EQ(doll.getOffset(Vtr::East, true), Point(0, 0));
}

TEST_F(PaperdollTest, ClonesShareTheScriptFieldsAndLeaveThemToTheTemplate)
{
    const PaperdollPtr original = g_paperdolls.registerPaperdoll(7, 1);
    original->setPriority(4);
    original->setAddons(2);
    g_lua.pushObject(original);
    g_lua.setGlobal("template");
    runLua("template.tag = 'cape'");
    {
        // The clone is a separate object that copies priority, addons and thing type, and it reads
        // Lua fields set on the template.
        const PaperdollPtr copy = g_paperdolls.getById(7)->clone();
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->getPriority(), 4);
        EXPECT_EQ(copy->getAddons(), 2u);
        EXPECT_EQ(copy->getThingType(), original->getThingType());
        g_lua.pushObject(copy);
        g_lua.setGlobal("copy");
        EXPECT_EQ(evalLua<std::string>("copy.tag"), "cape");
        // A field written through the clone survives the clone's collection, because it lands in
        // the fields the clone shares with the template.
        runLua("copy.more = 1; copy = nil; collectgarbage()");
    }
    EXPECT_EQ(evalLua<std::string>("template.tag"), "cape");
    EXPECT_EQ(evalLua<int>("template.more"), 1);
}

TEST_F(PaperdollTest, AttachingKeepsPriorityOrderAndTellsTheScriptsOnTheNextPass)
{
    const PaperdollPtr a = paperdoll(1, 2, "A");
    const PaperdollPtr b = paperdoll(2, 1, "B");
    const PaperdollPtr c = paperdoll(3, 2, "C");
    // Priorities 2, 1 and 2 sort to b, a, c; equal priorities keep their attach order, and
    // attaching nullptr adds nothing.
    wearer->attachPaperdoll(a);
    wearer->attachPaperdoll(b);
    wearer->attachPaperdoll(c);
    wearer->attachPaperdoll(nullptr);
    EXPECT_THAT(wearer->getPaperdolls(), ElementsAre(b, a, c));
    EXPECT_THAT(priorities(wearer), ElementsAre(1, 2, 2));
    EXPECT_THAT(events(), IsEmpty()) << "onAttach waits for the dispatcher";
    g_dispatcher.poll();
    EXPECT_THAT(events(), ElementsAre("onAttachA", "onAttachB", "onAttachC"));

    EXPECT_EQ(wearer->getPaperdollById(3), c);
    EXPECT_TRUE(wearer->hasPaperdoll(2));
    // Detaching reports success only when a paperdoll went, and its onDetach runs at once, without
    // a dispatcher pass.
    EXPECT_TRUE(wearer->detachPaperdollById(2));
    EXPECT_FALSE(wearer->detachPaperdollById(2));
    EXPECT_THAT(events(), ElementsAre("onDetachB"));

    // By slot removes every paperdoll of priority 2, here both a and c, in list order.
    EXPECT_TRUE(wearer->detachPaperdollBySlot(2));
    EXPECT_FALSE(wearer->detachPaperdollBySlot(2));
    EXPECT_THAT(events(), ElementsAre("onDetachA", "onDetachC"));
    EXPECT_THAT(wearer->getPaperdolls(), IsEmpty());

    wearer->attachPaperdoll(a);
    wearer->attachPaperdoll(b);
    wearer->clearPaperdolls();
    EXPECT_THAT(wearer->getPaperdolls(), IsEmpty());
    g_dispatcher.poll();
    // Clearing fires onDetach at once, in list order (b before a by priority), while the attach
    // events of that pass still wait for the poll and so come after.
    EXPECT_THAT(events(), ElementsAre("onDetachB", "onDetachA", "onAttachA", "onAttachB"));
}

TEST_F(PaperdollTest, PaperdollsWithAThingTypeFollowTheCreaturesDrawingDirection)
{
    // This is the registered template with thing type 1; bare, made by paperdoll(), gets no thing
    // type.
    const PaperdollPtr dressed = g_paperdolls.registerPaperdoll(1, 1);
    ASSERT_TRUE(g_paperdolls.getById(1));
    const PaperdollPtr bare = paperdoll(2, 1, "B");
    const CreaturePtr fresh = creature(43);
    const PaperdollPtr first = g_paperdolls.getById(1)->clone();
    fresh->attachPaperdoll(first);
    EXPECT_EQ(first->getDirection(), Vtr::South) << "a new creature faces south";
    wearer->setDirection(Vtr::West);
    wearer->attachPaperdoll(dressed);
    wearer->attachPaperdoll(bare);
    EXPECT_EQ(dressed->getDirection(), Vtr::West) << "attached facing the creature's way";
    wearer->setDirection(Vtr::NorthEast);
    // A diagonal facing is reported as East for a paperdoll with a thing type.
    EXPECT_EQ(dressed->getDirection(), Vtr::East);
    // bare was attached while the wearer faced West and does not follow the later turn.
    EXPECT_EQ(bare->getDirection(), Vtr::West) << "a paperdoll without a thing type keeps its direction";
}
