/*
 * Implements the engine's byte streams and the binary encodings laid over them. The base class
 * builds whole-content reads, the count of bytes left and block copying from the virtual size,
 * read, write and seek calls. Encoded numbers, including the counts in front of strings and
 * tables, pass through WriteUInt32Swapped, which consults one flag shared by the whole process, so
 * changing it halfway through a pack mixes byte orders. Readers check a stored count against
 * BytesLeft before they allocate. Memory streams and windows keep their own position inside their
 * size through ClampedSeek, while file streams forward to cFile.
 */
#include "engine/core/stream.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
bool g_byteSwap = false;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void PutLE32(cStream& stream, uint32_t value)
{
    // Shifts take the bytes out by value, so the output is the same whatever the byte order of the
    // host.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    stream.Write(bytes, 4);
}
} // namespace

void SetByteSwap(bool swap) { g_byteSwap = swap; }
bool IsByteSwap() { return g_byteSwap; }

uint32_t ClampedSeek(uint32_t position, uint32_t size, int32_t offset, int origin)
{
    // The sum is made in 64 bits so that neither a negative result nor one above 32 bits wraps
    // before the clamp. With position 10, size 100, offset -20 and origin 1 it is -10, which
    // clamps to 0.
    int64_t at = 0;
    switch (origin) {
    case 0: at = offset; break;
    case 1: at = static_cast<int64_t>(position) + offset; break;
    case 2: at = static_cast<int64_t>(size) + offset; break;
    // An unknown origin keeps the current position, still limited to the size.
    default: at = position; break;
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(at, 0, size));
}

// ---- cStream ---------------------------------------------------------------------------------

uint8_t* cStream::ReadAll()
{
    const uint32_t size = GetSize();
    // An empty stream still gets a one-byte array, so the caller has a real pointer to delete[] in
    // every case.
    auto* data = new uint8_t[size > 0 ? size : 1];
    Seek(0, 0);
    const uint32_t got = Read(data, size);
    // After a short read the tail is zeroed, so the caller never sees uninitialised bytes; the
    // short read itself is not reported.
    if (got < size)
        std::memset(data + got, 0, size - got);
    return data;
}

uint32_t cStream::BytesLeft()
{
    const uint32_t size = GetSize();
    const uint32_t position = GetPosition();
    // A position at or past the end gives 0 instead of letting the unsigned subtraction wrap to a
    // huge count.
    return position < size ? size - position : 0;
}

void cStream::CopyFrom(cStream& source, uint32_t count)
{
    // Returns before the source is touched, so a zero count does not move its position.
    if (count == 0)
        return;
    uint32_t remaining = 0;
    if (count == kAll) {
        remaining = source.GetSize();
        source.Seek(0, 0);
    } else {
        remaining = std::min(count, source.BytesLeft());
    }
    // Data moves through a buffer of at most 1 MiB, so memory use does not grow with the source. A
    // copy of 2.5 MiB takes blocks of 1, 1 and 0.5 MiB when every read is full.
    uint32_t block = std::min<uint32_t>(remaining, 1048576);
    std::vector<uint8_t> buffer(block);
    while (remaining != 0) {
        const uint32_t got = source.Read(buffer.data(), block);
        // A source that ends or fails early returns 0; without this exit the loop would never
        // finish.
        if (got == 0)
            break;
        Write(buffer.data(), got);
        remaining -= got;
        // Shrinks the last request to what is still owed, so nothing beyond the requested range is
        // taken from the source.
        block = std::min(block, remaining);
    }
}

void cStream::WriteInt32(cStream& stream, int32_t value)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(value));
}

void cStream::WriteFloat(cStream& stream, float value)
{
    // The float travels as its raw bit pattern, so it is swapped like any integer and ReadFloat
    // restores it bit for bit from unswapped data.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    WriteUInt32Swapped(stream, bits);
}

