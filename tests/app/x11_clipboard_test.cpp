// The CLIPBOARD selection against a real other client, xclip.
#include "app/platform/x11_window.h"

#include <gtest/gtest.h>

#include "app/x11_test_fixture.h"
#include "support/temp_dir.h"

class X11ClipboardTest : public X11WindowTest
{
protected:
    // Runs xclip to read the clipboard; it waits for the window's answer, given while the window is polled.
    std::string readWithXclip(const std::string& target)
    {
        ChildProcess reader("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", target},
                            ChildProcess::Options{{}, {{"DISPLAY", m_server->display()}}});
        std::optional<int> status;
        EXPECT_TRUE(pumpUntil([&] { return (status = reader.wait(std::chrono::milliseconds(1))).has_value(); }));
        EXPECT_EQ(status, 0) << reader.err();
        return reader.out();
    }
};

TEST_F(X11ClipboardTest, ClipboardTextOfTheClientReachesOtherClients)
{
    m_window.setClipboardText("caf\xe9");
    EXPECT_EQ(m_window.getClipboardText(), "caf\xe9");

    EXPECT_EQ(readWithXclip("UTF8_STRING"), "caf\xc3\xa9");
    EXPECT_EQ(readWithXclip("STRING"), "caf\xe9");
    EXPECT_NE(readWithXclip("TARGETS").find("UTF8_STRING"), std::string::npos);
}

TEST_F(X11ClipboardTest, ClipboardTextOfOtherClientsIsReadAsLatin1)
{
    EXPECT_EQ(m_window.getClipboardText(), ""); // nobody owns it yet

    TempDir dir;
    const auto file = dir.write("text", "na\xc3\xafve \xe2\x82\xac!");
    ChildProcess writer("/usr/bin/xclip", {"-quiet", "-i", "-selection", "clipboard", file.string()},
                        ChildProcess::Options{{}, {{"DISPLAY", m_server->display()}}});
    std::string text;
    ASSERT_TRUE(PrivateXServer::waitUntil([&] { return !(text = m_window.getClipboardText()).empty(); }));
    EXPECT_EQ(text, "na\xefve !"); // the euro sign has no Latin-1 form
}
