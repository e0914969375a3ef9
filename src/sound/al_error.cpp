/*
 * Reads OpenAL's pending error, which clears it, and turns it into text.
 */
#include "sound/al_error.h"

#include <AL/al.h>

std::string takeAlError()
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return {};
    const ALchar* text = alGetString(error);
    return text ? text : "unknown OpenAL error " + std::to_string(error);
}
