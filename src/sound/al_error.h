// OpenAL's pending error, looked up only where the sound code asks for it. Logic thread.
#pragma once

#include <string>

// The text of the pending AL error (alGetString), or an empty string when there is none; clears it.
std::string takeAlError();
