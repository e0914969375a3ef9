// LoginHttp and g_http: the account login and the scripts' web client. Their results come back to scripts
// as call-outs (EnterGame.loginSuccess/loginFailed, g_http.on...), never as return values. g_proxy, and
// the classes with which scripts listen, connect and write protocols of their own over the packet framing;
// their events are the objects' fields (onAccept, onConnect, onRecv, onError).
#include <memory>
#include <string>
#include <string_view>

#include "api/framework_api_parts.h"
#include "lua/lua_interface.h"
#include "net/connection.h"
#include "net/http.h"
#include "net/input_message.h"
#include "net/login_http.h"
#include "net/output_message.h"
#include "net/protocol.h"
#include "net/proxy_manager.h"
#include "net/server.h"

namespace {

// Packet bytes hold zero bytes: these members take an owning text, which keeps its full length (a text
// view stops at the first zero byte).
template<class C>
void bindBytesMember(std::string_view name, void (C::*member)(std::string_view))
{
    // The member is called with a view over bytes that lasts only until this lambda returns; the
    // view takes the string's size and not a terminator, so the member sees the full length.
    g_lua.bindClassStaticFunction<C>(name, [member](const std::shared_ptr<C>& object, const std::string& bytes) {
        // A nil object from the script gets the binder's warning and the member is not called; the
        // function returns nothing in either case, since the members bound this way return void.
        if (!object) {
            luabinder::warn_nil_object();
            return;
        }
        ((*object).*member)(bytes);
    });
}

} // namespace

