// g_game's channel, report, text and dialog actions and Creature.sendTyping as scripts call them: offline each
// takes its arguments and sends nothing. What they send online is in the protocol's case table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"

TEST_F(ClientApiTest, ChannelDialogAndReportActionsAreQuietOffline)
{
    expectPasses({"ChannelActions", R"(
        g_game.openPrivateChannel('Abc')
        g_game.requestChannels()
        g_game.joinChannel(5)
        g_game.leaveChannel(65535)
        g_game.closeNpcChannel()
        g_game.openOwnChannel()
        g_game.inviteToOwnChannel('Abc')
        g_game.excludeFromOwnChannel('Abc')
        g_game.openRuleViolation('Abc')
        g_game.closeRuleViolation('Abc')
        g_game.cancelRuleViolation()
        g_game.reportBug('Abc')
        g_game.reportRuleViolation('Abc', 1, 2, 'C', 'S', 258, true)
        g_game.debugReport('a', 'b', 'c', 'd')
        g_game.editText(7, 'Abc')
        g_game.editList(7, 2, 'Abc')
        g_game.answerModalDialog(9, 5, 6)
        local creature = Creature.create()
        creature:setTyping(true)
        creature:sendTyping()
        eq(creature:getTyping(), true)
        eq(g_game.isOnline(), false)
        eq(g_game.getProtocolGame(), nil))"});
}
