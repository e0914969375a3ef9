/*
 * Tests stdext::two_ended_vector with elements that remember their slot, as reported through the
 * callback passed to insert and erase. After each edit the tests check the order, against a
 * written list or a plain vector. They also check that every remembered slot still finds its
 * element, with slot minus front_slot equal to its position. Further tests cover front room being
 * given back, find_from_ends, erase_if, at, and front_slot returning to 0 once the list is
 * emptied.
 */
#include "core/two_ended_vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// An element that remembers the slot the list last reported for it, as a widget does.
struct Tracked
{
    int value = 0;
    // The slot sits behind a shared_ptr, so every copy of an element shares one counter, and
    // noteSlot can update it through a const reference.
    std::shared_ptr<size_t> slot = std::make_shared<size_t>(0);
};

using List = stdext::two_ended_vector<Tracked>;

// Passed as the slot callback to insert and erase, and also called directly after pushes. It
// writes through the shared pointer, so a const element suffices.
void noteSlot(const Tracked& element, size_t slot) { *element.slot = slot; }

std::vector<int> values(const List& list)
{
    std::vector<int> out;
    for (const Tracked& element : list)
        out.push_back(element.value);
    return out;
}

// Every element's remembered slot finds it, and gives its position.
void expectSlotsFindElements(const List& list)
{
    for (size_t position = 0; position < list.size(); ++position) {
        const size_t slot = *list[position].slot;
        ASSERT_TRUE(list.holds_slot(slot)) << "position " << position;
        EXPECT_EQ(list.at_slot(slot).value, list[position].value);
        EXPECT_EQ(slot - list.front_slot(), position);
    }
}

Tracked pushed(List& list, int value)
{
    Tracked element{value};
    list.push_back(element);
    // Slots are absolute: the new last element is at front_slot + size - 1. The returned copy
    // shares its slot counter with the stored element.
    noteSlot(element, list.front_slot() + list.size() - 1);
    return element;
}

} // namespace

TEST(TwoEndedVector, ErasingAndInsertingKeepTheOrderAndTheSlots)
{
    struct Case
    {
        const char* name;
        std::vector<size_t> erasedPositions;
        std::vector<int> left;
    };
    for (const Case& test : std::vector<Case>{
             {"first", {0}, {1, 2, 3, 4, 5}},
             {"last", {5}, {0, 1, 2, 3, 4}},
             {"near the front", {1}, {0, 2, 3, 4, 5}},
             {"near the back", {4}, {0, 1, 2, 3, 5}},
             {"all from the front", {0, 0, 0, 0, 0, 0}, {}},
             {"all from the back", {5, 4, 3, 2, 1, 0}, {}},
             {"every other", {1, 2, 3}, {0, 2, 4}},
         }) {
        List list;
        for (int value = 0; value < 6; ++value)
            pushed(list, value);
        // Positions are applied one after another to the shrinking list, so {1, 2, 3} removes the
        // values 1, 3 and 5.
        for (const size_t position : test.erasedPositions)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(position), noteSlot);
        EXPECT_THAT(values(list), ElementsAreArray(test.left)) << test.name;
        expectSlotsFindElements(list);
        // The room left at the front takes an insertion there, and the list still reads in order.
        list.insert(list.begin(), Tracked{-1}, noteSlot);
        // Records the new front element's slot, so the slot check below covers it too.
        noteSlot(list.front(), list.front_slot());
        EXPECT_EQ(list.front().value, -1) << test.name;
        EXPECT_EQ(list.size(), test.left.size() + 1) << test.name;
        expectSlotsFindElements(list);
    }
}

TEST(TwoEndedVector, RandomEditsMatchAPlainVector)
{
    // A fixed seed makes the 4000 steps the same on every run, so a reported failing step can be
    // reproduced.
    std::mt19937 random(7);
    List list;
    std::vector<int> reference;
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
        // An insert is forced on an empty list and otherwise chosen 45% of the time. An insert may
        // go at position size, at the end; an erase only at an existing element.
        const bool insert = reference.empty() || random() % 100 < 45;
        const size_t position = reference.empty() ? 0 : random() % (reference.size() + (insert ? 1 : 0));
        if (insert) {
            const auto at = list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), Tracked{next}, noteSlot);
            noteSlot(*at, list.front_slot() + position);
            reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(position), next++);
        } else {
            const auto after = list.erase(list.begin() + static_cast<std::ptrdiff_t>(position), noteSlot);
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(position));
            // erase must return an iterator to the element that moved into the erased position, at
            // the same offset from begin.
            ASSERT_EQ(after - list.begin(), static_cast<std::ptrdiff_t>(position));
        }
        ASSERT_THAT(values(list), ElementsAreArray(reference)) << "step " << step;
        expectSlotsFindElements(list);
    }
}

TEST(TwoEndedVector, FrontRoomIsGivenBackAndSearchesReachBothEnds)
{
    List list;
    for (int value = 0; value < 1000; ++value)
        pushed(list, value);
    for (int value = 0; value < 990; ++value)
        list.erase(list.begin(), noteSlot);
    // The room left by 990 removals went back once it outgrew the elements.
    EXPECT_LE(list.front_slot(), 16u);
    EXPECT_THAT(values(list), ElementsAre(990, 991, 992, 993, 994, 995, 996, 997, 998, 999));
    expectSlotsFindElements(list);

    // is(n) builds a predicate for value n. 999 and 990 sit at the two ends and 995 in the middle,
    // while 5 was erased, so that search must give end().
    const auto is = [](int wanted) { return [wanted](const Tracked& element) { return element.value == wanted; }; };
    EXPECT_EQ(list.find_from_ends(is(999))->value, 999);
    EXPECT_EQ(list.find_from_ends(is(990))->value, 990);
    EXPECT_EQ(list.find_from_ends(is(995))->value, 995);
    EXPECT_EQ(list.find_from_ends(is(5)), list.end());

    // erase_if returns the number removed: the five even values among 990 to 999.
    EXPECT_EQ(list.erase_if([](const Tracked& element) { return element.value % 2 == 0; }), 5u);
    EXPECT_THAT(values(list), ElementsAre(991, 993, 995, 997, 999));
    // Five elements remain, so index 5 is one past the end.
    EXPECT_THROW(list.at(5), std::out_of_range);
    while (!list.empty())
        list.pop_back();
    EXPECT_EQ(list.front_slot(), 0u);
}
