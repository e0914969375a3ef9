// Reads an appearances file one appearance at a time, each into the same message, instead of parsing the
// whole file into tens of thousands of messages first: each appearance is still in the cache when its type
// is made from it, and no message is allocated after the first few.
//
// It handles the plain layout only: the appearances of the four categories and the special meaning ids,
// each as one length-delimited field. Anything else (other fields, other wire types, malformed bytes) makes
// it stop as Irregular, so that the caller parses the whole file as usual and the protobuf library alone
// decides what such a file holds and whether it is valid. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "appearances.pb.h"
#include "client/things/thing_type_values.h"

class AppearanceStream
{
public:
    // `bytes` must outlive the stream.
    explicit AppearanceStream(std::string_view bytes) : m_bytes(bytes) {}

    enum class Step
    {
        // `appearance` holds the next appearance of `category`.
        Appearance,
        // The file ended after whole fields.
        End,
        // A field the stream does not read: parse the whole file instead.
        Irregular,
    };
    // Reads up to the next appearance; after End or Irregular it stays there.
    Step next(vantor::protobuf::appearances::Appearance& appearance, ThingCategory& category);

private:
    // The field's bytes, after its tag, when they are a length and that many bytes; false otherwise.
    bool readLengthDelimited(std::string_view& field);

    std::string_view m_bytes;
    size_t m_position = 0;
    bool m_stopped = false;
    // Parsed only to check it, as a whole-file parse does; the loader does not use it.
    vantor::protobuf::appearances::SpecialMeaningAppearanceIds m_specialIds;
};
