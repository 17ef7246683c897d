/*
 * Moves the primitive values of a saved record to and from a stream. Each read returns false at
 * its first failure, after Fail has logged it, so a caller can chain reads and stop at once. Reads
 * of variable length go through Count first, which bounds the memory they reserve by the data that
 * is there. The reader keeps a reference to the stream, which must outlive it.
 */
#include "game/core/record_io.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/stream.h"

void WriteRawInt32(cStream& stream, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    // Shifting fixes the byte order on any processor: 0x01020304 goes out as 04 03 02 01.
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    stream.Write(bytes, 4);
}

void WriteRecordFlag(cStream& stream, bool flag)
{
    const uint8_t byte = flag ? 1 : 0;
    stream.Write(&byte, 1);
}

void WriteRecordBlob(cStream& stream, cMemoryStream& blob)
{
    const uint32_t size = blob.GetSize();
    WriteUInt32Swapped(stream, size);
    if (size != 0)
        stream.Write(blob.GetBuffer(), size);
}

cRecordReader::cRecordReader(cStream& stream, const std::string& source)
    : m_stream(stream)
    , m_source(source.empty() ? std::string("memory") : source)
{
}

uint32_t cRecordReader::BytesLeft()
{
    return m_stream.BytesLeft();
}

bool cRecordReader::Fail(const char* field, const char* what)
{
    ENGINE_LOG(2, "Game record in %s refused: %s at %s%s", m_source.c_str(), what, m_context.c_str(), field);
    return false;
}

bool cRecordReader::U32(uint32_t& value, const char* field)
{
    return cStream::ReadUInt32(m_stream, value) || Fail(field, "the data ends");
}

bool cRecordReader::I32(int32_t& value, const char* field)
{
    return cStream::ReadInt32(m_stream, value) || Fail(field, "the data ends");
}

bool cRecordReader::Count(uint32_t& count, uint32_t minBytes, const char* field)
{
    if (!U32(count, field))
        return false;
    // Dividing rather than multiplying keeps a huge count from wrapping around. With 10 bytes left
    // and minBytes 4, a count of 2 passes and 3 is refused. A minBytes of 0 skips the check, and
    // with it a division by zero.
    if (minBytes != 0 && count > BytesLeft() / minBytes)
        return Fail(field, "a count beyond the bytes left");
    return true;
}

bool cRecordReader::F32(float& value, const char* field)
{
    if (!cStream::ReadFloat(m_stream, value))
        return Fail(field, "the data ends");
    // The value is already stored when it is refused, so callers must go by the result.
    return std::isfinite(value) || Fail(field, "a number that is not finite");
}

bool cRecordReader::Flag(bool& value, const char* field)
{
    uint8_t byte = 0;
    if (m_stream.Read(&byte, 1) != 1)
        return Fail(field, "the data ends");
    value = byte != 0;
    return true;
}

bool cRecordReader::String(std::string& text, const char* field)
{
    uint32_t length = 0;
    if (!Count(length, 1, field))
        return false;
    text.resize(length);
    return length == 0 || m_stream.Read(text.data(), length) == length || Fail(field, "the data ends");
}

bool cRecordReader::Wide(std::wstring& text, const char* field)
{
    uint32_t count = 0;
    if (!Count(count, 2, field))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    // Count has held count to half the bytes left, so count * 2 cannot overflow.
    if (count != 0 && m_stream.Read(bytes.data(), count * 2) != count * 2)
        return Fail(field, "the data ends");
    text.resize(count);
    // Low byte first: 0x41, 0x04 becomes 0x0441.
    for (uint32_t i = 0; i < count; ++i)
        text[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

bool cRecordReader::StringList(std::vector<std::string>& strings, const char* field)
{
    uint32_t count = 0;
    if (!Count(count, kRecordEmptyBytes, field))
        return false;
    // Sized up front; after a failure the strings not reached stay in the list.
    strings.resize(count);
    for (std::string& text : strings)
        if (!String(text, field))
            return false;
    return true;
}

bool cRecordReader::Bytes(void* out, uint32_t size, const char* field)
{
    return m_stream.Read(out, size) == size || Fail(field, "the data ends");
}

bool cRecordReader::Blob(std::vector<uint8_t>& bytes, const char* field)
{
    uint32_t size = 0;
    if (!Count(size, 1, field))
        return false;
    bytes.resize(size);
    return size == 0 || Bytes(bytes.data(), size, field);
}
