// g_sounds and the sound classes SoundSource, CombinedSoundSource, StreamSoundSource, SoundEffect and
// SoundChannel. Every call runs on the scripts' thread against the one sound manager.
#include "api/framework_api_parts.h"
#include "lua/lua_interface.h"
#include "sound/sound_manager.h"

namespace frameworkapi {

// Builds the g_sounds table for scripts. Every entry is a member bound straight onto the g_sounds
// object, with no wrapping or argument checks here.
void registerSounds()
{
    using S = SoundManager;
    g_lua.registerSingletonClass("g_sounds");
    g_lua.bindSingletonFunction("g_sounds", "preload", &S::preload, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "play", &S::play, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "getChannel", &S::getChannel, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "stopAll", &S::stopAll, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "enableAudio", &S::enableAudio, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "disableAudio", &S::disableAudio, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "setAudioEnabled", &S::setAudioEnabled, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "isAudioEnabled", &S::isAudioEnabled, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "getAudioDevices", &S::getAudioDevices, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "getAudioDevice", &S::getAudioDevice, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "setAudioDevice", &S::setAudioDevice, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "setPosition", &S::setPosition, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "createSoundEffect", &S::createSoundEffect, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "isEaxEnabled", &S::isEaxEnabled, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "loadClientFiles", &S::loadClientFiles, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "getAudioFileNameById", &S::getAudioFileNameById, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "getRandomSoundIds", &S::getRandomSoundIds, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "getSoundEffectType", &S::getSoundEffectType, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "refreshProtocolSoundSettings", &S::refreshProtocolSoundSettings,
                                &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "toggleDebugMode", &S::toggleDebugMode, &g_sounds);
    g_lua.bindSingletonFunction("g_sounds", "isDebugMode", &S::isDebugMode, &g_sounds);
}

void registerSoundClasses()
{
    using Source = SoundSource;
    g_lua.registerClass<Source>();
    // create is static and returns a new SoundSource in a std::shared_ptr, so the script holds
    // shared ownership of it.
    g_lua.bindClassStaticFunction<Source>("create", [] { return std::make_shared<SoundSource>(); });
    g_lua.bindClassMemberFunction<Source>("setName", &Source::setName);
    g_lua.bindClassMemberFunction<Source>("play", &Source::play);
    g_lua.bindClassMemberFunction<Source>("stop", &Source::stop);
    g_lua.bindClassMemberFunction<Source>("isPlaying", &Source::isPlaying);
    g_lua.bindClassMemberFunction<Source>("setGain", &Source::setGain);
    g_lua.bindClassMemberFunction<Source>("setPosition", &Source::setPosition);
    g_lua.bindClassMemberFunction<Source>("setVelocity", &Source::setVelocity);
    // The state arrives as a number: anything but 1 (in) or 2 (out) ends the fade.
    g_lua.bindClassStaticFunction<Source>("setFading",
                                          [](const SoundSourcePtr& source, int state, float seconds) {
                                              // A nil source calls luabinder::warn_nil_object and
                                              // returns before any member is touched. A nil first
                                              // argument therefore never reaches setFading.
                                              if (!source) {
                                                  luabinder::warn_nil_object();
                                                  return;
                                              }
                                              // Only FadingOn and FadingOff are cast, so
                                              // static_cast<FadeState> never gets any other int.
                                              // For example, a state of 0, 3 or -1 becomes
                                              // NoFading.
                                              const auto fade = state == SoundSource::FadingOn || state == SoundSource::FadingOff
                                                  ? static_cast<SoundSource::FadeState>(state)
                                                  : SoundSource::NoFading;
                                              // seconds is passed on as given in every case,
                                              // NoFading included.
                                              source->setFading(fade, seconds);
                                          });
    g_lua.bindClassMemberFunction<Source>("setLooping", &Source::setLooping);
    g_lua.bindClassMemberFunction<Source>("setRelative", &Source::setRelative);
    g_lua.bindClassMemberFunction<Source>("setReferenceDistance", &Source::setReferenceDistance);
    g_lua.bindClassMemberFunction<Source>("setEffect", &Source::setEffect);
    g_lua.bindClassMemberFunction<Source>("removeEffect", &Source::removeEffect);

    // Both classes are registered with SoundSource as their base, so they answer to the
    // SoundSource methods bound above. Neither adds methods of its own here.
    g_lua.registerClass<CombinedSoundSource, SoundSource>();
    g_lua.registerClass<StreamSoundSource, SoundSource>();

    // SoundEffect exposes only setPreset to scripts.
    g_lua.registerClass<SoundEffect>();
    g_lua.bindClassMemberFunction<SoundEffect>("setPreset", &SoundEffect::setPreset);

    using C = SoundChannel;
    // The SoundChannel members are bound directly; no entry here creates a channel.
    g_lua.registerClass<C>();
    g_lua.bindClassMemberFunction<C>("play", &C::play);
    g_lua.bindClassMemberFunction<C>("stop", &C::stop);
    g_lua.bindClassMemberFunction<C>("enqueue", &C::enqueue);
    g_lua.bindClassMemberFunction<C>("enable", &C::enable);
    g_lua.bindClassMemberFunction<C>("disable", &C::disable);
    g_lua.bindClassMemberFunction<C>("setGain", &C::setGain);
    g_lua.bindClassMemberFunction<C>("getGain", &C::getGain);
    g_lua.bindClassMemberFunction<C>("setEnabled", &C::setEnabled);
    g_lua.bindClassMemberFunction<C>("isEnabled", &C::isEnabled);
    g_lua.bindClassMemberFunction<C>("getId", &C::getId);
}

} // namespace frameworkapi
