// The steps of the client API registration, one per singleton or class, in the files of their area. Only
// client_api.cpp calls them, in the fixed registration order. Main thread, once.
#pragma once

namespace clientapi {

// things_api.cpp
void registerThings();
void registerSprites();
void registerSpriteAppearances();
void registerThingTypeClass();

// game_api.cpp
void registerGame();
void registerGameConfig();

// game_actions_api.cpp
void registerGameActions();
// game_events_api.cpp (g_game functions, called right after registerGame)
void registerGameEventState();

// attached_effects_api.cpp
void registerAttachedEffects();
void registerAttachedEffectClass();

// paperdolls_api.cpp
void registerPaperdolls();
void registerPaperdollClass();

// client_object_api.cpp
void registerClientObject();
void registerViewportEdgeGlobals();

// map_api.cpp
void registerMap();
void registerMinimap();
void registerSatelliteMap();
void registerStaticTextClass();
void registerAnimatedTextClass();

// map_objects_api.cpp
void registerAttachableObjectClass();
void registerThingClass();
void registerItemClass();
void registerEffectClass();
void registerMissileClass();

// protocol_game_api.cpp
void registerProtocolGameClass();

// world_api.cpp
void registerWorldGlobals();
void registerCreatureClass();
void registerPlayerClasses();
void registerTileClass();

// thing_widgets_api.cpp: UIItem, UIEffect, UIMissile, UISprite and UICreature.
void registerThingWidgetClasses();
// ui_map_api.cpp
void registerUIMapClass();
// game_widgets_api.cpp: UIMinimap, UIProgressRect, UIGraph and UIMapAnchorLayout.
void registerGameWidgetClasses();

// local_player_api.cpp
void registerLocalPlayerStateMembers();
// game_walking_api.cpp
void registerGameWalking();

// local_player_walk_api.cpp
void registerLocalPlayerWalking();
// container_api.cpp
void registerGameContainers();
void registerContainerClass();
// game_quests_outfits_api.cpp
void registerGameQuestsAndOutfits();
// game_vip_api.cpp
void registerGameVip();
// game_party_api.cpp
void registerGameParty();
// game_store_api.cpp
void registerGameStore();
// game_bestiary_api.cpp
void registerGameBestiary();
// game_channels_api.cpp
void registerGameChannels();
// game_market_api.cpp
void registerGameMarket();
// game_trade_api.cpp
void registerGameTrade();
// game_session_messages_api.cpp
void registerGameSessionMessages();
// game_character_info_api.cpp
void registerGameCharacterInfo();
// game_prey_wheel_api.cpp
void registerGamePreyWheel();
// game_forge_api.cpp
void registerGameForge();
// sound_debug_api.cpp: g_sounds.getDebugSnapshot.
void registerSoundDebugSnapshot();

} // namespace clientapi
