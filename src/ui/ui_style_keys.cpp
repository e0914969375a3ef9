/*
 * Maps a style key's name to its per-pass handlers: exact names are looked up in a hash map first,
 * then the prefixes in the order they were added, and the first match wins. Registration fills
 * only empty slots, so the first handler given for a name and pass stays. resolve pairs each
 * non-null key of a style with its handlers, so applying a style looks up each key once.
 */
#include "ui/ui_style_keys.h"

#include <absl/strings/string_view.h>

namespace {

// This abseil may have its own string_view type: its maps look up by that one.
absl::string_view asAbsl(std::string_view text) { return {text.data(), text.size()}; }

} // namespace

void StyleKeyTable::set(StyleKeyHandlers& handlers, StyleKeyPass pass, StyleKeyHandler handler)
{
    // A later handler for a slot that is already filled is ignored.
    StyleKeyHandler& slot = handlers[static_cast<size_t>(pass)];
    if (!slot)
        slot = handler;
}

void StyleKeyTable::add(std::string_view name, StyleKeyPass pass, StyleKeyHandler handler)
{
    set(m_names.try_emplace(asAbsl(name)).first->second, pass, handler);
}

void StyleKeyTable::addPrefix(std::string_view prefix, StyleKeyPass pass, StyleKeyHandler handler)
{
    // A prefix added before has its slots filled in place instead of being listed twice.
    for (auto& [known, handlers] : m_prefixes) {
        if (known == prefix) {
            set(handlers, pass, handler);
            return;
        }
    }
    set(m_prefixes.emplace_back(std::string(prefix), StyleKeyHandlers{}).second, pass, handler);
}

const StyleKeyHandlers* StyleKeyTable::find(std::string_view name) const
{
    if (const auto it = m_names.find(asAbsl(name)); it != m_names.end())
        return &it->second;
    // A prefix added earlier therefore shadows a longer one that starts with it: with "text-"
    // added before "text-wrap", the name "text-wrap-style" gets the handlers of "text-".
    for (const auto& [prefix, handlers] : m_prefixes) {
        if (name.starts_with(prefix))
            return &handlers;
    }
    return nullptr;
}

ResolvedStyleKeys StyleKeyTable::resolve(const VTMLNode& style) const
{
    ResolvedStyleKeys keys;
    // The reservation covers the case in which every key is read.
    keys.reserve(style.allChildren().size());
    for (const VTMLNodePtr& key : style.allChildren()) {
        if (key->isNull())
            continue;
        if (const StyleKeyHandlers* handlers = find(key->tag()))
            keys.push_back({key, handlers});
    }
    return keys;
}
