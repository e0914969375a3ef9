// UIBoxLayout and its two forms: UIVerticalLayout stacks the owner's visible children in a column,
// UIHorizontalLayout in a row, each optionally from the far edge and optionally resizing the owner along
// its axis to fit them. Owned by the widget whose children it places (shared: scripts may hold it).
//
// Threads: the logic thread only.
#pragma once

#include <cstdint>

#include "ui/ui_layout.h"

class UIBoxLayout : public UILayout
{
public:
    explicit UIBoxLayout(UIWidgetPtr parentWidget) : UILayout(std::move(parentWidget)) {}

    void applyStyle(const VTMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    bool isUIBoxLayout() const override { return true; }

    // Keeps the low 8 bits, as a signed value.
    void setSpacing(int spacing);
    void setFitChildren(bool fitChildren);
    int8_t getSpacing() const { return m_spacing; }
    bool isFitChildren() const { return m_fitChildren; }

protected:
    bool m_fitChildren{false};
    int8_t m_spacing{0};
};

class UIVerticalLayout : public UIBoxLayout
{
public:
    explicit UIVerticalLayout(UIWidgetPtr parentWidget) : UIBoxLayout(std::move(parentWidget)) {}

    void applyStyle(const VTMLNodePtr& styleNode) override;
    bool isUIVerticalLayout() const override { return true; }

    void setAlignBottom(bool alignBottom);
    bool isAlignBottom() const { return m_alignBottom; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignBottom{false};
};

class UIHorizontalLayout : public UIBoxLayout
{
public:
    explicit UIHorizontalLayout(UIWidgetPtr parentWidget) : UIBoxLayout(std::move(parentWidget)) {}

    void applyStyle(const VTMLNodePtr& styleNode) override;
    bool isUIHorizontalLayout() const override { return true; }

    void setAlignRight(bool alignRight);
    bool isAlignRight() const { return m_alignRight; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignRight{false};
};
