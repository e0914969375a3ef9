/*
 * Drives g_http and LoginHttp from scripts against local test servers. The script issues requests
 * and defines the callbacks, and the test polls the dispatcher until a Lua condition shows a
 * callback ran. It then checks what the callback got and what the server received. The fixture
 * starts g_http, and stops it before one last dispatcher poll.
 */
#include "api/api_test_fixture.h"
#include "core/event_dispatcher.h"
#include "net/http.h"
#include "net/http_test_server.h"
#include "net/login_server_fixture.h"

namespace {

class NetworkApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        g_dispatcher.init(1);
        g_http.init();
    }

    void TearDown() override
    {
        g_http.terminate();
        g_dispatcher.poll();
        ApiTest::TearDown();
    }
};

TEST_F(NetworkApiTest, ScriptsRequestAndHearTheAnswerThroughGHttp)
{
    HttpTestServer server;
    runLua("url = '" + server.url("/echo") + "'");
    // Ids 9999 were never issued, yet cancel and wsClose return true. wsSend on a POST id returns
    // false.
    expectPasses({"Requests", R"(
        function g_http.onPost(id, url, err, body) answer = { id, url, err, body } end
        g_http.setUserAgent('script/1')
        g_http.addCustomHeader('X-From', 'lua')
        g_http.setEnableTimeOutOnReadWrite(true)
        eq(g_http.post(url, '', 0, true, false), -1) -- empty data is refused
        postId = g_http.post(url, 'hello', 0, true, false)
        eq(g_http.wsSend(postId, 'x'), false)
        eq({ g_http.cancel(9999), g_http.wsClose(9999) }, { true, true })
    )"});
    ASSERT_TRUE(pollDispatcherUntil("answer ~= nil"));
    expectPasses({"Answer", "eq(answer, { postId, url, '', 'hello' })"});
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].headers.find("User-Agent")->second, "script/1");
    EXPECT_EQ(server.received()[0].headers.find("X-From")->second, "lua");
}

TEST_F(NetworkApiTest, LoginObjectsReportToEnterGame)
{
    LoginServer server;
    // The login callbacks get the request id passed to httpLogin (11), the session as JSON text,
    // and the worlds and characters as JSON array text.
    server.answer(200, R"({"session":{"key":"k"},"playdata":{"characters":[],"worlds":[{"id":1}]}})");
    runLua("port = " + std::to_string(server.port()));
    expectPasses({"Login", R"(
        EnterGame = {}
        function EnterGame.loginSuccess(id, session, worlds, characters)
            outcome = { id, session, worlds, characters }
        end
        function EnterGame.loginFailed(id, message, code) outcome = { id, message, code } end
        LoginHttp.create():httpLogin('127.0.0.1', '/login', port, 'a@b.c', 'pw', 11, true, '')
    )"});
    ASSERT_TRUE(pollDispatcherUntil("outcome ~= nil"));
    expectPasses({"Outcome", R"(eq(outcome, { 11, '{"key":"k"}', '[{"id":1}]', '[]' }))"});
}

} // namespace
