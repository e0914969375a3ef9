/*
 * The global manager owns the OpenAL device and context, the channels, sources, buffer cache and
 * pending stream loads. A device is opened either directly on the logic thread or on a helper
 * thread whose result finishOpeningDevice adopts; every path that changes the device first
 * finishes a pending opening. Each adopted context gets a new soundcontext number, and
 * ensureContext restores both before OpenAL work. A device switch reopens in place when
 * ALC_SOFT_reopen_device is available; otherwise it stops and releases all sound state first.
 * terminate releases everything, silencing sources first and closing the device last.
 */
#include "sound/sound_manager.h"

#include <AL/al.h>

#include "core/logger.h"
#include "core/thread_signal_stack.h"
#include "lua/lua_interface.h"
#include "sound/sound_context.h"

SoundManager g_sounds;

namespace {

// The names scripts use for the system's default device.
std::string normaliseDeviceName(const std::string& name)
{
    // Both script names, and the empty name, mean "let OpenAL choose".
    return name == "(auto-select)" || name == "auto" ? std::string() : name;
}

// A null name asks ALC for the default device.
const ALCchar* deviceNameOrDefault(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

} // namespace

SoundManager::SoundManager()
    : m_collectGarbage([] { g_lua.collectGarbage(); }), m_randomGenerator(std::random_device{}()),
      m_world(makeGameSoundWorld())
{
}

void SoundManager::setWorld(SoundWorldPtr world) { m_world = world ? std::move(world) : makeGameSoundWorld(); }

SoundManager::~SoundManager()
{
    // An opening never taken (no terminate) still ends before its thread object goes.
    if (m_openingThread.joinable())
        m_openingThread.join();
    // Sources and buffers outlive no device here: without a current context of ours they make no call.
    soundcontext::setCurrent(0);
}

void SoundManager::ensureContext()
{
    if (!m_context)
        return;
    m_alc.makeContextCurrent(m_context);
    soundcontext::setCurrent(m_contextNumber);
}

bool SoundManager::createContext(const ALCint* attributes)
{
    return adoptContext(m_alc.createContext(m_device, attributes));
}

bool SoundManager::adoptContext(ALCcontext* context)
{
    // When the context cannot be made, the device is closed too, so the manager is left with
    // neither.
    m_context = context;
    if (!m_context) {
        const ALCenum error = m_alc.getError(m_device);
        const ALCchar* text = m_alc.getString(m_device, error);
        g_logger.error("unable to create audio context: {}", text ? text : "");
        m_alc.closeDevice(m_device);
        m_device = nullptr;
        return false;
    }
    // The number is taken and made current even if making the context current fails; that failure
    // is only logged.
    m_contextNumber = soundcontext::next();
    if (m_alc.makeContextCurrent(m_context) != ALC_TRUE) {
        const ALCenum error = m_alc.getError(m_device);
        const ALCchar* text = m_alc.getString(m_device, error);
        g_logger.error("unable to make context current: {}", text ? text : "");
    }
    soundcontext::setCurrent(m_contextNumber);
    refreshProtocolSoundSettings();
    return true;
}

void SoundManager::openChosenOrDefaultDevice()
{
    m_device = m_alc.openDevice(deviceNameOrDefault(m_audioDevice));
    // Clearing the name after a fallback means later comparisons in setAudioDevice see the default
    // device.
    if (!m_device && !m_audioDevice.empty()) {
        g_logger.warning("Unable to open audio device '{}', falling back to default", m_audioDevice);
        m_audioDevice.clear();
        m_device = m_alc.openDevice(nullptr);
    }
}

void SoundManager::beginOpeningDevice()
{
    // Does nothing while a device is open or an opening is already in flight.
    if (m_device || m_opening.valid())
        return;
    // Only ALC calls run there, on a copy of the entry points; the results are adopted on this thread.
    std::packaged_task<OpenedOutput()> opening([alc = m_alc, name = m_audioDevice] {
        OpenedOutput opened;
        opened.device = alc.openDevice(deviceNameOrDefault(name));
        if (!opened.device && !name.empty()) {
            opened.fellBack = true;
            opened.device = alc.openDevice(nullptr);
        }
        if (opened.device)
            opened.context = alc.createContext(opened.device, nullptr);
        return opened;
    });
    m_opening = opening.get_future();
    // A thread of the client's: it has its own signal stack for the crash handler.
    m_openingThread = startThread("sound device", std::move(opening));
}

void SoundManager::finishOpeningDevice()
{
    if (!m_opening.valid())
        return;
    // get waits for the result and leaves the future invalid, so a second call returns at the
    // check above; join then waits for the thread itself to end.
    const OpenedOutput opened = m_opening.get();
    m_openingThread.join();
    if (opened.fellBack) {
        // m_audioDevice still holds the requested name here, so the warning names the device that
        // failed.
        g_logger.warning("Unable to open audio device '{}', falling back to default", m_audioDevice);
        m_audioDevice.clear();
    }
    m_device = opened.device;
    // A context is only ever created for an opened device, so none is left behind here.
    if (!m_device) {
        g_logger.error("Unable to open audio device");
        return;
    }
    if (adoptContext(opened.context))
        m_ambienceRebuildPending = true;
}

void SoundManager::openDevice()
{
    // An opening in flight is finished instead of starting a second one.
    if (m_opening.valid()) {
        finishOpeningDevice();
        return;
    }
    // One device at a time: a second open would lose the first.
    if (m_device)
        return;
    openChosenOrDefaultDevice();
    if (!m_device) {
        g_logger.error("Unable to open audio device");
        return;
    }
    if (createContext(nullptr))
        m_ambienceRebuildPending = true;
}

void SoundManager::openDevice(ALCdevice* device, const ALCint* attributes)
{
    finishOpeningDevice();
    if (!device)
        return;
    // The passed device is owned from here on: it is closed if a device is already open.
    if (m_device) {
        m_alc.closeDevice(device);
        return;
    }
    m_device = device;
    if (createContext(attributes))
        m_ambienceRebuildPending = true;
}

bool SoundManager::setAudioDevice(const std::string& name)
{
    finishOpeningDevice();
    const std::string normalised = normaliseDeviceName(name);
    // "auto" and the empty name normalise alike, so switching between them with a working output
    // does nothing.
    if (normalised == m_audioDevice && m_device && m_context)
        return true;

    if (m_device) {
        const auto reopen = m_alc.isExtensionPresent(m_device, "ALC_SOFT_reopen_device") == ALC_TRUE
            ? reinterpret_cast<AlcFunctions::ReopenDevice>(m_alc.getProcAddress(m_device, "alcReopenDeviceSOFT"))
            : nullptr;
        if (reopen) {
            // Reopening keeps the context and every source, so no sound state is torn down.
            if (reopen(m_device, deviceNameOrDefault(normalised), nullptr) == ALC_TRUE) {
                m_audioDevice = normalised;
                return true;
            }
            g_logger.warning("alcReopenDeviceSOFT failed for device '{}'", name);
        }
        // Falls back to a full teardown when the extension is missing or the reopen fails.
        reopenDevice(normalised);
    } else {
        m_audioDevice = normalised;
        openDevice();
    }
    return m_device && m_context;
}

std::vector<std::string> SoundManager::getAudioDevices()
{
    const ALCchar* names = nullptr;
    if (m_alc.isExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
        names = m_alc.getString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    else if (m_alc.isExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE)
        names = m_alc.getString(nullptr, ALC_DEVICE_SPECIFIER);
    std::vector<std::string> devices;
    if (!names)
        return devices;
    // Names separated by NUL characters, ended by an empty name.
    for (const ALCchar* name = names; *name != '\0'; name += devices.back().size() + 1)
        devices.emplace_back(name);
    return devices;
}

void SoundManager::closeDevice()
{
    if (m_context) {
        // The context is made not current before it is destroyed, and soundcontext goes to 0, so
        // objects made under it skip their deletions.
        m_alc.makeContextCurrent(nullptr);
        soundcontext::setCurrent(0);
        m_alc.destroyContext(m_context);
    }
    if (m_device)
        m_alc.closeDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}

void SoundManager::waitForPendingStreams()
{
    // Loads that have not started yet read nothing.
    for (PendingStream& pending : m_pendingStreams) {
        if (pending.ticket)
            pending.ticket->cancelled = true;
    }
    for (PendingStream& pending : m_pendingStreams) {
        if (pending.file.valid())
            pending.file.wait();
    }
    m_pendingStreams.clear();
}

void SoundManager::reopenDevice(const std::string& name)
{
    finishOpeningDevice();
    m_audioDevice = name;
    // stopAll clears the ambience, the repeat guard and the events, stops every source and channel.
    stopAll();
    waitForPendingStreams();
    // Sources and buffers are released while the old context is still current, so they can delete
    // their names in it before closeDevice.
    m_sources.clear();
    m_bufferCache.clear();
    closeDevice();

    openChosenOrDefaultDevice();
    if (!m_device) {
        g_logger.error("Unable to open fallback audio device");
        return;
    }
    createContext(nullptr);
}

void SoundManager::setAudioEnabled(bool enabled)
{
    if (enabled == m_audioEnabled)
        return;
    m_audioEnabled = enabled;
    if (enabled) {
        // Enabling only marks the ambience for rebuilding; sources stopped when audio was disabled
        // are not restarted here.
        m_ambienceRebuildPending = true;
        return;
    }
    // The context is made current so the stops below reach the sources of this device.
    ensureContext();
    for (const SoundSourcePtr& source : m_sources)
        source->stop();
    clearAmbience();
    m_lastPlayedByEffect.clear();
    clearEvents();
}

// Needs all three; channels check it through canStart before starting anything.
bool SoundManager::isAudioEnabled() const { return m_device && m_context && m_audioEnabled; }

void SoundManager::setPosition(const Point& position)
{
    // The listener sits at the game x and y with z at 0, on the context that is current.
    alListener3f(AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0.0f);
}

bool SoundManager::isEaxEnabled() { return isEaxReverbAvailable(); }

SoundEffectPtr SoundManager::createSoundEffect()
{
    ensureContext();
    // Made even without a device; the effect then logs the problem and holds no OpenAL objects.
    return std::make_shared<SoundEffect>(m_device, m_alc);
}

void SoundManager::stopAllSourcesAtOnce()
{
    // A single alSourceStopv call stops every source that holds an OpenAL name together.
    std::vector<ALuint> ids;
    ids.reserve(m_sources.size());
    for (const SoundSourcePtr& source : m_sources) {
        if (source->hasSource())
            ids.push_back(source->getSourceId());
    }
    if (!ids.empty())
        alSourceStopv(static_cast<ALsizei>(ids.size()), ids.data());
}

void SoundManager::terminate()
{
    // An opening still running would leave its device open behind the manager.
    finishOpeningDevice();
    // The manager's context must be current before anything below stops or deletes OpenAL objects.
    ensureContext();
    // Silence first, and no more decoding: what is left only releases.
    stopAllSourcesAtOnce();
    // Decoding stops before sources are released, so no stream is refilled while it is torn down.
    m_streamDecoder.stop();
    clearAmbience();
    waitForPendingStreams();
    m_sources.clear();
    m_bufferCache.clear();
    m_channels.clear();
    m_objectStreamsByAppearance.clear();
    m_ambienceObjectStreams.clear();
    m_lastPlayedByEffect.clear();
    m_dirtyAmbiencePositions.clear();
    clearEvents();
    m_soundsDir.clear();
    m_soundsDirVersion = -1;
    m_audioEnabled = false;
    m_gameSoundsThisMessage = 0;
    m_gameSoundsThisPoll = 0;
    // The device closes last, after every object that holds names in its context has gone.
    closeDevice();
}
