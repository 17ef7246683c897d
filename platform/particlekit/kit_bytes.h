/*
 * Turns numbers, floats and short texts into little-endian bytes and back, the same on any host
 * byte order. The reader walks a borrowed buffer and keeps one failure flag, so a caller may read
 * a whole header and test Ok() once at the end. The writer appends to a vector owned by the
 * caller. Both work through U32, and floats travel as their bit patterns, so a value comes back
 * bit for bit.
 */
#pragma once
// Little-endian reads and writes of the kit's files and state bytes. A reader never passes its
// end: the first short read fails it and every later read gives zeros.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class cKitByteReader {
public:
    cKitByteReader(const uint8_t* bytes, size_t size)
        : m_bytes(bytes), m_size(size)
    {
    }

    size_t Left() const { return m_size - m_at; }
    size_t Offset() const { return m_at; }
    bool Ok() const { return m_ok; }

    bool Bytes(void* to, size_t count)
    {
        // Comparing with what is left, not adding to m_at first, keeps a huge count from wrapping
        // round. On failure `to` is not written: the zeros come from the callers' cleared buffers.
        if (!m_ok || count > Left())
            return m_ok = false;
        if (count)
            std::memcpy(to, m_bytes + m_at, count);
        m_at += count;
        return true;
    }
    bool Skip(size_t count)
    {
        if (!m_ok || count > Left())
            return m_ok = false;
        m_at += count;
        return true;
    }
    uint8_t U8()
    {
        uint8_t v = 0;
        Bytes(&v, 1);
        return v;
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint64_t U64()
    {
        // Two statements, because the order of two calls within one expression is not fixed and
        // the low half must be read first.
        const uint64_t low = U32();
        return low | uint64_t(U32()) << 32;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64()
    {
        const uint64_t bits = U64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A u32 length, then at most `maxLength` bytes.
    bool Text(std::string& text, uint32_t maxLength)
    {
        const uint32_t length = U32();
        // The length is checked before the assign, so a damaged length cannot cause a large
        // allocation.
        if (!m_ok || length > maxLength || length > Left())
            return m_ok = false;
        text.assign(reinterpret_cast<const char*>(m_bytes + m_at), length);
        m_at += length;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

class cKitByteWriter {
public:
    explicit cKitByteWriter(std::vector<uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }
    // resize and memcpy, not insert: GCC 12 warns falsely on inserting a short string's bytes.
    void Bytes(const void* from, size_t count)
    {
        if (count == 0)
            return;
        // `from` must not point into m_bytes, as the resize may move its storage.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + count);
        std::memcpy(m_bytes.data() + at, from, count);
    }
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U64(bits);
    }
    void Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }

private:
    std::vector<uint8_t>& m_bytes;
};
