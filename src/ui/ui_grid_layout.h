// UIGridLayout: places the owner's visible children in equal cells, row by row; in flow mode the column
// count follows the owner's width. Owned by the widget whose children it places (shared: scripts may hold
// it).
//
// Threads: the logic thread only.
#pragma once

#include <cstdint>

#include "core/size.h"
#include "ui/ui_layout.h"

class UIGridLayout : public UILayout
{
public:
    explicit UIGridLayout(UIWidgetPtr parentWidget) : UILayout(std::move(parentWidget)) {}

    void applyStyle(const VTMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    bool isUIGridLayout() const override { return true; }

    // Each setter keeps the bits its field holds and updates the layout.
    void setCellSize(const Size& size);
    void setCellWidth(int width);
    void setCellHeight(int height);
    void setCellSpacing(int spacing);
    void setNumColumns(int columns);
    void setNumLines(int lines);
    void setFlow(bool flow);
    Size getCellSize() const { return {m_cellWidth, m_cellHeight}; }
    uint8_t getCellSpacing() const { return m_cellSpacing; }
    uint8_t getNumColumns() const { return m_numColumns; }
    uint16_t getNumLines() const { return m_numLines; }
    bool isFlow() const { return m_flow; }

protected:
    bool internalUpdate() override;

private:
    int m_cellWidth{16};
    int m_cellHeight{16};
    uint8_t m_cellSpacing{0};
    uint8_t m_numColumns{1};
    uint16_t m_numLines{0};
    bool m_autoSpacing{false};
    bool m_fitChildren{false};
    bool m_flow{false};
};