void cStream::WriteString(cStream& stream, const std::string& text)
{
    // The length counts bytes and no terminator follows: "ab" is stored as 02 00 00 00 61 62 with
    // the swap off. Only the length obeys the swap flag.
    WriteUInt32Swapped(stream, static_cast<uint32_t>(text.size()));
    if (!text.empty())
        stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

void cStream::WriteWideString(cStream& stream, const std::wstring& text)
{
    // The prefix counts 16-bit units, not bytes; ReadWideString doubles it to get the byte count.
    WriteUInt32Swapped(stream, static_cast<uint32_t>(text.size()));
    if (text.empty())
        return;
    // UTF-16 units, little-endian, never swapped.
    std::vector<uint8_t> bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<uint32_t>(text[i]);
        // Only the low 16 bits of each wchar_t are stored, whatever its width on the platform.
        bytes[2 * i] = static_cast<uint8_t>(unit);
        bytes[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    }
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool cStream::ReadUInt32(cStream& stream, uint32_t& value)
{
    // Starting from zeros gives a defined value even on a short read: with only 05 01 left, the
    // value is 0x0105 and the result false.
    uint8_t bytes[4] = {0, 0, 0, 0};
    const uint32_t got = stream.Read(bytes, 4);
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return got == 4;
}

bool cStream::ReadInt32(cStream& stream, int32_t& value)
{
    uint32_t bits = 0;
    const bool ok = ReadUInt32(stream, bits);
    value = static_cast<int32_t>(bits);
    return ok;
}

bool cStream::ReadFloat(cStream& stream, float& value)
{
    uint32_t bits = 0;
    const bool ok = ReadUInt32(stream, bits);
    std::memcpy(&value, &bits, 4);
    return ok;
}

bool cStream::ReadString(cStream& stream, std::string& text)
{
    uint32_t length = 0;
    if (!ReadUInt32(stream, length)) {
        text.clear();
        return false;
    }
    const uint32_t left = stream.BytesLeft();
    // A corrupt length must not drive the allocation. With length 10 and 4 bytes left, the text
    // receives those 4 bytes and the call returns false.
    const bool fits = length <= left;
    text.assign(fits ? length : left, '\0');
    if (!text.empty()) {
        const uint32_t got = stream.Read(text.data(), static_cast<uint32_t>(text.size()));
        if (got < text.size())
            return false;
    }
    return fits;
}

bool cStream::ReadWideString(cStream& stream, std::wstring& text)
{
    uint32_t count = 0;
    if (!ReadUInt32(stream, count)) {
        text.clear();
        return false;
    }
    // The limit is in whole units, so an odd last byte does not count. It also keeps the later
    // units * 2 within 32 bits.
    const uint32_t left = stream.BytesLeft() / 2;
    const bool fits = count <= left;
    const uint32_t units = fits ? count : left;
    std::vector<uint8_t> bytes(static_cast<size_t>(units) * 2);
    const uint32_t got = units > 0 ? stream.Read(bytes.data(), units * 2) : 0;
    text.assign(units, L'\0');
    for (uint32_t i = 0; i < units; ++i)
        text[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // Units that a short read did not deliver stay zero in the text, and the result is false.
    return fits && got == units * 2;
}

void WriteUInt32Swapped(cStream& stream, uint32_t value)
{
    // The value is swapped first and then stored low byte first, which yields big-endian bytes: 1
    // becomes 00 00 00 01 with the flag set and 01 00 00 00 without it.
    PutLE32(stream, g_byteSwap ? Swap32(value) : value);
}

void WriteStringVector(cStream& stream, const std::vector<std::string>& strings)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(strings.size()));
    for (const auto& s : strings)
        cStream::WriteString(stream, s);
}

bool ReadStringVector(cStream& stream, std::vector<std::string>& strings)
{
    uint32_t count = 0;
    if (!cStream::ReadUInt32(stream, count)) {
        strings.clear();
        return false;
    }
    // Every string needs at least its 4-byte length.
    const uint32_t most = stream.BytesLeft() / 4;
    // Clamping first stops a damaged count from sizing the vector: a count of 1000 with 12 bytes
    // left makes 3 strings at most. If one string fails, those after it stay empty.
    const bool fits = count <= most;
    strings.assign(fits ? count : most, std::string());
    for (auto& s : strings) {
        if (!cStream::ReadString(stream, s))
            return false;
    }
    return fits;
}

void WriteGlyphRecord(cStream& stream, int32_t code, const cFontGlyph& glyph)
{
    // The field order is the file format. A record is eight 4-byte values, 32 bytes in all, and
    // carries no length of its own.
    cStream::WriteInt32(stream, code);
    cStream::WriteInt32(stream, glyph.left_x);
    cStream::WriteInt32(stream, glyph.top_y);
    cStream::WriteInt32(stream, glyph.right_x);
    cStream::WriteInt32(stream, glyph.bottom_y);
    cStream::WriteInt32(stream, glyph.tex_id);
    cStream::WriteFloat(stream, glyph.left);
    cStream::WriteFloat(stream, glyph.right);
}

void WriteGlyphTable(cStream& stream, const std::unordered_map<int32_t, cFontGlyph>& glyphs)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(glyphs.size()));
    // The map sorts pointers into `glyphs` rather than copies; they are used only inside this
    // call, while the source map is unchanged.
    std::map<int32_t, const cFontGlyph*> ordered;
    for (const auto& [code, glyph] : glyphs)
        ordered.emplace(code, &glyph);
    for (const auto& [code, glyph] : ordered)
        WriteGlyphRecord(stream, code, *glyph);
}

