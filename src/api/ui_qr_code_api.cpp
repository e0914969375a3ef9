// The Lua class UIQrCode: its static create and its four member functions.
#include "api/framework_api_parts.h"
#include "lua/lua_interface.h"
#include "ui/ui_qr_code.h"

namespace frameworkapi {

void registerQrCodeClass()
{
    using Q = UIQrCode;
    g_lua.registerClass<UIQrCode, UIWidget>();
    g_lua.bindClassStaticFunction<Q>("create", [] { return UIQrCode::create(); });
    g_lua.bindClassMemberFunction<Q>("setCode", &Q::setCode);
    g_lua.bindClassMemberFunction<Q>("getCode", &Q::getCode);
    g_lua.bindClassMemberFunction<Q>("setCodeBorder", &Q::setCodeBorder);
    g_lua.bindClassMemberFunction<Q>("getCodeBorder", &Q::getCodeBorder);
}

} // namespace frameworkapi
