#include "html/html_style_cascade.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>

#include "html/html_selector_query.h"
#include "html/html_vocabulary.h"

namespace {

// Inheritance reaches this many levels below the node that hands a value down; documents may come from
// scripts.
constexpr int MaxInheritanceDepth = 256;

bool mayReplace(const HtmlStyleValue& stored, bool important, bool universal)
{
    if (universal) {
        if (stored.universal)
            return !stored.important || important;
        return important && !stored.important;
    }
    return !stored.important || (stored.universal && important);
}

// Stores the declaration under `key` when the cascade lets it replace what is there; true when stored.
bool storeDeclaration(HtmlNode& node, const std::string& key, const css::Declaration& declaration, bool universal)
{
    auto& group = node.sheetStyles[key];
    const auto found = group.find(declaration.property);
    if (found != group.end() && !mayReplace(found->second, declaration.important, universal))
        return false;
    group.insert_or_assign(declaration.property, HtmlStyleValue{declaration.value, {}, declaration.important, universal});
    return true;
}

void applyDeclarations(const HtmlNodePtr& node, const std::string& key, const css::Rule& rule, bool universal,
                       const HtmlIdOfNode& htmlIdOf)
{
    for (const css::Declaration& declaration : rule.declarations) {
        if (storeDeclaration(*node, key, declaration, universal) && !universal &&
            isInheritedCssProperty(declaration.property))
            propagateInheritedStyle(htmlIdOf(*node), node, key, declaration.property, declaration.value);
    }
}

// The groups the rule's selector at `index` writes: "$" + state, "$!" + state when negated, in order;
// "styles" without conditions.
std::vector<std::string> stateKeys(const css::Rule& rule, size_t index)
{
    std::vector<std::string> keys;
    if (index < rule.stateConditions.size()) {
        for (const css::StateCondition& condition : rule.stateConditions[index])
            keys.push_back((condition.negated ? "$!" : "$") + condition.name);
    }
    if (keys.empty())
        keys.emplace_back("styles");
    return keys;
}

} // namespace

void applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet, const HtmlIdOfNode& htmlIdOf)
{
    for (const css::Rule& rule : sheet.rules) {
        const bool universal = rule.selectors.size() == 1 && rule.selectors.front() == "*";
        // Each node the rule reaches, in the order its selectors first match it, with the groups it writes
        // there: the states of the selectors that match that node, or the unconditional group for a selector
        // without states.
        std::vector<std::pair<HtmlNodePtr, std::vector<std::string>>> matched;
        absl::flat_hash_map<const HtmlNode*, size_t> positions;
        for (size_t i = 0; i < rule.selectors.size(); ++i) {
            const std::vector<std::string> keys = stateKeys(rule, i);
            for (const HtmlNodePtr& node : selectMatchingNodes(*root, rule.selectors[i])) {
                if (!node->hasWidget() || node->attributesApplied)
                    continue;
                const auto [position, added] = positions.try_emplace(node.get(), matched.size());
                if (added)
                    matched.emplace_back(node, std::vector<std::string>());
                std::vector<std::string>& nodeKeys = matched[position->second].second;
                for (const std::string& key : keys) {
                    if (std::find(nodeKeys.begin(), nodeKeys.end(), key) == nodeKeys.end())
                        nodeKeys.push_back(key);
                }
            }
        }
        for (const auto& [node, keys] : matched) {
            for (const std::string& key : keys)
                applyDeclarations(node, key, rule, universal, htmlIdOf);
        }
    }
}

void propagateInheritedStyle(const std::string& sourceId, const HtmlNodePtr& node, const std::string& key,
                             const std::string& property, const std::string& value)
{
    std::vector<std::pair<HtmlNode*, int>> pending{{node.get(), 0}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (current->type == HtmlNode::Element)
            current->inheritedStyles[key][property] = value;
        if (depth >= MaxInheritanceDepth)
            continue;
        for (const HtmlNodePtr& child : current->children) {
            auto& group = child->sheetStyles[key];
            const auto found = group.find(property);
            if (found != group.end() && (found->second.important ||
                                         (!found->second.universal && found->second.source.empty())))
                continue;
            group.insert_or_assign(property, HtmlStyleValue{value, sourceId, false, false});
            pending.emplace_back(child.get(), depth + 1);
        }
    }
}
