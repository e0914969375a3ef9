// A record of the GL calls the code under test makes, for tests that count or check state changes ("one
// glUseProgram", "glScissor(10, 540, 20, 40)"). The test program defines the recorded GL entry points
// itself (gl_call_log.cpp): each notes its name and numeric arguments while recording is on, then calls
// Mesa's function. Tests only; calls from any thread are recorded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct GlCall
{
    std::string name;
    std::vector<double> args; // numbers only; pointers are left out

    bool operator==(const GlCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GlCall& call);

class GlCallLog
{
public:
    // Starts recording into an empty log; the object's end stops it.
    GlCallLog();
    ~GlCallLog();
    GlCallLog(const GlCallLog&) = delete;
    GlCallLog& operator=(const GlCallLog&) = delete;

    std::vector<GlCall> calls() const;
    std::vector<GlCall> calls(std::string_view name) const;
    size_t count(std::string_view name) const { return calls(name).size(); }
    void clear();
};