// ---- cMemoryStream ---------------------------------------------------------------------------

cMemoryStream::cMemoryStream(cStream& source)
{
    const uint32_t size = source.GetSize();
    if (size == 0)
        return;
    // m_size is still 0 here, so Reallocate has no old content to copy.
    Reallocate(size);
    source.Seek(0, 0);
    const uint32_t got = source.Read(m_buffer, size);
    if (got < size)
        std::memset(m_buffer + got, 0, size - got);
    m_size = size;
    m_position = 0;
}

cMemoryStream::cMemoryStream(const cMemoryStream& other)
    : cStream()
{
    if (other.m_size > 0) {
        // The copy gets its own buffer, cut to the used size; spare capacity is not carried over.
        Reallocate(other.m_size);
        std::memcpy(m_buffer, other.m_buffer, other.m_size);
    }
    m_size = other.m_size;
    m_position = other.m_position;
}

cMemoryStream::~cMemoryStream()
{
    delete[] m_buffer;
}

// Keeps the content; the spare capacity is left as it comes (SetSize zeroes what it hands out),
// so a large reserve costs no writes and no pages until it is used.
void cMemoryStream::Reallocate(uint32_t capacity)
{
    uint8_t* buffer = capacity > 0 ? new uint8_t[capacity] : nullptr;
    // m_size is left alone here, so a caller that goes below it must lower it too, as SetCapacity
    // does.
    const uint32_t keep = std::min(capacity, m_size);
    if (keep > 0)
        std::memcpy(buffer, m_buffer, keep);
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = capacity;
}

void cMemoryStream::SetSize(uint32_t n)
{
    if (m_capacity < n) {
        // Growing by half keeps repeated small writes from reallocating each time: capacity 100
        // asked for 101 becomes 150, asked for 400 becomes 400. The 64-bit sum is capped so it
        // cannot wrap.
        const uint64_t grown = static_cast<uint64_t>(m_capacity) + m_capacity / 2;
        Reallocate(static_cast<uint32_t>(std::max<uint64_t>(std::min<uint64_t>(grown, 0xFFFFFFFFu), n)));
    }
    // Also after a shrink: the bytes past the old size may still hold what was cut off.
    if (n > m_size)
        std::memset(m_buffer + m_size, 0, n - m_size);
    m_size = n;
    m_position = std::min(m_position, n);
}

