// The style keys a widget reads: from a key's name to the handler of each pass that reads it. Every key
// parser of the widget (base, looks, CSS, flex, flow, image, text) adds its own keys to one table, built
// once; a style application finds each of its keys with one lookup and runs the passes in order.
//
// A table is read-only once built and may then be read from any thread; the handlers run on the logic
// thread, as every widget call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/color.h"
#include "core/vtml_node.h"
#include "ui/ui_declarations.h"

// The passes of a style application, in the order they run. Each pass walks the style's keys in document
// order; a key may be read by several passes.
enum class StyleKeyPass : uint8_t
{
    Base,        // geometry, flags, layout, anchors, events, looks and the CSS-like keys
    ImageSmooth, // image smoothing, before any image source of the same style is loaded
    Image,       // the other "image-" keys
    TextFont,    // the TrueType keys, gathered into one font
    Text,        // text and font keys, after the TrueType font is set
};
inline constexpr size_t StyleKeyPassCount = 5;

// What the handlers of one style application share.
struct StyleKeyState
{
    // The TrueType font the TextFont pass gathers.
    std::string ttfFile;
    int ttfSize{12};
    int ttfStrokeWidth{0};
    Color ttfStrokeColor{Color::black};
    bool ttfNamed{false};
    // Set by a handler to end the running pass; later keys of that pass are skipped.
    bool endPass{false};
};

// Applies a key's value to the widget; throws (VTMLException and the like) on a value it cannot use.
using StyleKeyHandler = void (*)(UIWidget& widget, const VTMLNodePtr& key, StyleKeyState& state);
// One handler per pass, null where the pass does not read the key.
using StyleKeyHandlers = std::array<StyleKeyHandler, StyleKeyPassCount>;

// A key of a style with the handlers its name found.
struct ResolvedStyleKey
{
    VTMLNodePtr node;
    const StyleKeyHandlers* handlers;
};
using ResolvedStyleKeys = std::vector<ResolvedStyleKey>;

class StyleKeyTable
{
public:
    // Sets the handler of `pass` for the key `name`. When a parser added earlier already reads the name in
    // that pass, the earlier handler stays: the first parser that knows a key handles it.
    void add(std::string_view name, StyleKeyPass pass, StyleKeyHandler handler);
    // As add, for every name that begins with `prefix` and was not added by its own name.
    void addPrefix(std::string_view prefix, StyleKeyPass pass, StyleKeyHandler handler);

    // The handlers of a name, or null when no pass reads it.
    const StyleKeyHandlers* find(std::string_view name) const;
    // The style's non-null keys that some pass reads, in document order.
    ResolvedStyleKeys resolve(const VTMLNode& style) const;

private:
    static void set(StyleKeyHandlers& handlers, StyleKeyPass pass, StyleKeyHandler handler);

    absl::flat_hash_map<std::string, StyleKeyHandlers> m_names;
    std::vector<std::pair<std::string, StyleKeyHandlers>> m_prefixes;
};
