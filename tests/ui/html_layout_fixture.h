// Widgets built from HTML for the relayout tests: each gets a fresh HTML node (no document around it), and
// the flow relayout the queue runs is replaced by a recorder. Widgets are destroyed after the test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "html/html_node.h"
#include "ui/html_layout_queue.h"
#include "ui/layout_generation.h"
#include "ui/ui_test_fixture.h"

class HtmlLayoutTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        setHtmlFlowLayout([this](const UIWidgetPtr& widget) {
            flowed.push_back(widget->getId());
            if (onFlow)
                onFlow(widget);
        });
    }

    void TearDown() override
    {
        setHtmlFlowLayout({});
        onFlow = nullptr;
        for (const UIWidgetPtr& widget : widgets) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        widgets.clear();
        // Drains what the test left queued, so the next test starts idle.
        poll();
        poll();
        UiTest::TearDown();
    }

    UIWidgetPtr plain(const std::string& id, const UIWidgetPtr& parent = nullptr)
    {
        UIWidgetPtr widget = UIWidget::create();
        widget->setId(id);
        if (parent)
            parent->addChild(widget);
        widgets.push_back(widget);
        return widget;
    }

    UIWidgetPtr html(const std::string& id, const UIWidgetPtr& parent = nullptr,
                     HtmlNode::NodeType type = HtmlNode::Element)
    {
        UIWidgetPtr widget = plain(id, parent);
        HtmlNodePtr node = HtmlNode::create();
        node->type = type;
        widget->setHtmlNode(node);
        return widget;
    }

    static bool hasRequest(const UIWidgetPtr& widget, uint64_t bit) { return widget->testFlag(bit); }

    // Ids of the widgets whose flow relayout ran, in order.
    std::vector<std::string> flowed;
    // Called after each flow relayout is recorded.
    std::function<void(const UIWidgetPtr&)> onFlow;
    std::vector<UIWidgetPtr> widgets;
};
