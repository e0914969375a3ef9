// What the application asks of the part that draws the game: preload, test and fill each draw pool,
// report asynchronous texture loading and take map screenshots. The game client implements it.
// Called on the logic thread or its draw tasks.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/draw_pool_type.h"

class ApplicationDrawEvents
{
public:
    virtual ~ApplicationDrawEvents() = default;

    virtual void preLoad() = 0;
    virtual void draw(DrawPoolType type) = 0;
    virtual bool canDraw(DrawPoolType type) const = 0;
    virtual bool isLoadingAsyncTexture() = 0;
    virtual bool isUsingProtobuf() = 0;
    virtual void onLoadingAsyncTextureChanged(bool loadingAsync) = 0;
    virtual void doMapScreenshot(std::string fileName) = 0;
};
