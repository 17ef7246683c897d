#pragma once
// The menus' tests' pieces: text tables written from key-and-text pairs, and the bytes of the
// high-score block built from its layout alone (never through the code under test).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/resources/text_manager.h"

// Keys "section/phrase" (chapter "default") into the text tables.
inline void LoadTexts(const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::string xml = "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">";
    for (const auto& [key, text] : texts) {
        const size_t slash = key.find('/');
        xml += "<group name=\"" + key.substr(0, slash) + "\"><phrase name=\"" + key.substr(slash + 1) + "\" text=\"" +
               text + "\"/></group>";
    }
    xml += "</group></group></group></group></s>";
    cMemoryStream stream;
    stream.Write(xml.data(), static_cast<uint32_t>(xml.size()));
    stream.Seek(0, 0);
    cXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    ASSERT_TRUE(GetTextManager()->LoadDocument(document.m_root, "pc"));
}

// Ten default values and the names' texts "Name 01".."Name 10".
inline std::vector<std::pair<std::string, std::string>> DefaultScoreTexts(const std::vector<std::string>& values)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string nn = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
        texts.push_back({"high_scores/record_value_" + nn, values[i]});
        texts.push_back({"high_scores/record_name_" + nn, "Name " + nn});
    }
    return texts;
}

// The block as its layout gives it; `swap` reverses what the byte-order switch reverses.
struct cScoreBytes {
    explicit cScoreBytes(bool swap = false) : m_swap(swap) {}

    cScoreBytes& U32(uint32_t value)
    {
        if (m_swap)
            value = __builtin_bswap32(value);
        for (int i = 0; i < 4; ++i)
            m_data.push_back(static_cast<char>(value >> (8 * i)));
        return *this;
    }
    cScoreBytes& Flags(const std::vector<uint8_t>& flags)
    {
        U32(static_cast<uint32_t>(flags.size()));
        for (uint8_t flag : flags)
            m_data.push_back(static_cast<char>(flag));
        return *this;
    }
    // Score, length in units, the units little-endian whatever the switch.
    cScoreBytes& Record(int32_t score, const std::u16string& name)
    {
        U32(static_cast<uint32_t>(score)).U32(static_cast<uint32_t>(name.size()));
        for (char16_t unit : name) {
            m_data.push_back(static_cast<char>(unit & 0xFF));
            m_data.push_back(static_cast<char>(unit >> 8));
        }
        return *this;
    }

    bool m_swap;
    std::string m_data;
};

inline cMemoryStream StreamOf(const std::string& bytes)
{
    cMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return stream;
}

inline std::string BytesOf(cMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}
