// Creation, naming, parenting and destruction of widgets.
#include "ui/ui_widget.h"

#include <array>
#include <atomic>

#include <fmt/format.h>

#include "core/logger.h"
#include "core/stats.h"
#include "ui/ui_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_widgets_report.h"

namespace {

// Ids are unique for the life of the process: the counter never goes back.
std::atomic<uint32_t> widgetIdCounter{0};

// A widget's source names the first script location outside the framework's own library scripts.
constexpr std::array<std::string_view, 4> FrameworkSources = {"corelib", "gamelib", "game_bot/functions/ui", "[C]"};
constexpr int FirstSourceLevel = 2;
constexpr int LastSourceLevel = 7;

bool isFrameworkSource(std::string_view source)
{
    for (const std::string_view framework : FrameworkSources) {
        if (source.find(framework) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string creatingScriptSource()
{
    if (!g_lua.hasState() || !LuaInterface::isInLuaThread())
        return ":0";
    std::string source = g_lua.getSource(FirstSourceLevel);
    for (int level = FirstSourceLevel + 1; level <= LastSourceLevel && isFrameworkSource(source); ++level) {
        std::string text = g_lua.getSource(level);
        if (text.size() <= 3)
            break;
        source = std::move(text);
    }
    return source;
}

} // namespace

UIWidget::UIWidget()
{
    m_source = creatingScriptSource();
    m_flags = PropEnabled | PropVisible | PropFocusable | PropFirstOnStyle;
    m_clickTimer.stop();
    m_id = fmt::format("widget{}", ++widgetIdCounter);
    ui::registerWidgetsReport();
    g_stats.addWidget(this);
}

UIWidget::~UIWidget() { g_stats.removeWidget(this); }

UIWidgetPtr UIWidget::create() { return std::make_shared<UIWidget>(); }

void UIWidget::destroy()
{
    // Destroying twice is a script's mistake: it is reported and changes nothing more.
    if (isDestroyed()) {
        g_logger.warning("Attempt to destroy widget '{}' ({}) two times", m_id, m_source);
        return;
    }
    const UIWidgetPtr self = asUIWidget();
    m_flags |= PropDestroyed;
    if (m_parent)
        m_parent->removeChild(self);
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    const UIWidgetPtr self = asUIWidget();
    m_flags &= ~(PropEnabled | PropVisible);
    m_flags |= PropDestroyed;
    m_focusedChild = nullptr;
    if (m_layout) {
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    m_parent = nullptr;
    // The node holds the widget too: taking it out of its tree and dropping this side frees the pair.
    if (m_htmlNode)
        m_htmlNode->remove();
    m_htmlNode = nullptr;
    m_lockedChildren.clear();
    m_childrenById.clear();

    // A copy: a child's "onDestroy" may destroy or move a sibling meanwhile, which changes the list.
    const std::vector<UIWidgetPtr> children(m_children.begin(), m_children.end());
    for (const UIWidgetPtr& child : children) {
        if (!child->isDestroyed() && child->m_parent.get() == this)
            child->internalDestroy();
    }
    m_children.clear();
    noteChildrenFlowChange();

    auto listeners = std::move(m_namedListeners);
    m_namedListeners.clear();
    for (auto& [name, callback] : listeners) {
        if (callback)
            callback();
    }

    callLuaField("onDestroy");
    releaseLuaFieldsTable();
    g_ui.onWidgetDestroy(self);
}

void UIWidget::setId(const std::string& id)
{
    if (id == m_id)
        return;
    m_flags |= PropExplicitId;
    if (m_parent) {
        const UIWidgetPtr self = asUIWidget();
        if (g_lua.hasState()) {
            m_parent->clearLuaField(m_id);
            g_lua.pushObject(self);
            m_parent->setLuaField(id);
        }
        m_parent->m_childrenById.erase(m_id);
        m_parent->m_childrenById[id] = self;
    }
    m_id = id;
    static const LuaEventKey idChangeEvent("onIdChange");
    callLuaField(idChangeEvent, id);
}

void UIWidget::setParent(const UIWidgetPtr& parent)
{
    if (parent == m_parent)
        return;
    if (isSelfOrAncestorOf(parent.get())) {
        g_logger.traceWarning("attempt to move the UIWidget '{}' under itself or one of its descendants", m_id);
        return;
    }
    const UIWidgetPtr self = asUIWidget();
    if (m_parent && m_parent->hasChild(self))
        m_parent->removeChild(self);
    m_parent = nullptr;
    // The parent links the widget when it takes it; a parent that refuses it (a destroyed one) leaves it
    // without one.
    if (parent)
        parent->addChild(self);
}
