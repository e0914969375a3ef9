// The steps of the framework API registration, one per table or class group, in the files of their area.
// Only framework_api.cpp calls them, in the fixed registration order. Main thread, once.
#pragma once

namespace frameworkapi {

// framework_api.cpp
void registerGlobalFunctions();

// app_api.cpp
void registerApplication();
void registerGraphicalApplication();

// events_api.cpp
void registerLogger();
void registerDispatcher();
void registerEventClasses();

// platform_api.cpp
void registerPlatform();
void registerWindow();
void registerMouse();

// resources_api.cpp
void registerResources();
void registerModules();
void registerConfigs();
void registerConfigClass();
void registerModuleClass();

// graphics_api.cpp
void registerGraphics();
void registerAtlas();
void registerShaders();
void registerTextures();
void registerShaderClasses();

// fonts_api.cpp
void registerFonts();
// particles_api.cpp
void registerParticles();
// ParticleEffectType and UIParticles.
void registerParticleClasses();

// network_api.cpp
void registerLoginHttp();
void registerHttp();
void registerProxy();
// Server, Connection, Protocol, InputMessage and OutputMessage.
void registerNetworkClasses();

// ui_api.cpp
void registerUI();
// html_api.cpp
void registerHtml();
// UIWidget, UILayout and UIAnchorLayout.
void registerWidgetClasses();
// ui_text_api.cpp: UIWidget's text functions.
void registerWidgetTextFunctions();
// ui_widget_look_api.cpp: UIWidget's colour, background, icon, border, image and draw-order functions.
void registerWidgetLookFunctions();
// ui_text_edit_api.cpp: UITextEdit.
void registerTextEditClass();
// ui_qr_code_api.cpp: UIQrCode.
void registerQrCodeClass();

// sound_api.cpp: g_sounds, then SoundSource, CombinedSoundSource, StreamSoundSource and SoundChannel.
void registerSounds();
void registerSoundClasses();

// services_api.cpp
void registerCrypt();
void registerClock();
void registerStats();

} // namespace frameworkapi
