#include "html/html_style_cascade.h"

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

} // namespace

void applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet, const HtmlIdOfNode& htmlIdOf)
{
    for (const css::Rule& rule : sheet.rules) {
        std::string joined;
        for (const std::string& selector : rule.selectors) {
            if (!joined.empty())
                joined += ',';
            joined += selector;
        }
        const bool universal = joined == "*";
        // The groups the rule writes: one per state condition, or the unconditional one.
        std::vector<std::string> keys;
        for (const std::vector<css::StateCondition>& conditions : rule.stateConditions) {
            for (const css::StateCondition& condition : conditions)
                keys.push_back((condition.negated ? "$!" : "$") + condition.name);
        }
        if (keys.empty())
            keys.emplace_back("styles");
        for (const HtmlNodePtr& node : root->querySelectorAll(joined)) {
            if (!node->widget || node->attributesApplied)
                continue;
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