void cMemoryStream::SetCapacity(uint32_t n)
{
    Reallocate(n);
    m_size = std::min(m_size, n);
    m_position = std::min(m_position, m_size);
}

uint32_t cMemoryStream::Read(void* buffer, uint32_t n)
{
    // The subtraction cannot wrap because every method keeps m_position at or below m_size.
    n = std::min(n, m_size - m_position);
    if (n > 0)
        std::memcpy(buffer, m_buffer + m_position, n);
    m_position += n;
    return n;
}

uint32_t cMemoryStream::Write(const void* buffer, uint32_t n)
{
    if (n == 0)
        return 0;
    // Grows only by what does not fit: size 10, position 8 and 5 bytes give size 13. Growth may
    // replace the buffer, so a pointer from GetBuffer does not outlive it.
    if (m_size - m_position < n) {
        // A write that would end past the 32-bit limit is refused whole, with nothing stored.
        if (static_cast<uint64_t>(m_position) + n > 0xFFFFFFFFu)
            return 0;
        SetSize(m_position + n);
    }
    std::memcpy(m_buffer + m_position, buffer, n);
    m_position += n;
    return n;
}

uint32_t cMemoryStream::Seek(int32_t offset, int origin)
{
    m_position = ClampedSeek(m_position, m_size, offset, origin);
    return m_position;
}

void cMemoryStream::CopyFrom(cStream& source, uint32_t count)
{
    uint32_t n = 0;
    if (count == kAll) {
        n = source.GetSize();
        source.Seek(0, 0);
    } else {
        n = std::min(count, source.BytesLeft());
    }
    if (n == 0)
        return;
    const uint32_t at = m_position;
    SetSize(m_size + n);
    // The copy lands at the position; bytes the source cannot give stay zero.
    const uint32_t room = std::min(n, m_size - at);
    // Reads straight into the grown buffer, without the block buffer of the base version. At the
    // end of a 10-byte stream, 6 more bytes give size 16 and position 16.
    const uint32_t got = source.Read(m_buffer + at, room);
    if (got < room)
        std::memset(m_buffer + at + got, 0, room - got);
    m_position = std::min(at + n, m_size);
}

// ---- cFileStream -----------------------------------------------------------------------------

cFileStream::cFileStream(const std::string& path, int creationMode, int access, int share)
    : m_file(path, creationMode, access, share)
{
}

uint32_t cFileStream::Read(void* buffer, uint32_t n)
{
    uint32_t count = 0;
    // A failed call counts as 0 bytes, even if the file reported a partial count.
    return m_file.Read(buffer, n, count) ? count : 0;
}

uint32_t cFileStream::Write(const void* buffer, uint32_t n)
{
    uint32_t count = 0;
    return m_file.Write(buffer, n, count) ? count : 0;
}

// ---- cSubStream ------------------------------------------------------------------------------

cSubStream::cSubStream(cStream* parent, uint32_t startOffset, uint32_t size)
    : m_startOffset(startOffset)
    , m_size(size)
    , m_parent(parent)
{
}

uint32_t cSubStream::Read(void* buffer, uint32_t n)
{
    // Limits the read to the window, so it cannot run into the parent's data behind it.
    n = std::min(n, m_size - m_position);
    if (n == 0 || m_parent == nullptr)
        return 0;
    m_parent->Seek(static_cast<int32_t>(m_startOffset + m_position), 0);
    const uint32_t got = m_parent->Read(buffer, n);
    // Advances by what the parent delivered, so a short read leaves the position at the first
    // missing byte.
    m_position += got;
    return got;
}

uint32_t cSubStream::Seek(int32_t offset, int origin)
{
    // Moves only the window's own position; the parent is sought at the next Read.
    m_position = ClampedSeek(m_position, m_size, offset, origin);
    return m_position;
}
