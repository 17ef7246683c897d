#pragma once
// Little-endian words appended to, overwritten in and read from byte strings (std::string or
// std::vector<uint8_t>): how the content tools and the tests write files from their byte tables.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace byte_builder {

template <typename tBytes>
void Put16(tBytes& bytes, uint32_t value)
{
    using tByte = typename tBytes::value_type;
    bytes.push_back(static_cast<tByte>(static_cast<uint8_t>(value)));
    bytes.push_back(static_cast<tByte>(static_cast<uint8_t>(value >> 8)));
}

template <typename tBytes>
void Put32(tBytes& bytes, uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

template <typename tBytes>
void PutFloat(tBytes& bytes, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    Put32(bytes, bits);
}

// 8 raw little-endian bytes.
template <typename tBytes>
void PutDouble(tBytes& bytes, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    Put32(bytes, static_cast<uint32_t>(bits));
    Put32(bytes, static_cast<uint32_t>(bits >> 32));
}

// A u32 byte length, then the bytes, no terminator.
template <typename tBytes>
void PutString(tBytes& bytes, const std::string& text)
{
    using tByte = typename tBytes::value_type;
    Put32(bytes, static_cast<uint32_t>(text.size()));
    for (char c : text)
        bytes.push_back(static_cast<tByte>(static_cast<uint8_t>(c)));
}

// The four bytes at `at` must already be there.
template <typename tBytes>
void Set32(tBytes& bytes, size_t at, uint32_t value)
{
    using tByte = typename tBytes::value_type;
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<tByte>(static_cast<uint8_t>(value >> (8 * i)));
}

template <typename tBytes>
uint32_t Get32(const tBytes& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

} // namespace byte_builder
