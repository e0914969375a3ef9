#include "api/framework_api.h"

#include <arpa/inet.h>
#include <endian.h>

#include <exception>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <boost/regex.hpp>

#include "api/framework_api_parts.h"
#include "core/color.h"
#include "core/logger.h"
#include "core/network_utils.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "core/stream_read.h"
#include "core/string_utils.h"
#include "lua/lua_interface.h"

namespace {

// Boost.Regex keeps its backtracking state on the heap and gives up on runaway patterns, so no text can
// overflow the stack; the cap bounds the work one call may take.
constexpr size_t MaxRegexTextSize = 64 * 1024;
// A pattern that matches the empty string would otherwise loop forever over the same remainder.
constexpr size_t MaxRegexMatches = 10000;

// A bad text gives the fallback, never an error. The whole text must be consumed: trailing characters, trailing blanks included, fail the parse.
template<typename T>
T parseWhole(const std::string& text, T fallback)
{
    T value{};
    try {
        if (stdext::read_whole(text, value))
            return value;
    } catch (const std::exception&) {
        // A colour reader gives up on a bad channel by throwing; for scripts that is just a bad text.
    }
    return fallback;
}

template<typename T>
std::string writeText(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Scripts carry an IPv4 address as the network-order bytes read as a little-endian number.
std::string ipToString(uint32_t address)
{
    const uint32_t networkOrder = htole32(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &networkOrder, text, sizeof(text));
    return text;
}

uint32_t stringToIp(const std::string& text)
{
    uint32_t networkOrder = 0;
    if (inet_pton(AF_INET, text.c_str(), &networkOrder) != 1)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "stringtoip: '" + text + "' is not an IPv4 address");
    return le32toh(networkOrder);
}

std::vector<uint32_t> subnetAddresses(uint32_t address, uint8_t prefix)
{
    std::vector<uint32_t> result;
    for (const uint32_t entry : listSubnetAddresses(htole32(address), prefix))
        result.push_back(le32toh(entry));
    return result;
}

std::vector<std::vector<std::string>> regexMatch(const std::string& text, const std::string& pattern)
{
    std::vector<std::vector<std::string>> entries;
    if (text.empty() || pattern.empty())
        return entries;
    if (text.size() > MaxRegexTextSize) {
        g_logger.warning("regexMatch: a text of {} bytes is longer than the {} bytes that are matched", text.size(),
                         MaxRegexTextSize);
        return entries;
    }
    boost::regex expression;
    try {
        expression.assign(pattern, boost::regex::ECMAScript);
    } catch (const std::exception&) {
        return entries;
    }
    try {
        // Each search starts where the last match ended, as on a new string: anchors and look-behinds
        // see the start of the remainder.
        auto rest = text.cbegin();
        boost::smatch match;
        while (entries.size() < MaxRegexMatches && boost::regex_search(rest, text.cend(), match, expression)) {
            std::vector<std::string> groups;
            groups.reserve(match.size());
            for (const auto& group : match)
                groups.push_back(group.matched ? group.str() : std::string());
            entries.push_back(std::move(groups));
            rest = match[0].second;
        }
    } catch (const std::exception& e) {
        // Too complex a search (or too much backtracking state): what was gathered before it stands.
        g_logger.warning("regexMatch: gave up matching '{}' after {} matches: {}", pattern, entries.size(),
                         e.what());
    }
    return entries;
}

} // namespace

namespace frameworkapi {

void registerGlobalFunctions()
{
    g_lua.bindGlobalFunction("torect", [](const std::string& text) { return parseWhole(text, Rect()); });
    g_lua.bindGlobalFunction("topoint", [](const std::string& text) { return parseWhole(text, Point()); });
    g_lua.bindGlobalFunction("tocolor", [](const std::string& text) { return parseWhole(text, Color::white); });
    g_lua.bindGlobalFunction("tosize", [](const std::string& text) { return parseWhole(text, Size()); });
    g_lua.bindGlobalFunction("recttostring", [](const Rect& rect) { return writeText(rect); });
    g_lua.bindGlobalFunction("pointtostring", [](const Point& point) { return writeText(point); });
    g_lua.bindGlobalFunction("colortostring", [](const Color& color) { return writeText(color); });
    g_lua.bindGlobalFunction("sizetostring", [](const Size& size) { return writeText(size); });
    g_lua.bindGlobalFunction("iptostring", [](uint32_t address) { return ipToString(address); });
    g_lua.bindGlobalFunction("stringtoip", [](const std::string& text) { return stringToIp(text); });
    g_lua.bindGlobalFunction("listSubnetAddresses",
                             [](uint32_t address, uint8_t prefix) { return subnetAddresses(address, prefix); });
    g_lua.bindGlobalFunction("ucwords", [](std::string text) {
        ucwords(text);
        return text;
    });
    g_lua.bindGlobalFunction("regexMatch", [](const std::string& text, const std::string& pattern) {
        return regexMatch(text, pattern);
    });
}

} // namespace frameworkapi

// Scripts see the tables come into being in this order; tables of subsystems that are not built yet take
// their place in it when they land (marked below).
void registerFrameworkLuaFunctions()
{
    using namespace frameworkapi;
    registerGlobalFunctions();
    registerPlatform();
    registerApplication();
    registerCrypt();
    registerClock();
    registerConfigs();
    registerLogger();
    registerLoginHttp();
    registerHttp();
    registerModules();
    registerDispatcher();
    registerResources();
    registerStats();
    registerProxy();
    registerConfigClass();
    registerModuleClass();
    registerEventClasses();
    registerGraphicalApplication();
    registerWindow();
    registerMouse();
    registerGraphics();
    registerAtlas();
    registerTextures();
    registerUI();
    registerHtml();
    registerFonts();
    registerParticles();
    registerShaders();
    registerWidgetClasses();
    // the box and grid layouts, text edit and QR code classes
    registerShaderClasses();
    // ParticleEffectType, UIParticles
    registerParticleClasses();
    registerNetworkClasses();
    registerSounds();
    registerSoundClasses();
}
