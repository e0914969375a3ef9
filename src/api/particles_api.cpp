// g_particles and the ParticleEffectType class. Imports and lookups run at once on the scripts' thread.
#include "api/framework_api_parts.h"
#include "graphics/particle_manager.h"
#include "lua/lua_interface.h"

namespace frameworkapi {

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
    g_lua.bindClassStaticFunction<ParticleEffectType>("create", [] { return std::make_shared<ParticleEffectType>(); });
    g_lua.bindClassMemberFunction<ParticleEffectType>("getName", &ParticleEffectType::getName);
    g_lua.bindClassMemberFunction<ParticleEffectType>("getDescription", &ParticleEffectType::getDescription);
}

} // namespace frameworkapi
