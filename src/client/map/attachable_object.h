// The base of every map object that can carry attachments (things, and tiles later): scripts see it as
// the class `AttachableObject`. Held by shared pointer; logic thread only.
#pragma once

#include "lua/lua_object.h"

class AttachableObject : public LuaObject
{
public:
    ~AttachableObject() override = default;

    // The object as scripts hold it; throws std::bad_weak_ptr when nothing owns it yet.
    virtual LuaObjectPtr selfAsLuaObject() = 0;
    virtual bool isTile() { return false; }
    virtual bool isThing() { return false; }
};
