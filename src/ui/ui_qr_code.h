// UIQrCode: a widget that shows a text as a QR code: the code is rendered one pixel per module and becomes
// the widget's image, drawn (and scaled) like any image.
//
// Threads: the logic thread.
#pragma once

#include <memory>
#include <string>

#include "ui/ui_widget.h"

class UIQrCode : public UIWidget
{
public:
    static std::shared_ptr<UIQrCode> create() { return std::make_shared<UIQrCode>(); }

    // Renders the code with that quiet zone (modules; negative counts as 0), which is not stored. An empty
    // code, or one the encoder refuses or that would not fit a texture, leaves no image.
    void setCode(const std::string& code, int border);
    const std::string& getCode() const { return m_code; }
    // Stores the border and renders the current code with it.
    void setCodeBorder(int border);
    int getCodeBorder() const { return m_codeBorder; }

protected:
    void parseCustomStyle(const VTMLNodePtr& styleNode) override;

private:
    std::string m_code;
    int m_codeBorder{1};
};

using UIQrCodePtr = std::shared_ptr<UIQrCode>;
