#include "client/things/appearance_stream.h"

#include <limits>

namespace {

// The one-byte tags of the length-delimited fields of the appearances message: fields 1 to 4 are the
// categories in their order, field 5 the special meaning ids.
constexpr uint8_t LengthDelimited = 2;
constexpr uint8_t FirstCategoryField = 1;
constexpr uint8_t SpecialIdsField = 5;
// A length takes at most five varint bytes, as protobuf reads it.
constexpr int MaxLengthBytes = 5;

} // namespace

bool AppearanceStream::readLengthDelimited(std::string_view& field)
{
    uint64_t length = 0;
    for (int byte = 0;; ++byte) {
        if (byte == MaxLengthBytes || m_position >= m_bytes.size())
            return false;
        const auto value = static_cast<uint8_t>(m_bytes[m_position++]);
        length |= uint64_t{value & 0x7fu} << (7 * byte);
        if ((value & 0x80) == 0)
            break;
    }
    if (length > static_cast<uint64_t>(std::numeric_limits<int>::max()) || length > m_bytes.size() - m_position)
        return false;
    field = m_bytes.substr(m_position, static_cast<size_t>(length));
    m_position += static_cast<size_t>(length);
    return true;
}

AppearanceStream::Step AppearanceStream::next(vantor::protobuf::appearances::Appearance& appearance,
                                              ThingCategory& category)
{
    while (!m_stopped) {
        if (m_position == m_bytes.size())
            return Step::End;
        const auto tag = static_cast<uint8_t>(m_bytes[m_position++]);
        const int field = tag >> 3;
        std::string_view bytes;
        // A tag byte with its high bit set is the start of a longer tag: never one of the fields read here.
        if ((tag & 0x80) != 0 || (tag & 7) != LengthDelimited || field < FirstCategoryField ||
            field > SpecialIdsField || !readLengthDelimited(bytes)) {
            m_stopped = true;
            break;
        }
        if (field == SpecialIdsField) {
            if (!m_specialIds.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
                m_stopped = true;
                break;
            }
            continue;
        }
        if (!appearance.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
            m_stopped = true;
            break;
        }
        category = static_cast<ThingCategory>(field - FirstCategoryField);
        return Step::Appearance;
    }
    return Step::Irregular;
}
