// g_particles, the ParticleEffectType class and the UIParticles widget. Imports and lookups run at once on the
// scripts' thread.
#include "api/framework_api_parts.h"
#include "graphics/particle_manager.h"
#include "lua/lua_interface.h"
#include "ui/ui_particles.h"

namespace frameworkapi {

// Three functions forwarded unchanged to &g_particles; P only shortens ParticleManager.
void registerParticles()
{
    using P = ParticleManager;
    g_lua.registerSingletonClass("g_particles");
    g_lua.bindSingletonFunction("g_particles", "importParticle", &P::importParticle, &g_particles);
    g_lua.bindSingletonFunction("g_particles", "getEffectsTypes", &P::getEffectsTypes, &g_particles);
    g_lua.bindSingletonFunction("g_particles", "terminate", &P::terminate, &g_particles);
}

void registerParticleClasses()
{
    g_lua.registerClass<ParticleEffectType>();
    // create is a lambda that returns a new default-constructed ParticleEffectType in a
    // shared_ptr, so scripts hold it the way they hold other bound objects.
    g_lua.bindClassStaticFunction<ParticleEffectType>("create", [] { return std::make_shared<ParticleEffectType>(); });
    g_lua.bindClassMemberFunction<ParticleEffectType>("getName", &ParticleEffectType::getName);
    g_lua.bindClassMemberFunction<ParticleEffectType>("getDescription", &ParticleEffectType::getDescription);

    // Passing UIWidget as the second argument makes it the base for scripts, so a UIParticles also
    // takes the widget functions; UIWidget is registered in registerWidgetClasses, which runs
    // before registerParticleClasses.
    g_lua.registerClass<UIParticles, UIWidget>();
    g_lua.bindClassStaticFunction<UIParticles>("create", [] { return UIParticles::create(); });
    g_lua.bindClassMemberFunction<UIParticles>("addEffect", &UIParticles::addEffect);
    g_lua.bindClassMemberFunction<UIParticles>("setEffect", &UIParticles::setEffect);
    g_lua.bindClassMemberFunction<UIParticles>("clearEffects", &UIParticles::clearEffects);
}

} // namespace frameworkapi
