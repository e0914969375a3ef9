// Widgets play their click and display sounds from the sounds catalog on the interface channel.
#include "api/framework_api.h"
#include "sound/sound_catalog_fixture.h"
#include "ui/ui_widget.h"

using testing::IsEmpty;

class WidgetSoundTest : public SoundCatalogTest
{
protected:
    void SetUp() override
    {
        SoundCatalogTest::SetUp();
        // Widgets call their scripts' fields, which need the widget classes in Lua.
        registerFrameworkLuaFunctions();
        soundproto::Sounds sounds;
        addSound(sounds, 7, clickTone);
        addSound(sounds, 8, showTone);
        addRandomEffect(sounds, 300, SoundTypeUI, {8, 7});
        ASSERT_TRUE(loadCatalog(sounds));
    }

    // Names of the sources on the interface channel, oldest first.
    static std::vector<std::string> interfaceSounds()
    {
        std::vector<std::string> names;
        for (const SoundSourcePtr& source : g_sounds.getSources()) {
            if (source->getChannelId() == SoundManager::InterfaceChannel)
                names.push_back(source->getName());
        }
        return names;
    }

    const std::string clickTone = tone({.hz = 880, .frames = 2205});
    const std::string showTone = tone({.hz = 990, .frames = 2205});
};

TEST_F(WidgetSoundTest, ClicksAndShowingPlayTheCatalogSounds)
{
    const auto widget = std::make_shared<UIWidget>();
    widget->onClick(Point(1, 1));
    EXPECT_THAT(interfaceSounds(), IsEmpty());

    widget->setClickSound(7);
    widget->onClick(Point(1, 1));
    EXPECT_THAT(interfaceSounds(), testing::ElementsAre(g_sounds.resolveSoundFile(clickTone)));

    // A numeric sound effect's id plays its first sound.
    widget->addSound(UIWidget::DisplaySound, 300);
    widget->setVisible(false);
    widget->setVisible(true);
    EXPECT_THAT(interfaceSounds(),
                testing::ElementsAre(g_sounds.resolveSoundFile(clickTone), g_sounds.resolveSoundFile(showTone)));

    g_sounds.getChannel(SoundManager::InterfaceChannel)->disable();
    widget->onClick(Point(1, 1));
    widget->removeSound(0);
    g_sounds.getChannel(SoundManager::InterfaceChannel)->enable();
    widget->onClick(Point(1, 1));
    EXPECT_EQ(interfaceSounds().size(), 2u);
    widget->destroy();
}
