#pragma once
// Byte streams with 32-bit sizes and positions, and the encodings every binary file
// of the engine uses. Data is little-endian; while the byte-swap switch is set
// (packing for big-endian targets) writers swap every 32-bit number. Readers never swap.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/font_glyph.h"

class cStream {
public:
    virtual bool IsEOF() { return false; }
    virtual uint32_t GetSize() = 0;
    // The whole content from the start; the caller owns the array (size GetSize()).
    virtual uint8_t* ReadAll();
    // Where the stream's first byte lies in the stream it is a window onto.
    virtual uint32_t GetOffset() { return 0; }
    virtual ~cStream() = default;
    virtual void SetSize(uint32_t n) = 0;
    // Returns the number of bytes transferred (0 on failure).
    virtual uint32_t Read(void* buffer, uint32_t n) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t n) = 0;
    // Origin 0 start, 1 current, 2 end; returns the new position.
    virtual uint32_t Seek(int32_t offset, int origin) = 0;
    // Appends `count` bytes of `source` from its position; kAll copies the whole source from its start.
    virtual void CopyFrom(cStream& source, uint32_t count);

    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    uint32_t GetPosition() { return Seek(0, 1); }
    uint32_t BytesLeft();

    // Encodings.
    static void WriteInt32(cStream& stream, int32_t value);
    static void WriteFloat(cStream& stream, float value);
    static void WriteString(cStream& stream, const std::string& text);
    static void WriteWideString(cStream& stream, const std::wstring& text);
    // Readers clamp every stored length to the bytes left in the stream: a length
    // that does not fit fails the read (false) and yields what could be read.
    static bool ReadString(cStream& stream, std::string& text);
    static bool ReadWideString(cStream& stream, std::wstring& text);
    static bool ReadUInt32(cStream& stream, uint32_t& value);
    static bool ReadInt32(cStream& stream, int32_t& value);
    static bool ReadFloat(cStream& stream, float& value);
};

void SetByteSwap(bool swap);
bool IsByteSwap();

void WriteUInt32Swapped(cStream& stream, uint32_t value);
void WriteStringVector(cStream& stream, const std::vector<std::string>& strings);
// Fails (false) when the stored count or any string does not fit in the bytes left.
bool ReadStringVector(cStream& stream, std::vector<std::string>& strings);
void WriteGlyphRecord(cStream& stream, int32_t code, const cFontGlyph& glyph);
// Written in ascending character-code order, so packs are reproducible.
void WriteGlyphTable(cStream& stream, const std::unordered_map<int32_t, cFontGlyph>& glyphs);

class cMemoryStream : public cStream {
public:
    cMemoryStream() = default;
    // The whole content of the source (sought to 0 and read); position 0.
    explicit cMemoryStream(cStream& source);
    cMemoryStream(const cMemoryStream& other);
    cMemoryStream& operator=(const cMemoryStream&) = delete;
    ~cMemoryStream() override;

    bool IsEOF() override { return m_position == m_size; }
    uint32_t GetSize() override { return m_size; }
    // Growth keeps the content; new bytes are zero.
    void SetSize(uint32_t n) override;
    uint32_t Read(void* buffer, uint32_t n) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    uint32_t Seek(int32_t offset, int origin) override;
    void CopyFrom(cStream& source, uint32_t count) override;
    // Reallocates to exactly n bytes (0 frees the buffer).
    virtual void SetCapacity(uint32_t n);

    uint8_t* GetBuffer() { return m_buffer; }
    const uint8_t* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(m_buffer, m_buffer + m_size); }

private:
    void Reallocate(uint32_t capacity);

    uint32_t m_position = 0;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
};

class cFileStream : public cStream {
public:
    // Creation mode, access and share as cFile takes them: (path, 3, 2, 2) reads an
    // existing file, (path, 0, 6, 2) creates or truncates, (path, 2, 6, 2) opens or creates.
    cFileStream(const std::string& path, int creationMode, int access, int share);

    bool IsOpen() const { return m_file.IsOpen(); }
    bool IsEOF() override { return !m_file.IsOpen() || m_file.IsEOF(); }
    uint32_t GetSize() override { return m_file.GetSize(); }
    void SetSize(uint32_t n) override { m_file.SetSize(n); }
    uint32_t Read(void* buffer, uint32_t n) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    uint32_t Seek(int32_t offset, int origin) override { return m_file.Seek(offset, origin); }
    // False when the bytes could not be put on disk.
    bool Flush() { return m_file.Flush(); }

private:
    cFile m_file;
};

// A read-only window onto a parent stream, which must outlive it. Seeks the parent
// before every read, so windows sharing a parent are for one thread at a time.
class cSubStream : public cStream {
public:
    cSubStream(cStream* parent, uint32_t startOffset, uint32_t size);

    bool IsEOF() override { return m_position == m_size; }
    uint32_t GetSize() override { return m_size; }
    uint32_t GetOffset() override { return m_startOffset; }
    void SetSize(uint32_t) override {}
    uint32_t Read(void* buffer, uint32_t n) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(int32_t offset, int origin) override;

protected:
    uint32_t m_startOffset = 0;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
    cStream* m_parent = nullptr;
};

// Position arithmetic shared by memory streams and windows: clamps to [0, size].
uint32_t ClampedSeek(uint32_t position, uint32_t size, int32_t offset, int origin);
