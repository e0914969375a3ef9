// How deep a selector text scanned character by character sits in parentheses, attribute brackets and quoted
// strings, so its scanners split only at top-level combinators and commas.
#pragma once

namespace css {

class BracketDepth
{
public:
    // Counts `c`; true when it opens or closes a level or belongs to a quoted string (its quotes included).
    bool step(char c)
    {
        if (m_quote != 0) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == m_quote)
                m_quote = 0;
            return true;
        }
        switch (c) {
        case '"':
        case '\'': m_quote = c; return true;
        case '(': ++m_parentheses; return true;
        case ')': --m_parentheses; return true;
        case '[': ++m_brackets; return true;
        case ']': --m_brackets; return true;
        default: return false;
        }
    }
    bool atTop() const { return m_quote == 0 && m_parentheses == 0 && m_brackets == 0; }

private:
    int m_parentheses = 0;
    int m_brackets = 0;
    char m_quote = 0;
    bool m_escaped = false;
};

} // namespace css
