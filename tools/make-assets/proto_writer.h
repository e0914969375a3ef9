// Protobuf wire format written by hand from field numbers: varints (negative values as ten-byte varints, as
// protobuf encodes negative enum values) and length-delimited strings and messages. No packed encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ProtoWriter
{
public:
    ProtoWriter& varint(int field, int64_t value)
    {
        tag(field, 0);
        raw(static_cast<uint64_t>(value));
        return *this;
    }
    ProtoWriter& boolean(int field, bool value) { return varint(field, value ? 1 : 0); }
    ProtoWriter& bytes(int field, std::string_view value)
    {
        tag(field, 2);
        raw(value.size());
        m_data.append(value);
        return *this;
    }
    ProtoWriter& message(int field, const ProtoWriter& value) { return bytes(field, value.data()); }

    const std::string& data() const { return m_data; }

private:
    void tag(int field, int wireType) { raw((static_cast<uint64_t>(field) << 3) | static_cast<uint64_t>(wireType)); }
    void raw(uint64_t value)
    {
        while (value >= 0x80) {
            m_data.push_back(static_cast<char>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        m_data.push_back(static_cast<char>(value));
    }

    std::string m_data;
};
