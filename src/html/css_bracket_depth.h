// How deep a selector text scanned character by character sits in parentheses and attribute brackets, so
// its scanners split only at top-level combinators and commas.
#pragma once

namespace css {

class BracketDepth
{
public:
    // Counts `c` when it opens or closes a level; true when it did.
    bool step(char c)
    {
        switch (c) {
        case '(': ++m_parentheses; return true;
        case ')': --m_parentheses; return true;
        case '[': ++m_brackets; return true;
        case ']': --m_brackets; return true;
        default: return false;
        }
    }
    bool atTop() const { return m_parentheses == 0 && m_brackets == 0; }

private:
    int m_parentheses = 0;
    int m_brackets = 0;
};

} // namespace css
