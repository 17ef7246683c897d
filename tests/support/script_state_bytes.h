#pragma once
// Pieces of a location record's script-state and thread-state streams, for the tests and the fuzz
// seeds that build them byte by byte: a node record's head (its children follow it) and a
// command path.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/support/byte_builder.h"

namespace byte_builder {

// Keyword, blocked byte, processing byte.
template <typename tBytes>
void PutNode(tBytes& bytes, const std::string& keyword, bool blocked = false, bool processing = false)
{
    using tByte = typename tBytes::value_type;
    PutString(bytes, keyword);
    bytes.push_back(static_cast<tByte>(blocked ? 1 : 0));
    bytes.push_back(static_cast<tByte>(processing ? 1 : 0));
}

// The count, then the child indices, leaf first.
template <typename tBytes>
void PutPath(tBytes& bytes, std::initializer_list<int32_t> indices)
{
    Put32(bytes, static_cast<uint32_t>(indices.size()));
    for (int32_t index : indices)
        Put32(bytes, static_cast<uint32_t>(index));
}

} // namespace byte_builder
