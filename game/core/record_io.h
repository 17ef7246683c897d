#pragma once
// The encodings of the game's saved record: the writer side (counts, lengths and the values
// noted as swapped follow the byte-order switch; raw values never do) and a bounded reader that
// refuses the record at the first field that cannot be read whole, naming the file and the field.

#include <cstdint>
#include <string>
#include <vector>

class cMemoryStream;
class cStream;

// The smallest encodings, from which every list's smallest element is summed: the reader refuses
// a count whose elements could not fit in the bytes left, so no sum may exceed what the writer
// can produce.
// A u32, i32 or f32.
constexpr uint32_t kRecordWordBytes = 4;
constexpr uint32_t kRecordFlagBytes = 1;
// An empty string, wide string, string list or blob: its length or count alone.
constexpr uint32_t kRecordEmptyBytes = kRecordWordBytes;

// Little-endian whatever the switch: the values the record never swaps.
void WriteRawInt32(cStream& stream, int32_t value);
void WriteRecordFlag(cStream& stream, bool flag);
// u32 length (swapped with the switch), then the bytes.
void WriteRecordBlob(cStream& stream, cMemoryStream& blob);

class cRecordReader {
public:
    // `source` names the data in error lines (the file being read, or "memory").
    cRecordReader(cStream& stream, const std::string& source);

    // A count whose elements (each at least `minBytes` long) would not fit in the bytes left is
    // refused before anything is allocated.
    bool Count(uint32_t& count, uint32_t minBytes, const char* field);
    bool U32(uint32_t& value, const char* field);
    bool I32(int32_t& value, const char* field);
    // Refuses NaN and infinities.
    bool F32(float& value, const char* field);
    bool Flag(bool& value, const char* field);
    bool String(std::string& text, const char* field);
    bool Wide(std::wstring& text, const char* field);
    bool StringList(std::vector<std::string>& strings, const char* field);
    bool Bytes(void* out, uint32_t size, const char* field);
    bool Blob(std::vector<uint8_t>& bytes, const char* field);

    // What the error lines put before the field: "location \"x\" " and the like.
    void SetContext(const std::string& context) { m_context = context; }
    uint32_t BytesLeft();
    const std::string& GetSource() const { return m_source; }

private:
    bool Fail(const char* field, const char* what);

    cStream& m_stream;
    std::string m_source;
    std::string m_context;
};