namespace frameworkapi {

// create is bound on the class table, so a script makes a LoginHttp with LoginHttp.create() and
// then calls httpLogin on that object.
void registerLoginHttp()
{
    g_lua.registerClass<LoginHttp>();
    g_lua.bindClassStaticFunction<LoginHttp>("create", &LoginHttp::create);
    g_lua.bindClassMemberFunction<LoginHttp>("httpLogin", &LoginHttp::httpLogin);
}

// Ten functions, each forwarded with its arguments unchanged to the same member on &g_http;
// requests, sockets and cancelling are all handled by the Http object.
void registerHttp()
{
    g_lua.registerSingletonClass("g_http");
    g_lua.bindSingletonFunction("g_http", "setUserAgent", &Http::setUserAgent, &g_http);
    g_lua.bindSingletonFunction("g_http", "setEnableTimeOutOnReadWrite", &Http::setEnableTimeOutOnReadWrite, &g_http);
    g_lua.bindSingletonFunction("g_http", "addCustomHeader", &Http::addCustomHeader, &g_http);
    g_lua.bindSingletonFunction("g_http", "get", &Http::get, &g_http);
    g_lua.bindSingletonFunction("g_http", "post", &Http::post, &g_http);
    g_lua.bindSingletonFunction("g_http", "download", &Http::download, &g_http);
    g_lua.bindSingletonFunction("g_http", "ws", &Http::ws, &g_http);
    g_lua.bindSingletonFunction("g_http", "wsSend", &Http::wsSend, &g_http);
    g_lua.bindSingletonFunction("g_http", "wsClose", &Http::wsClose, &g_http);
    g_lua.bindSingletonFunction("g_http", "cancel", &Http::cancel, &g_http);
}

// Seven functions forwarded unchanged to &g_proxy; limits such as the one set by
// setMaxActiveProxies are kept by ProxyManager and are not checked here.
void registerProxy()
{
    g_lua.registerSingletonClass("g_proxy");
    g_lua.bindSingletonFunction("g_proxy", "addProxy", &ProxyManager::addProxy, &g_proxy);
    g_lua.bindSingletonFunction("g_proxy", "removeProxy", &ProxyManager::removeProxy, &g_proxy);
    g_lua.bindSingletonFunction("g_proxy", "clear", &ProxyManager::clear, &g_proxy);
    g_lua.bindSingletonFunction("g_proxy", "setMaxActiveProxies", &ProxyManager::setMaxActiveProxies, &g_proxy);
    g_lua.bindSingletonFunction("g_proxy", "getProxies", &ProxyManager::getProxies, &g_proxy);
    g_lua.bindSingletonFunction("g_proxy", "getProxiesDebugInfo", &ProxyManager::getProxiesDebugInfo, &g_proxy);
    g_lua.bindSingletonFunction("g_proxy", "getPing", &ProxyManager::getPing, &g_proxy);
}

// The message classes keep their bounds checks here too: skipBytes stops at the end of the data and
// setMessageSize/setWritePos refuse values past the buffer.
void registerNetworkClasses()
{
    // A Server is made through its static create and then used through close, isOpen and
    // acceptNext on the object it returns.
    g_lua.registerClass<Server>();
    g_lua.bindClassStaticFunction<Server>("create", &Server::create);
    g_lua.bindClassMemberFunction<Server>("close", &Server::close);
    g_lua.bindClassMemberFunction<Server>("isOpen", &Server::isOpen);
    g_lua.bindClassMemberFunction<Server>("acceptNext", &Server::acceptNext);

    // Scripts can use a Connection only through getIp; every other use of it stays in C++.
    g_lua.registerClass<Connection>();
    g_lua.bindClassMemberFunction<Connection>("getIp", &Connection::getIp);

    // create is Protocol's one static; every other name is a member called on the object it
    // returns, with connect, disconnect and the state queries beside the setConnection and
    // getConnection pair.
    g_lua.registerClass<Protocol>();
    g_lua.bindClassStaticFunction<Protocol>("create", &Protocol::create);
    g_lua.bindClassMemberFunction<Protocol>("connect", &Protocol::connect);
    g_lua.bindClassMemberFunction<Protocol>("disconnect", &Protocol::disconnect);
    g_lua.bindClassMemberFunction<Protocol>("isConnected", &Protocol::isConnected);
    g_lua.bindClassMemberFunction<Protocol>("isConnecting", &Protocol::isConnecting);
    g_lua.bindClassMemberFunction<Protocol>("getConnection", &Protocol::getConnection);
    g_lua.bindClassMemberFunction<Protocol>("setConnection", &Protocol::setConnection);
    g_lua.bindClassMemberFunction<Protocol>("send", &Protocol::send);
    g_lua.bindClassMemberFunction<Protocol>("recv", &Protocol::recv);
    // The key functions and the three switches for encryption, sequenced packets and checksum are
    // bound as plain members; the order in which a script sets them before connecting is left to
    // Protocol.
    g_lua.bindClassMemberFunction<Protocol>("setXteaKey", &Protocol::setXteaKey);
    g_lua.bindClassMemberFunction<Protocol>("getXteaKey", &Protocol::getXteaKey);
    g_lua.bindClassMemberFunction<Protocol>("generateXteaKey", &Protocol::generateXteaKey);
    g_lua.bindClassMemberFunction<Protocol>("enableXteaEncryption", &Protocol::enableXteaEncryption);
    g_lua.bindClassMemberFunction<Protocol>("enabledSequencedPackets", &Protocol::enabledSequencedPackets);
    g_lua.bindClassMemberFunction<Protocol>("enableChecksum", &Protocol::enableChecksum);

    g_lua.registerClass<InputMessage>();
    g_lua.bindClassStaticFunction<InputMessage>("create", &InputMessage::create);
    // setBuffer takes a std::string_view, so it goes through bindBytesMember above rather than
    // being bound as a plain member.
    bindBytesMember<InputMessage>("setBuffer", &InputMessage::setBuffer);
    g_lua.bindClassMemberFunction<InputMessage>("getBuffer", &InputMessage::getBuffer);
    // Each getter, peek and size query below is a plain member; how far a read moves and what it
    // gives at the end of the data are decided by InputMessage.
    g_lua.bindClassMemberFunction<InputMessage>("skipBytes", &InputMessage::skipBytes);
    g_lua.bindClassMemberFunction<InputMessage>("getU8", &InputMessage::getU8);
    g_lua.bindClassMemberFunction<InputMessage>("getU16", &InputMessage::getU16);
    g_lua.bindClassMemberFunction<InputMessage>("getU32", &InputMessage::getU32);
    g_lua.bindClassMemberFunction<InputMessage>("getU64", &InputMessage::getU64);
    g_lua.bindClassMemberFunction<InputMessage>("getString", &InputMessage::getString);
    g_lua.bindClassMemberFunction<InputMessage>("peekU8", &InputMessage::peekU8);
    g_lua.bindClassMemberFunction<InputMessage>("peekU16", &InputMessage::peekU16);
    g_lua.bindClassMemberFunction<InputMessage>("peekU32", &InputMessage::peekU32);
    g_lua.bindClassMemberFunction<InputMessage>("peekU64", &InputMessage::peekU64);
    g_lua.bindClassMemberFunction<InputMessage>("decryptRsa", &InputMessage::decryptRsa);
    g_lua.bindClassMemberFunction<InputMessage>("getReadSize", &InputMessage::getReadSize);
    g_lua.bindClassMemberFunction<InputMessage>("getUnreadSize", &InputMessage::getUnreadSize);
    g_lua.bindClassMemberFunction<InputMessage>("getMessageSize", &InputMessage::getMessageSize);
    g_lua.bindClassMemberFunction<InputMessage>("eof", &InputMessage::eof);

    // OutputMessage follows the same pattern: create is static, and setBuffer, addString and
    // addBytes go through bindBytesMember.
    g_lua.registerClass<OutputMessage>();
    g_lua.bindClassStaticFunction<OutputMessage>("create", &OutputMessage::create);
    bindBytesMember<OutputMessage>("setBuffer", &OutputMessage::setBuffer);
    g_lua.bindClassMemberFunction<OutputMessage>("getBuffer", &OutputMessage::getBuffer);
    g_lua.bindClassMemberFunction<OutputMessage>("reset", &OutputMessage::reset);
    g_lua.bindClassMemberFunction<OutputMessage>("addU8", &OutputMessage::addU8);
    g_lua.bindClassMemberFunction<OutputMessage>("addU16", &OutputMessage::addU16);
    g_lua.bindClassMemberFunction<OutputMessage>("addU32", &OutputMessage::addU32);
    g_lua.bindClassMemberFunction<OutputMessage>("addU64", &OutputMessage::addU64);
    // addString and addBytes take a string_view too, so a script's text with a zero byte inside is
    // written at its full length rather than cut at that byte.
    bindBytesMember<OutputMessage>("addString", &OutputMessage::addString);
    bindBytesMember<OutputMessage>("addBytes", &OutputMessage::addBytes);
    g_lua.bindClassMemberFunction<OutputMessage>("addPaddingBytes", &OutputMessage::addPaddingBytes);
    g_lua.bindClassMemberFunction<OutputMessage>("encryptRsa", &OutputMessage::encryptRsa);
    g_lua.bindClassMemberFunction<OutputMessage>("getMessageSize", &OutputMessage::getMessageSize);
    // The size and write position can be read and set separately; the bounds named above are
    // checked by the setters themselves, not by this binding.
    g_lua.bindClassMemberFunction<OutputMessage>("setMessageSize", &OutputMessage::setMessageSize);
    g_lua.bindClassMemberFunction<OutputMessage>("getWritePos", &OutputMessage::getWritePos);
    g_lua.bindClassMemberFunction<OutputMessage>("setWritePos", &OutputMessage::setWritePos);
}

} // namespace frameworkapi
