// The QR-code widget: the image it makes of a text, the size it takes, and what a real reader sees in the
// drawn frame.
#include <fstream>

#include "support/child_process.h"
#include "ui/ui_draw_fixture.h"
#include "ui/ui_qr_code.h"

namespace {

// Draw fixture that can also copy part of the drawn frame into a file an external reader can open.
class QrCodeWidgetTest : public UiDrawTest
{
protected:
    // The frame's square at the widget's rect as a binary PPM file.
    std::string savePixels(const Rect& rect)
    {
        // The whole surface as RGBA: four bytes a pixel, stored row after row of SurfaceWidth
        // pixels.
        const std::vector<uint8_t> rgba = readAllPixels(Size(SurfaceWidth, SurfaceHeight));
        const std::string path = (dir / "qr.ppm").string();
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << rect.width() << ' ' << rect.height() << "\n255\n";
        // Rows and columns run to bottom and right inclusive, which matches the header's width and
        // height only when bottom is top + height - 1. Each pixel writes its first three bytes and
        // drops alpha; pixel (8, 8), for example, starts at byte (8 * SurfaceWidth + 8) * 4.
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                out.write(reinterpret_cast<const char*>(&rgba[(static_cast<size_t>(y) * SurfaceWidth + x) * 4]), 3);
        }
        return path;
    }
};

} // namespace

// An empty rect counts as unsized, so setCode sizes the widget to the image: the 21 modules of
// "hello" plus a 1-module border on each side gives 23.
TEST_F(QrCodeWidgetTest, AnUnsizedWidgetTakesTheImageSizeAndASizedOneKeepsItsOwn)
{
    const auto widget = make<UIQrCode>(Rect());
    widget->setCode("hello", 1);
    ASSERT_NE(widget->getImageTexture(), nullptr);
    EXPECT_EQ(widget->getImageTexture()->getSize(), Size(23, 23));
    EXPECT_EQ(widget->getRect(), Rect(0, 0, 23, 23));
    EXPECT_EQ(widget->getCodeBorder(), 1);

    // With no border the image is 21, but the widget is now sized and keeps its 23.
    widget->setCode("hello", 0);
    EXPECT_EQ(widget->getImageTexture()->getSize(), Size(21, 21));
    EXPECT_EQ(widget->getRect(), Rect(0, 0, 23, 23));
    // A negative border counts as none.
    widget->setCode("hello", -4);
    EXPECT_EQ(widget->getImageTexture()->getSize(), Size(21, 21));
    // The border passed to setCode is not kept.
    widget->setCode("hello", 4);
    // A border of 4 gives 21 + 2 * 4 = 29.
    EXPECT_EQ(widget->getImageTexture()->getSize(), Size(29, 29));
    EXPECT_EQ(widget->getCodeBorder(), 1);

    // Empty text drops the image and clears the kept code.
    widget->setCode("", 1);
    EXPECT_EQ(widget->getImageTexture(), nullptr);
    EXPECT_EQ(widget->getCode(), "");
}

TEST_F(QrCodeWidgetTest, StylesRenderTheCodeWithTheirBorder)
{
    runLua(R"(
        q = g_ui.loadUIFromString('UIQrCode\n  code-border: 2\n  code: morlixa\n', nil)
        made[#made + 1] = q
    )");
    EXPECT_EQ(evalLua<std::string>("q:getCode()"), "morlixa");
    EXPECT_EQ(evalLua<int>("q:getCodeBorder()"), 2);
    // 25 is 21 modules plus the style's 2-module code-border on each side.
    EXPECT_EQ(evalLua<int>("q:getWidth()"), 25);
}

TEST_F(QrCodeWidgetTest, AReaderDecodesTheDrawnCode)
{
    // Eight pixels a module: the reader needs more than one.
    const Rect rect(8, 8, 23 * 8, 23 * 8);
    // The widget is sized before setCode, so it keeps 184 x 184 and each of the 23 modules is
    // drawn 8 px wide.
    const auto widget = make<UIQrCode>(rect);
    widget->setCode("hello", 1);
    ASSERT_TRUE(widget->getImageTexture());
    // Added under the root after the code is set, so it is part of the frame that renderFrame
    // draws.
    g_ui.getRootWidget()->addChild(widget);
    renderFrame();
    const std::string file = savePixels(rect);

    // The reader exits with 0 when it decodes something; with --raw it prints only the decoded
    // text, as one line.
    const ProgramResult result = runProgram("/usr/bin/zbarimg", {"--quiet", "--raw", file}, {});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hello\n");
}

TEST_F(QrCodeWidgetTest, AnEncoderFailureQuotesOnlyTheStartOfTheText)
{
    std::vector<std::string> errors;
    g_logger.setOnLog([&errors](Fw::LogLevel level, std::string_view text, int64_t) {
        if (level == Fw::LogError)
            errors.emplace_back(text);
    });
    const auto widget = make<UIQrCode>(Rect(0, 0, 10, 10));
    // 4001 characters, more than the encoder accepts, so setCode fails.
    const std::string secret = "S" + std::string(4000, 'x');
    widget->setCode(secret, 1);
    poll();
    // The hook must be removed before errors leaves scope, because the lambda holds errors by
    // reference. Removing it only after the poll means errors logged while polling are counted
    // too.
    g_logger.setOnLog(nullptr);
    EXPECT_EQ(widget->getImageTexture(), nullptr);
    // The image is gone but the text is kept, and the one error quotes only the first 64
    // characters, 'S' and 63 x's, rather than the whole text.
    EXPECT_EQ(widget->getCode(), secret);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], testing::StartsWith("Failed to encode qr-code: 'S" + std::string(63, 'x') + "': "));
}
