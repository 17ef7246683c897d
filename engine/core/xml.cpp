#include "engine/core/xml.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"

namespace {

// ---- character classes ------------------------------------------------------------------------

enum : uint8_t { kWhitespace = 1, kDelimiter = 2 };

struct cCharTable {
    uint8_t m_class[256] = {};
    constexpr cCharTable()
    {
        for (unsigned char c : {'\0', '\t', '\n', '\r', ' '})
            m_class[c] |= kWhitespace;
        for (unsigned char c : {'\t', ' ', '"', '/', '<', '=', '>'})
            m_class[c] |= kDelimiter;
    }
};
constexpr cCharTable kChars;

inline bool IsWhitespace(unsigned char c) { return (kChars.m_class[c] & kWhitespace) != 0; }
inline bool IsDelimiter(unsigned char c) { return (kChars.m_class[c] & kDelimiter) != 0; }

// Scans of the buffer, sixteen bytes at a time where SSE2 is there; every load stays inside
// [at, end).
#if defined(__SSE2__)
inline int Lowest(unsigned mask) { return __builtin_ctz(mask); }
#endif

// The first delimiter in [at, end), or end. Names are short and their lengths repeat along a
// file, so a byte loop that the branch predictor runs ahead beats a wide scan, whose result every
// next step has to wait for; four bytes a round spare most of the loop's own work.
inline const unsigned char* FindDelimiter(const unsigned char* at, const unsigned char* end)
{
    for (; end - at >= 4; at += 4) {
        if (IsDelimiter(at[0]))
            return at;
        if (IsDelimiter(at[1]))
            return at + 1;
        if (IsDelimiter(at[2]))
            return at + 2;
        if (IsDelimiter(at[3]))
            return at + 3;
    }
    while (at < end && !IsDelimiter(*at))
        ++at;
    return at;
}

// The first `stop` byte in [at, end), or end; `entity` tells whether an "&" comes before it.
inline const unsigned char* FindStop(const unsigned char* at, const unsigned char* end, unsigned char stop, bool& entity)
{
#if defined(__SSE2__)
    const __m128i stops = _mm_set1_epi8(static_cast<char>(stop));
    const __m128i amps = _mm_set1_epi8('&');
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const unsigned stopMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, stops)));
        const unsigned ampMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, amps)));
        if (stopMask != 0) {
            // Only the "&" bytes before the stop count.
            entity = entity || (ampMask & (stopMask ^ (stopMask - 1))) != 0;
            return at + Lowest(stopMask);
        }
        entity = entity || ampMask != 0;
        at += 16;
    }
#endif
    while (at < end && *at != stop) {
        entity = entity || *at == '&';
        ++at;
    }
    return at;
}

// The line breaks in [at, end); the bytes up to `limit` may be read. Breaks are sparse, so
// the set bits are counted one by one.
inline uint32_t CountLineBreaks(const unsigned char* at, const unsigned char* end, const unsigned char* limit)
{
    uint32_t count = 0;
#if defined(__SSE2__)
    const __m128i breaks = _mm_set1_epi8('\n');
    auto countBits = [&count](unsigned mask) {
        for (; mask != 0; mask &= mask - 1)
            ++count;
    };
    while (end - at >= 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        countBits(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, breaks))) |
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, breaks))) << 16);
        at += 32;
    }
    if (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        countBits(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, breaks))));
        at += 16;
    }
    if (at < end && limit - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const unsigned inside = (1u << (end - at)) - 1;
        countBits(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, breaks))) & inside);
        return count;
    }
#else
    (void)limit;
#endif
    while (at < end)
        count += *at++ == '\n' ? 1u : 0u;
    return count;
}

// The dialect decodes entities by a fixed series of replace-all passes. One left-to-right
// pass gives the same result: the patterns never overlap, and no replacement forms a later
// pattern except "&#xD;&#xA;", whose "&#xA;" the attribute series turns into a line feed.
template <size_t kSize>
inline bool EntityAt(const char* at, size_t left, const char (&entity)[kSize])
{
    if (left < kSize - 1)
        return false;
    for (size_t i = 1; i < kSize - 1; ++i)
        if (at[i] != entity[i])
            return false;
    return true;
}

// Decodes `size` bytes from `in` to `out`, which may not overlap; returns the decoded size (at
// most `size`: every entity is longer than its byte). Plain runs go eight bytes at a time: a
// word is stored whole, and what follows an "&" in it is written over afterwards.
template <bool kLineBreaks>
size_t DecodeInto(char* out, const char* in, size_t size)
{
    char* const begin = out;
    const char* at = in;
    const char* const end = in + size;
    for (;;) {
        while (end - at >= 8) {
            uint64_t word;
            std::memcpy(&word, at, 8);
            const uint64_t x = word ^ 0x2626262626262626ull; // "&" is 0x26
            const uint64_t amp = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
            std::memcpy(out, &word, 8);
            if (amp != 0) {
                const size_t plain = static_cast<size_t>(__builtin_ctzll(amp) >> 3);
                out += plain;
                at += plain;
                break;
            }
            out += 8;
            at += 8;
        }
        while (at != end && *at != '&')
            *out++ = *at++;
        if (at == end)
            return static_cast<size_t>(out - begin);
        const size_t left = static_cast<size_t>(end - at);
        char replacement = '&';
        size_t length = 1;
        auto take = [&](const auto& entity, char byte) {
            if (!EntityAt(at, left, entity))
                return false;
            replacement = byte;
            length = sizeof entity - 1;
            return true;
        };
        switch (left >= 2 ? at[1] : 0) {
        case 'q': take("&quot;", '"'); break;
        case 'l': take("&lt;", '<'); break;
        case 'r': take("&rt;", '>'); break;
        case '#':
            if (kLineBreaks && !take("&#xD;&#xA;", '\n'))
                take("&#xA;", '\n');
            break;
        case 'a': take("&amp;", '&'); break;
        default: break;
        }
        *out++ = replacement;
        at += length;
    }
}

template <bool kLineBreaks>
void DecodeString(std::string& value)
{
    if (value.find('&') == std::string::npos)
        return;
    std::string decoded(value.size(), '\0');
    decoded.resize(DecodeInto<kLineBreaks>(decoded.data(), value.data(), value.size()));
    value = std::move(decoded);
}

// The bytes of a value up to its first 0 byte, as the writer's "%s" takes them.
std::string_view UpToZero(const cXmlString& text)
{
    return std::string_view(text.c_str());
}

void AppendEscaped(std::string& out, std::string_view value)
{
    size_t plain = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char* entity = nullptr;
        switch (value[i]) {
        case '&': entity = "&amp;"; break;
        case '\n': entity = "&#xD;&#xA;"; break;
        case '\r': entity = ""; break;
        case '"': entity = "&quot;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&rt;"; break;
        default: continue;
        }
        out.append(value.data() + plain, i - plain);
        out.append(entity);
        plain = i + 1;
    }
    out.append(value.data() + plain, value.size() - plain);
}

// Every byte as a string of its own with its 0, for one-byte tokens that become names: the byte
// after one in the text may begin the next string, so its 0 cannot go there.
struct cByteStrings {
    char m_bytes[512] = {};
    constexpr cByteStrings()
    {
        for (int c = 0; c < 256; ++c)
            m_bytes[2 * c] = static_cast<char>(c);
    }
    std::string_view Of(unsigned char c) const { return std::string_view(m_bytes + 2 * c, 1); }
};
constexpr cByteStrings kByteStrings;

// ---- node store -------------------------------------------------------------------------------

// One parse: a copy of its text, which its nodes' strings point into, and the blocks its nodes
// are cut from; freed when its last node is deleted (on any thread). While the parse runs it
// holds a large count of its own, and its allocations are counted without atomics and added
// when it ends. Each block begins with a pointer to its store; a node keeps the distance back
// to it, and so does each of its strings.
//
// A tree as the parse left it is freed at once, without visiting its nodes: the store knows the
// node (the "holder", the root the parse made, or whichever node that root was swapped with)
// whose lists are the parse's top level. Any change to the store's nodes (a move, an addition,
// a deletion, a string set in code) marks the store changed, and its nodes then go one by one.
class cXmlArena {
public:
    static constexpr size_t kBlockHeader = 16;
    static constexpr size_t kFirstBlock = 4 * 1024;
    static constexpr size_t kLargestBlock = 1024 * 1024;
    static constexpr int64_t kParseHold = int64_t(1) << 48;
    static constexpr size_t kPrefetchAhead = 1024;

    explicit cXmlArena(size_t textSize)
    {
        m_live.store(kParseHold, std::memory_order_relaxed);
        // Scene-like text makes about three times its size in nodes.
        m_blockSize = kFirstBlock;
        while (m_blockSize < kLargestBlock && m_blockSize < 3 * textSize)
            m_blockSize *= 2;
    }

    // Room for the copy of the text and its final 0: in the first block when it is small.
    char* AllocateText(size_t size)
    {
        const size_t bytes = (size + 1 + 7) & ~size_t(7);
        if (bytes > m_blockSize / 4) {
            char* block = static_cast<char*>(::operator new(bytes));
            m_blocks.push_back(block);
            return block;
        }
        NewBlock(m_blockSize);
        char* text = m_next;
        m_next += bytes;
        return text;
    }

    // Where nodes are cut from: the current block's start, the next free byte and its end. The
    // parse cuts from a copy it keeps in registers and hands back when it ends.
    struct cRoom {
        char* m_block;
        char* m_next;
        char* m_end;
    };
    cRoom Room()
    {
        m_cutFrom = m_next;
        return cRoom{m_block, m_next, m_end};
    }
    // A new block, once `room` holds no more nodes; the nodes cut from it are counted.
    [[gnu::noinline]] cRoom NewRoom(const cRoom& room)
    {
        CountCut(room);
        NewBlock(m_blockSize);
        return Room();
    }
    // The parse's room as it left it.
    void EndCutting(const cRoom& room)
    {
        CountCut(room);
        m_next = room.m_next;
    }
    // The parse is over: its nodes count from now on, and the store goes with the last of them.
    // `holder` is the root the parse built (its lists are the top level), with their last nodes.
    void EndParse(cXmlNode* holder, const cXmlNode* lastChild, const cXmlNode* lastAttribute)
    {
        m_holder = holder;
        m_topChild = holder->m_firstChild;
        m_topAttribute = holder->m_firstAttribute;
        m_lastChild = lastChild;
        m_lastAttribute = lastAttribute;
        Release(kParseHold - m_made);
    }
    void Release(int64_t count)
    {
        if (m_live.fetch_sub(count, std::memory_order_acq_rel) == count)
            delete this;
    }
    void MarkChanged() { m_changed.store(true, std::memory_order_relaxed); }
    // Whether `node`'s lists are still exactly the parse's top level, untouched since.
    bool HeldBy(const cXmlNode* node) const
    {
        return m_holder == node && !m_changed.load(std::memory_order_relaxed) && node->m_firstChild == m_topChild &&
               node->m_firstAttribute == m_topAttribute && (m_lastChild == nullptr || m_lastChild->m_next == nullptr) &&
               (m_lastAttribute == nullptr || m_lastAttribute->m_next == nullptr);
    }
    void MoveHolder(cXmlNode* node) { m_holder = node; }
    // Frees the whole tree of the holder: every node is still the parse's.
    void ReleaseAll() { Release(m_made); }

    ~cXmlArena()
    {
        for (void* block : m_blocks)
            ::operator delete(block);
    }

private:
    void NewBlock(size_t size)
    {
        m_block = static_cast<char*>(::operator new(size));
        *reinterpret_cast<cXmlArena**>(m_block) = this;
        m_next = m_block + kBlockHeader;
        m_end = m_block + size;
        m_blocks.push_back(m_block);
        if (m_blockSize < kLargestBlock)
            m_blockSize *= 2;
    }

    void CountCut(const cRoom& room) { m_made += (room.m_next - m_cutFrom) / static_cast<ptrdiff_t>(sizeof(cXmlNode)); }

    std::atomic<int64_t> m_live{0};
    std::atomic<bool> m_changed{false};
    int64_t m_made = 0;
    std::vector<void*> m_blocks;
    size_t m_blockSize;
    char* m_block = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    // Where the parse began to cut nodes from the current block.
    const char* m_cutFrom = nullptr;
    const cXmlNode* m_holder = nullptr;
    const cXmlNode* m_topChild = nullptr;
    const cXmlNode* m_topAttribute = nullptr;
    const cXmlNode* m_lastChild = nullptr;
    const cXmlNode* m_lastAttribute = nullptr;
};

} // namespace

struct cXmlStoreAccess {
    static void SetOffset(cXmlNode& node, uint32_t offset)
    {
        node.m_storeOffset = offset;
        const char* block = reinterpret_cast<const char*>(&node) - offset;
        for (cXmlString* text : {&node.m_name, &node.m_value})
            text->m_bits = static_cast<uint32_t>(reinterpret_cast<const char*>(text) - block) << 1;
    }
    // A node just cut from a parse's block, its strings pointing into the parse's copy.
    static void SetParsed(cXmlNode& node, uint32_t offset, const char* name, size_t nameSize, const char* value,
                          size_t valueSize, cXmlNode* parent, cXmlNode* previous)
    {
        SetOffset(node, offset);
        Point(node.m_name, name, nameSize);
        Point(node.m_value, value, valueSize);
        node.m_parent = parent;
        node.m_previous = previous;
    }
    // Points a string that owns no bytes at bytes that live as long as its node.
    static void Point(cXmlString& text, const char* data, size_t size)
    {
        text.m_data = data;
        text.m_size = static_cast<uint32_t>(size);
    }
    static void Own(cXmlString& text) { text.Own(); }
    static void SwapBytes(cXmlString& a, cXmlString& b) { a.SwapBytes(b); }
    static void Free(cXmlString& text) { text.Free(); }
    // The store of a live node, null for one made alone (derived nodes always are).
    static cXmlArena* StoreOf(const cXmlNode& node)
    {
        if (node.m_storeOffset == 0)
            return nullptr;
        return *reinterpret_cast<cXmlArena* const*>(reinterpret_cast<const char*>(&node) - node.m_storeOffset);
    }
    static cXmlArena* StoreOf(const cXmlString& text)
    {
        const uint32_t offset = text.m_bits >> 1;
        if (offset == 0)
            return nullptr;
        return *reinterpret_cast<cXmlArena* const*>(reinterpret_cast<const char*>(&text) - offset);
    }
};

namespace {

cXmlArena* ArenaOf(const cXmlNode* node)
{
    return node != nullptr ? cXmlStoreAccess::StoreOf(*node) : nullptr;
}

// The store whose untouched parse `node` holds, or null.
cXmlArena* HeldStore(const cXmlNode& node)
{
    if (ArenaOf(&node) != nullptr)
        return nullptr;
    const cXmlNode* top = node.m_firstChild != nullptr ? node.m_firstChild : node.m_firstAttribute;
    cXmlArena* store = ArenaOf(top);
    return store != nullptr && store->HeldBy(&node) ? store : nullptr;
}

// About to change `node` or its lists: the stores involved can no longer be freed at once.
void Touch(const cXmlNode* node)
{
    if (node == nullptr)
        return;
    const cXmlNode* const involved[] = {node, node->m_firstChild, node->m_firstAttribute};
    for (const cXmlNode* each : involved)
        if (cXmlArena* store = ArenaOf(each))
            store->MarkChanged();
}

// What the last destructor learnt for the operator delete that follows it: once the node is gone
// its memory can no longer tell which store it belongs to.
struct cDeletedNode {
    const void* m_node = nullptr;
    cXmlArena* m_store = nullptr;
};
thread_local cDeletedNode t_deleted;

// Detaches `node` from whichever list of its parent it sits in.
void Detach(cXmlNode* node)
{
    cXmlNode* parent = node->m_parent;
    if (node->m_previous != nullptr)
        node->m_previous->m_next = node->m_next;
    else if (parent != nullptr && parent->m_firstChild == node)
        parent->m_firstChild = node->m_next;
    else if (parent != nullptr && parent->m_firstAttribute == node)
        parent->m_firstAttribute = node->m_next;
    if (node->m_next != nullptr)
        node->m_next->m_previous = node->m_previous;
    node->m_parent = nullptr;
    node->m_next = nullptr;
    node->m_previous = nullptr;
}

void AppendToList(cXmlNode* owner, cXmlNode*& head, cXmlNode* node)
{
    node->m_parent = owner;
    node->m_next = nullptr;
    if (head == nullptr) {
        node->m_previous = nullptr;
        head = node;
        return;
    }
    cXmlNode* last = head;
    while (last->m_next != nullptr)
        last = last->m_next;
    last->m_next = node;
    node->m_previous = last;
}

// ---- the parser -------------------------------------------------------------------------------

// The first byte in [at, last] that is not a blank, or `last`. Runs of blanks are short and
// repeat along a file (a blank between attributes, a line break and the indent between
// elements): a byte loop, as for names.
inline const unsigned char* SkipBlanks(const unsigned char* at, const unsigned char* last)
{
    if (!IsWhitespace(*at))
        return at;
    for (; last - at >= 4; at += 4) {
        if (!IsWhitespace(at[0]))
            return at;
        if (!IsWhitespace(at[1]))
            return at + 1;
        if (!IsWhitespace(at[2]))
            return at + 2;
        if (!IsWhitespace(at[3]))
            return at + 3;
    }
    while (IsWhitespace(*at) && at != last)
        ++at;
    return at;
}

// Whether the `size` bytes at `at` are those of `name`; names are short.
inline bool SameBytes(const unsigned char* at, const char* name, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (at[i] != static_cast<unsigned char>(name[i]))
            return false;
    return true;
}

// The tokeniser works on the text as it was given, with one byte of look-ahead: the current
// character `c`, which the dialect's reads move one byte on and which stays on the last byte once
// the data ends ("at the end" is `c == last`). Everything the loop changes lives in locals: the
// stores into the copy and the nodes would otherwise make the compiler reload members.
//
// Names, values and text go to the store's copy of the text, which is filled a stretch at a time
// just ahead of the first string that needs it (so both are still in the cache): each string's
// decoded bytes are written there over its own place, followed by a 0 written over the byte after
// it. The tokeniser never reads the copy, so those writes change nothing it sees.
class cXmlParser {
public:
    cXmlParser(const char* data, size_t size, char* copy, cXmlArena& arena)
        : m_source(reinterpret_cast<const unsigned char*>(data))
        , m_end(m_source + size)
        , m_copy(copy)
        , m_arena(arena)
    {
    }

    // False on a syntax error (the tree so far stays in `root`, for its owner to delete).
    bool Parse(cXmlNode& root, std::string* error);
    // Where a failed parse stopped: the line of its last token.
    uint32_t StoppedLine() const { return m_stoppedLine; }
    // The elements a successful parse left open at the end of the data.
    void GetOpenAtEnd(cXmlOpenEnd& out) const
    {
        // A token that the data's end follows within a byte is never acted on: an end tag whose
        // ">" is the last byte, or a "/>" with at most one byte after it, still closes the
        // element in the text. Files written without a final line break end so.
        const size_t open = m_open.size() - (m_closedAtEnd ? 1 : 0);
        out = cXmlOpenEnd();
        if (open == 0)
            return;
        out.m_count = static_cast<uint32_t>(open);
        out.m_innermost = m_open[open - 1].m_node->m_name.str();
        out.m_line = m_open[open - 1].m_node->m_line;
    }
    // The last nodes of the root's two lists.
    cXmlNode* RootLastChild() const { return (m_open.empty() ? m_rootEnd : m_open.front()).m_lastChild; }
    cXmlNode* RootLastAttribute() const { return (m_open.empty() ? m_rootEnd : m_open.front()).m_lastAttribute; }

private:
    // An open element with the ends of its lists, so appends need not walk the lists.
    struct cOpen {
        cXmlNode* m_node;
        cXmlNode* m_lastChild;
        cXmlNode* m_lastAttribute;
    };

    // The data's last bytes from `from` on are blanks, `name` and ">".
    bool EndsWithName(const unsigned char* from, std::string_view name) const
    {
        while (from < m_end && IsWhitespace(*from))
            ++from;
        return static_cast<size_t>(m_end - from) == name.size() + 1 && m_end[-1] == '>' &&
               std::memcmp(from, name.data(), name.size()) == 0;
    }
    // The data ends with "/", ">" and at most blanks around the ">".
    bool EndsWithSelfClose() const
    {
        const unsigned char* at = m_end;
        while (at > m_source && IsWhitespace(at[-1]))
            --at;
        if (at == m_source || *--at != '>')
            return false;
        while (at > m_source && IsWhitespace(at[-1]))
            --at;
        return at > m_source && at[-1] == '/';
    }
    // Fills the copy through the byte at `at` and a stretch beyond; returns the new end of what
    // is copied.
    [[gnu::noinline]] const unsigned char* CopyAhead(const unsigned char* at, const unsigned char* copied) const
    {
        const unsigned char* upto = std::min(std::max(at + 1, copied + kCopyStretch), m_end);
        if (upto > copied)
            std::memcpy(m_copy + (copied - m_source), copied, static_cast<size_t>(upto - copied));
        return upto;
    }
    [[gnu::noinline]] static void Fail(std::string* error, const char* format, std::string_view argument);

    static constexpr size_t kCopyStretch = 32 * 1024;

    const unsigned char* const m_source;
    const unsigned char* const m_end;
    char* const m_copy;
    cXmlArena& m_arena;
    // The elements open when the parse ended, the document element first.
    std::vector<cOpen> m_open;
    // The root's frame as it was when the document element closed.
    cOpen m_rootEnd{nullptr, nullptr, nullptr};
    // The data ended on the ">" that closes the innermost open element.
    bool m_closedAtEnd = false;
    uint32_t m_stoppedLine = 0;
};

void cXmlParser::Fail(std::string* error, const char* format, std::string_view argument)
{
    if (error == nullptr)
        return;
    const std::string text(argument);
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    *error = buffer;
}

bool cXmlParser::Parse(cXmlNode& root, std::string* error)
{
    m_rootEnd = cOpen{&root, nullptr, nullptr};
    if (m_source == m_end)
        return true;
    const unsigned char* const source = m_source;
    const unsigned char* const end = m_end;
    const unsigned char* const last = end - 1;
    char* const copy = m_copy;
    const unsigned char* c = source;

    // The token last read: its delimiter byte (0 for a longer token), where it starts and, for a
    // longer token, its bytes. `text()` gives either kind's bytes (a one-byte token's are a byte
    // string of its own).
    std::string_view token;
    unsigned char byte = 0;
    const unsigned char* tokenAt = nullptr;
    auto text = [&]() { return byte != 0 ? kByteStrings.Of(byte) : token; };
    // False when the data ends before the token is followed by a byte: such a token is never
    // acted on.
    auto nextToken = [&]() __attribute__((always_inline)) -> bool {
        c = SkipBlanks(c, last);
        if (c == last)
            return false; // blanks, or a last byte, were all that was left
        tokenAt = c;
        if (IsDelimiter(*c)) {
            byte = *c;
            ++c;
            return c != last;
        }
        // The token runs up to a delimiter that is not the last byte of the data.
        const unsigned char* at = FindDelimiter(c + 1, last);
        if (at == last)
            return false;
        byte = 0;
        token = std::string_view(reinterpret_cast<const char*>(c), static_cast<size_t>(at - c));
        c = at;
        return true;
    };
    // Drops tokens up to and including ">"; false when the data ends first.
    auto skipPastClose = [&]() -> bool {
        for (;;) {
            if (!nextToken())
                return false;
            if (byte == '>')
                return true;
        }
    };
    // Finds the "--" of a comment from the token's bytes after "!--" on; false at the end.
    auto skipCommentOpening = [&]() -> bool {
        const std::string_view rest = token.substr(3);
        if (rest.find("--") != std::string_view::npos)
            return true;
        bool dash = !rest.empty() && rest.back() == '-';
        for (;;) {
            const bool isDash = *c == '-';
            if (isDash && dash)
                return true;
            dash = isDash;
            if (c == last)
                return false;
            ++c;
        }
    };

    // The line of a place in the text: the breaks before it are counted once, as the parse
    // passes them.
    const unsigned char* lineCounted = source;
    uint32_t line = 1;
    auto lineAt = [&](const unsigned char* at) {
        if (at > lineCounted) {
            line += CountLineBreaks(lineCounted, at, end);
            lineCounted = at;
        }
        return line;
    };

    // The copy lies at a fixed distance from the text; what lies before `copied` in the text is
    // in it.
    const unsigned char* copied = source;
    const uintptr_t copyDistance = reinterpret_cast<uintptr_t>(copy) - reinterpret_cast<uintptr_t>(source);
    auto copyOf = [&](const void* at) {
        return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) + copyDistance);
    };
    auto copyThrough = [&](const void* at) {
        if (static_cast<const unsigned char*>(at) >= copied)
            copied = CopyAhead(static_cast<const unsigned char*>(at), copied);
    };
    // The copy of a name token (copied already) ended with a 0; a one-byte token's byte string
    // needs no copy.
    auto nameOf = [&](std::string_view name, bool byteString) -> const char* {
        if (byteString)
            return name.data();
        char* bytes = copyOf(name.data());
        bytes[name.size()] = 0;
        return bytes;
    };
    // The copy of `size` bytes of the text at `begin` (copied already), decoded when `entity`
    // (`size` becomes the decoded size) and ended with a 0. Decoding reads the text and writes
    // over the copy's bytes of the same place.
    auto decodedOf = [&](const void* begin, size_t& size, bool entity, auto lineBreaks) -> const char* {
        if (size == 0)
            return "";
        char* bytes = copyOf(begin);
        if (entity)
            size = DecodeInto<decltype(lineBreaks)::value>(bytes, static_cast<const char*>(begin), size);
        bytes[size] = 0;
        return bytes;
    };

    // Nodes are cut from the store's room, kept here and handed back at the end.
    cXmlArena::cRoom room = m_arena.Room();
    auto newNode = [&](const char* name, size_t nameSize, const char* value, size_t valueSize, cXmlNode* parent,
                       cXmlNode* previous) {
        if (static_cast<size_t>(room.m_end - room.m_next) < sizeof(cXmlNode))
            room = m_arena.NewRoom(room);
        char* memory = room.m_next;
        room.m_next += sizeof(cXmlNode);
        // Nodes are written in address order: ask for the lines a few nodes on early.
        __builtin_prefetch(room.m_next + cXmlArena::kPrefetchAhead, 1);
        auto* node = ::new (memory) cXmlNode();
        cXmlStoreAccess::SetParsed(*node, static_cast<uint32_t>(memory - room.m_block), name, nameSize, value,
                                   valueSize, parent, previous);
        return node;
    };

    // The open elements, the document element first.
    m_open.resize(32);
    cOpen* frames = m_open.data();
    size_t depth = 0;
    size_t frameRoom = m_open.size();
    auto push = [&](const cOpen& frame) {
        if (depth == frameRoom) {
            m_open.resize(2 * depth);
            frames = m_open.data();
            frameRoom = m_open.size();
        }
        frames[depth++] = frame;
    };
    auto close = [&]() {
        if (depth == 1)
            m_rootEnd = frames[0];
        --depth;
    };
    auto finish = [&](bool parsed) {
        m_open.resize(depth);
        m_arena.EndCutting(room);
        if (!parsed)
            m_stoppedLine = tokenAt != nullptr ? lineAt(tokenAt) : line;
        return parsed;
    };
    auto fail = [&](const char* format, std::string_view argument) {
        Fail(error, format, argument);
        return finish(false);
    };

    // The four states are written out as loops: the outer loop is state 0 (waiting for a
    // tag); what follows "<" is state 1, then state 2 (end tag) or state 3 (inside a start
    // tag). The end of the data ends the parse in any state.
    for (;;) {
        if (!nextToken())
            return finish(true);
        if (byte != '<') {
            if (byte == 0 && token.size() >= 3 && token.compare(0, 3, "\xEF\xBB\xBF") == 0)
                continue;
            return fail("XmlError::Open tag waiting, but found :%s\n", text());
        }

        if (*c == '/' && depth != 0) {
            // The usual end tag: "/", the open element's name and ">", with more data after them,
            // read as its three tokens would read them.
            const cXmlString& name = frames[depth - 1].m_node->m_name;
            const unsigned char* const at = c + 1;
            const size_t size = name.size();
            if (size != 0 && static_cast<size_t>(last - at) > size + 1 && at[size] == '>' &&
                SameBytes(at, name.data(), size)) {
                tokenAt = at + size;
                close();
                c = at + size + 1;
                continue;
            }
        }
        if (!nextToken())
            return finish(true);
        if (byte == 0 && token[0] == '!' && token.size() >= 3 && token.compare(0, 3, "!--") == 0) {
            if (!skipCommentOpening() || !skipPastClose())
                return finish(true);
            continue;
        }
        if (byte == '/') {
            const unsigned char* slash = tokenAt;
            if (!nextToken()) {
                m_closedAtEnd = depth != 0 && EndsWithName(slash + 1, frames[depth - 1].m_node->m_name.View());
                return finish(true);
            }
            if (depth == 0) {
                if (error != nullptr)
                    error->clear();
                return finish(false);
            }
            if (text() != frames[depth - 1].m_node->m_name.View())
                return fail("Xml::Looking for name %s but found\n", frames[depth - 1].m_node->m_name);
            close();
            if (!skipPastClose())
                return finish(true);
            continue;
        }
        if (byte == 0 && token[0] == '?' && token == "?xml") {
            if (!skipPastClose())
                return finish(true);
            continue;
        }

        if (depth == 0) {
            // The first top-level element names the root; a later one renames it. The root is
            // made alone and owns its strings.
            root.m_name.assign(text());
            root.m_line = lineAt(tokenAt);
            cOpen frame{&root, root.m_firstChild, root.m_firstAttribute};
            while (frame.m_lastChild != nullptr && frame.m_lastChild->m_next != nullptr)
                frame.m_lastChild = frame.m_lastChild->m_next;
            while (frame.m_lastAttribute != nullptr && frame.m_lastAttribute->m_next != nullptr)
                frame.m_lastAttribute = frame.m_lastAttribute->m_next;
            push(frame);
        } else {
            cOpen& parent = frames[depth - 1];
            const std::string_view name = text();
            copyThrough(name.data() + name.size());
            cXmlNode* node = newNode(nameOf(name, byte != 0), name.size(), "", 0, parent.m_node, parent.m_lastChild);
            node->m_line = lineAt(tokenAt);
            if (parent.m_lastChild != nullptr)
                parent.m_lastChild->m_next = node;
            else
                parent.m_node->m_firstChild = node;
            parent.m_lastChild = node;
            push(cOpen{node, nullptr, nullptr});
        }

        cOpen& current = frames[depth - 1];
        cXmlNode* const element = current.m_node;
        for (;;) {
            if (!nextToken()) {
                m_closedAtEnd = EndsWithSelfClose();
                return finish(true);
            }
            if (byte == '/') {
                if (!nextToken()) {
                    m_closedAtEnd = EndsWithSelfClose();
                    return finish(true);
                }
                if (byte != '>')
                    return fail("Xml::Missed close branch in node %s\n", element->m_name);
                close();
                break;
            }
            if (byte == '>') {
                // The text: from the first byte that is not a blank up to the next "<" (not
                // taken) or the end, trimmed.
                c = SkipBlanks(c, last);
                if (*c == '<') {
                    if (element == &root)
                        root.m_value.clear();
                    break;
                }
                const unsigned char* begin = c;
                bool entity = false;
                const unsigned char* stop = FindStop(begin, end, '<', entity);
                c = stop != end ? stop : last;
                while (begin < stop && *begin <= 32)
                    ++begin;
                while (stop > begin && stop[-1] <= 32)
                    --stop;
                size_t size = static_cast<size_t>(stop - begin);
                copyThrough(stop);
                const char* text = decodedOf(begin, size, entity, std::false_type());
                if (element == &root)
                    root.m_value.assign(text, size);
                else
                    cXmlStoreAccess::Point(element->m_value, text, size);
                break;
            }
            // An attribute: linked only once its value is read, so one cut off before it is not
            // kept.
            const std::string_view name = text();
            const bool nameIsByte = byte != 0;
            const unsigned char* begin;
            if (*c == '=' && last - c >= 2 && c[1] == '"') {
                // The usual name="value": the "=" token and the quote are taken directly.
                begin = c + 2;
            } else {
                if (!nextToken())
                    return finish(true);
                if (byte != '=')
                    return fail("Xml::Expected '=' but found %s\n", text());
                // Whatever precedes the opening quote is dropped.
                c = SkipBlanks(c, last);
                while (*c != '"') {
                    if (c == last)
                        return finish(true);
                    ++c;
                }
                if (c == last)
                    return finish(true);
                begin = c + 1;
            }
            bool entity = false;
            const unsigned char* const quote = FindStop(begin, end, '"', entity);
            if (quote == end)
                return finish(true);
            copyThrough(quote);
            const char* nameBytes = nameOf(name, nameIsByte);
            size_t size = static_cast<size_t>(quote - begin);
            const char* value = decodedOf(begin, size, entity, std::true_type());
            cXmlNode* attribute = newNode(nameBytes, name.size(), value, size, element, current.m_lastAttribute);
            if (current.m_lastAttribute != nullptr)
                current.m_lastAttribute->m_next = attribute;
            else
                element->m_firstAttribute = attribute;
            current.m_lastAttribute = attribute;
            // The closing quote as the data's last byte ends the parse; a quoted value leaves
            // no current character, so the next read starts past the quote.
            if (quote == last)
                return finish(true);
            c = quote + 1;
        }
    }
}

} // namespace

// ---- cXmlString -------------------------------------------------------------------------------

void cXmlString::Assign(std::string_view text)
{
    char* copy = nullptr;
    if (!text.empty()) {
        copy = new char[text.size() + 1];
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
    }
    Free();
    if (copy != nullptr) {
        m_data = copy;
        m_bits |= kOwned;
    } else {
        m_data = "";
        m_bits &= ~kOwned;
    }
    m_size = static_cast<uint32_t>(text.size());
    if (cXmlArena* store = cXmlStoreAccess::StoreOf(*this))
        store->MarkChanged();
}

std::ostream& operator<<(std::ostream& out, const cXmlString& text)
{
    return out << text.View();
}

// ---- cXmlNode ---------------------------------------------------------------------------------

// Not inlined: GCC would then pair the global allocation with the class's delete and warn.
[[gnu::noinline]] void* cXmlNode::operator new(size_t size)
{
    return ::operator new(size);
}

void cXmlNode::operator delete(void* pointer, size_t)
{
    if (pointer == nullptr)
        return;
    cXmlArena* store = t_deleted.m_node == pointer ? t_deleted.m_store : nullptr;
    t_deleted = cDeletedNode();
    if (store != nullptr)
        store->Release(1);
    else
        ::operator delete(pointer);
}

cXmlNode::~cXmlNode()
{
    Clear();
    cXmlArena* store = ArenaOf(this);
    if (store != nullptr)
        store->MarkChanged();
    t_deleted = cDeletedNode{this, store};
}

cXmlNode* cXmlNode::FindAttribute(std::string_view name) const
{
    for (cXmlNode* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        if (attribute->m_name.View() == name)
            return attribute;
    return nullptr;
}

cXmlNode* cXmlNode::AddAttribute(std::string_view name)
{
    Touch(this);
    auto* attribute = new cXmlNode(name);
    AppendToList(this, m_firstAttribute, attribute);
    return attribute;
}

void cXmlNode::AppendChild(cXmlNode* node)
{
    if (node == nullptr)
        return;
    Touch(this);
    Touch(node);
    if (node->m_parent != nullptr) {
        Touch(node->m_parent);
        Detach(node);
    }
    AppendToList(this, m_firstChild, node);
}

cXmlNode* cXmlNode::FindChild(std::string_view path) const
{
    if (path.empty())
        return m_firstChild;
    const cXmlNode* node = this;
    std::string_view rest = path;
    for (;;) {
        const size_t slash = rest.find('\\');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        cXmlNode* child = node->m_firstChild;
        while (child != nullptr && child->m_name.View() != step)
            child = child->m_next;
        if (child == nullptr || rest.empty())
            return child;
        node = child;
    }
}

cXmlNode* cXmlNode::AddChild(std::string_view path)
{
    cXmlNode* node = this;
    std::string_view rest = path;
    for (;;) {
        const size_t slash = rest.find('\\');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (rest.empty()) {
            Touch(node);
            auto* child = new cXmlNode(step);
            AppendToList(node, node->m_firstChild, child);
            return child;
        }
        cXmlNode* child = node->m_firstChild;
        while (child != nullptr && child->m_name.View() != step)
            child = child->m_next;
        if (child == nullptr) {
            Touch(node);
            child = new cXmlNode(step);
            AppendToList(node, node->m_firstChild, child);
        }
        node = child;
    }
}

int cXmlNode::CountAttributes() const
{
    int count = 0;
    for (const cXmlNode* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        ++count;
    return count;
}

int cXmlNode::CountChildren() const
{
    int count = 0;
    for (const cXmlNode* child = m_firstChild; child != nullptr; child = child->m_next)
        ++count;
    return count;
}

void cXmlNode::Clear()
{
    if (m_firstChild == nullptr && m_firstAttribute == nullptr)
        return;
    if (cXmlArena* held = HeldStore(*this)) {
        // The whole parse, as it was made: its store goes (or waits for other holders of it).
        m_firstChild = nullptr;
        m_firstAttribute = nullptr;
        held->ReleaseAll();
        return;
    }
    Touch(this);
    // Without recursion, so deep trees from damaged files cannot exhaust the stack: the lists
    // still to delete wait on a stack that spills to the heap only for deep trees. Attributes
    // go before children, which is the order a parse made them in. Parsed nodes are handed
    // back to their store in runs rather than one at a time.
    constexpr size_t kLocal = 128;
    cXmlNode* local[kLocal];
    size_t count = 0;
    std::vector<cXmlNode*> spill;
    auto push = [&](cXmlNode* node) {
        if (node == nullptr)
            return;
        if (count < kLocal)
            local[count++] = node;
        else
            spill.push_back(node);
    };
    push(m_firstChild);
    push(m_firstAttribute);
    m_firstChild = nullptr;
    m_firstAttribute = nullptr;
    cXmlArena* run = nullptr;
    int64_t runCount = 0;
    for (;;) {
        cXmlNode* node;
        if (!spill.empty()) {
            node = spill.back();
            spill.pop_back();
        } else if (count != 0) {
            node = local[--count];
        } else {
            break;
        }
        // A parsed tree is visited in the order its nodes were cut from their blocks.
        __builtin_prefetch(reinterpret_cast<const char*>(node) + cXmlArena::kPrefetchAhead);
        push(node->m_next);
        push(node->m_firstChild);
        push(node->m_firstAttribute);
        cXmlArena* arena = ArenaOf(node);
        if (arena == nullptr) {
            // Its lists are taken: its destructor has nothing left to delete.
            node->m_firstChild = nullptr;
            node->m_firstAttribute = nullptr;
            delete node;
            continue;
        }
        // A parsed node is exactly a cXmlNode whose lists are already taken: only strings set
        // in code hold anything. The nodes still pending keep its store alive.
        cXmlStoreAccess::Free(node->m_name);
        cXmlStoreAccess::Free(node->m_value);
        if (arena != run) {
            if (run != nullptr)
                run->Release(runCount);
            run = arena;
            runCount = 0;
        }
        ++runCount;
    }
    if (run != nullptr)
        run->Release(runCount);
}

void cXmlNode::Swap(cXmlNode& other)
{
    if (&other == this)
        return;
    // Two nodes made alone (a document's root and a parse's): a parse held by one moves to the
    // other untouched. Otherwise the stores involved are changed, and strings that point into
    // one parse's text get bytes of their own before they move to a node outside it.
    cXmlArena* heldHere = nullptr;
    cXmlArena* heldThere = nullptr;
    if (ArenaOf(this) == nullptr && ArenaOf(&other) == nullptr) {
        heldHere = HeldStore(*this);
        heldThere = HeldStore(other);
    } else {
        Touch(this);
        Touch(&other);
        if (ArenaOf(this) != ArenaOf(&other)) {
            for (cXmlNode* node : {this, &other}) {
                cXmlStoreAccess::Own(node->m_name);
                cXmlStoreAccess::Own(node->m_value);
            }
        }
    }
    std::swap(m_firstChild, other.m_firstChild);
    std::swap(m_firstAttribute, other.m_firstAttribute);
    cXmlStoreAccess::SwapBytes(m_name, other.m_name);
    cXmlStoreAccess::SwapBytes(m_value, other.m_value);
    std::swap(m_line, other.m_line);
    for (cXmlNode* self : {this, &other}) {
        for (cXmlNode* node = self->m_firstChild; node != nullptr; node = node->m_next)
            node->m_parent = self;
        for (cXmlNode* node = self->m_firstAttribute; node != nullptr; node = node->m_next)
            node->m_parent = self;
    }
    if (heldHere != nullptr)
        heldHere->MoveHolder(&other);
    if (heldThere != nullptr)
        heldThere->MoveHolder(this);
}

void cXmlNode::Write(std::string& out, const std::string& indent) const
{
    out.append(indent);
    out.push_back('<');
    out.append(UpToZero(m_name));
    for (const cXmlNode* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
        out.push_back(' ');
        out.append(UpToZero(attribute->m_name));
        out.append("=\"");
        AppendEscaped(out, UpToZero(attribute->m_value));
        out.push_back('"');
    }
    if (m_firstChild == nullptr && m_value.empty()) {
        out.append("/>");
        return;
    }
    out.push_back('>');
    AppendEscaped(out, UpToZero(m_value));
    if (m_firstChild != nullptr) {
        const std::string childIndent = indent + "\t";
        for (const cXmlNode* child = m_firstChild; child != nullptr; child = child->m_next) {
            out.push_back('\n');
            child->Write(out, childIndent);
        }
        out.push_back('\n');
        out.append(indent);
    }
    out.append("</");
    out.append(UpToZero(m_name));
    out.push_back('>');
}

// ---- cXmlDocument -----------------------------------------------------------------------------

cXmlDocument::cXmlDocument()
    : m_root("default")
{
}

cXmlDocument::cXmlDocument(const std::string& rootName)
    : m_root(rootName)
{
}

cXmlDocument::cXmlDocument(cStream& stream)
{
    cMemoryStream copy(stream);
    Load(copy);
}

bool cXmlDocument::Load(cStream& stream)
{
    m_root.Clear();
    m_loadError.clear();
    m_loadErrorLine = 0;
    m_openAtEnd = cXmlOpenEnd();
    std::string error;
    std::unique_ptr<cXmlNode> parsed = Xml::Parse(stream, &error, &m_loadErrorLine, &m_openAtEnd);
    if (!parsed) {
        m_loadError = error.empty() ? std::string("Xml::Close tag without an open element\n") : error;
        return false;
    }
    m_root.Swap(*parsed);
    return true;
}

std::string cXmlDocument::ToString() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    m_root.Write(out, std::string());
    return out;
}

bool cXmlDocument::Save(cStream& stream) const
{
    const std::string out = ToString();
    stream.SetSize(0);
    stream.Seek(0, 0);
    return stream.Write(out.data(), static_cast<uint32_t>(out.size())) == out.size();
}

bool WarnIfCutShort(const cXmlDocument& document, const std::string& file, bool keepUntilLogOpens)
{
    const cXmlOpenEnd& open = document.GetOpenAtEnd();
    char text[512];
    if (open.m_noElement != cXmlOpenEnd::kHasElement) {
        const char* where = "before any element, after the declaration or comment";
        if (open.m_noElement == cXmlOpenEnd::kInDeclaration)
            where = "inside the XML declaration";
        else if (open.m_noElement == cXmlOpenEnd::kInComment)
            where = "inside a comment";
        else if (open.m_noElement == cXmlOpenEnd::kInFirstTag)
            where = "inside its first tag";
        if (open.m_noElement == cXmlOpenEnd::kEmpty)
            std::snprintf(text, sizeof text, "\"%s\" is cut short: it holds no element, nothing but blanks",
                          file.c_str());
        else
            std::snprintf(text, sizeof text, "\"%s\" is cut short: its data ends %s of line %u, with no element",
                          file.c_str(), where, open.m_line);
    } else {
        if (open.m_count == 0)
            return false;
        // A name keeps a line break that directly follows it: no control byte goes into the log.
        const std::string innermost = LoggableName(open.m_innermost);
        std::snprintf(text, sizeof text,
                      "\"%s\" is cut short: its data ends with %u element%s still open, the innermost <%s> of line %u",
                      file.c_str(), open.m_count, open.m_count == 1 ? "" : "s", innermost.c_str(), open.m_line);
    }
    if (keepUntilLogOpens)
        ENGINE_LOG_KEPT(LOG_WARNING, "%s", text);
    else
        ENGINE_LOG(LOG_WARNING, "%s", text);
    return true;
}

// ---- Xml --------------------------------------------------------------------------------------

namespace {

// What data that made no element holds: blanks, the signature, the XML declaration and comments,
// one of which it may end inside, or the start of a first tag whose name it ends in. Read as the
// parser reads them: blanks may follow "<", a comment ends at the first ">" after its first "--".
void DescribeNoElement(const char* data, size_t size, cXmlOpenEnd& out)
{
    const auto* const start = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = start + size;
    auto lineOf = [&](const unsigned char* place) { return 1 + CountLineBreaks(start, place, end); };
    // Past the first `what` from `from` on; null when there is none.
    auto past = [&](const unsigned char* from, std::string_view what) -> const unsigned char* {
        const std::string_view rest(reinterpret_cast<const char*>(from), static_cast<size_t>(end - from));
        const size_t found = rest.find(what);
        return found == std::string_view::npos ? nullptr : from + found + what.size();
    };
    out.m_noElement = cXmlOpenEnd::kEmpty;
    const unsigned char* c = start;
    for (;;) {
        // Blanks, or the signature and what the parser let pass with it.
        while (c != end && *c != '<')
            ++c;
        if (c == end)
            return;
        const unsigned char* const open = c;
        out.m_line = lineOf(open);
        ++c;
        while (c != end && IsWhitespace(*c))
            ++c;
        const std::string_view rest(reinterpret_cast<const char*>(c), static_cast<size_t>(end - c));
        if (rest.substr(0, 3) == "!--") {
            const unsigned char* dashes = past(c + 3, "--");
            c = dashes != nullptr ? past(dashes, ">") : nullptr;
            if (c == nullptr) {
                out.m_noElement = cXmlOpenEnd::kInComment;
                return;
            }
        } else if (rest.substr(0, 4) == "?xml" &&
                   (rest.size() == 4 || IsDelimiter(static_cast<unsigned char>(rest[4])))) {
            c = past(c + 4, ">");
            if (c == nullptr) {
                out.m_noElement = cXmlOpenEnd::kInDeclaration;
                return;
            }
        } else {
            out.m_noElement = cXmlOpenEnd::kInFirstTag;
            return;
        }
        out.m_noElement = cXmlOpenEnd::kAfterProlog;
    }
}

// Parses the text into a new store holding its copy.
std::unique_ptr<cXmlNode> ParseText(const char* data, size_t size, std::string* error, uint32_t* errorLine,
                                    cXmlOpenEnd* openAtEnd)
{
    auto* arena = new cXmlArena(size);
    char* copy = arena->AllocateText(size);
    copy[size] = 0;
    auto root = std::make_unique<cXmlNode>();
    cXmlParser parser(data, size, copy, *arena);
    const bool parsed = parser.Parse(*root, error);
    if (!parsed && errorLine != nullptr)
        *errorLine = parser.StoppedLine();
    if (openAtEnd != nullptr) {
        if (parsed)
            parser.GetOpenAtEnd(*openAtEnd);
        else
            *openAtEnd = cXmlOpenEnd();
        if (parsed && root->m_name.empty())
            DescribeNoElement(data, size, *openAtEnd);
    }
    arena->EndParse(root.get(), parser.RootLastChild(), parser.RootLastAttribute());
    if (!parsed)
        root.reset();
    return root;
}

} // namespace

std::unique_ptr<cXmlNode> Xml::Parse(const char* data, size_t size, std::string* error, uint32_t* errorLine,
                                     cXmlOpenEnd* openAtEnd)
{
    return ParseText(data, size, error, errorLine, openAtEnd);
}

std::unique_ptr<cXmlNode> Xml::Parse(cStream& stream, std::string* error, uint32_t* errorLine, cXmlOpenEnd* openAtEnd)
{
    const uint32_t position = stream.GetPosition();
    const uint32_t size = stream.GetSize();
    const uint32_t left = size > position ? size - position : 0;
    std::unique_ptr<cXmlNode> root;
    if (auto* memory = dynamic_cast<cMemoryStream*>(&stream)) {
        root = ParseText(reinterpret_cast<const char*>(memory->GetBuffer()) + position, left, error, errorLine,
                         openAtEnd);
    } else {
        std::vector<char> bytes(left);
        const uint32_t got = left != 0 ? stream.Read(bytes.data(), left) : 0;
        root = ParseText(bytes.data(), got, error, errorLine, openAtEnd);
    }
    stream.Seek(0, 2);
    return root;
}

// ---- entities and attributes ------------------------------------------------------------------

std::string XmlEscape(const std::string& value)
{
    std::string out;
    AppendEscaped(out, std::string_view(value.c_str()));
    return out;
}

void XmlDecodeAttribute(std::string& value)
{
    DecodeString<true>(value);
}

void XmlDecodeText(std::string& value)
{
    DecodeString<false>(value);
}

std::string GetXmlAttribute(const cXmlNode* node, std::string_view name, std::string_view defaultValue)
{
    const cXmlNode* attribute = node != nullptr ? node->FindAttribute(name) : nullptr;
    return attribute != nullptr ? attribute->m_value.str() : std::string(defaultValue);
}

std::wstring GetXmlAttributeWide(const cXmlNode* node, std::string_view name, const std::wstring& defaultValue)
{
    const cXmlNode* attribute = node != nullptr ? node->FindAttribute(name) : nullptr;
    if (attribute == nullptr)
        return defaultValue;
    std::wstring wide;
    Utf8ToWide(attribute->m_value, wide);
    return wide;
}

void DispatchXmlNodes(const XmlHandlerMap& map, cXmlNode* first)
{
    for (cXmlNode* node = first; node != nullptr;) {
        // Taken first: a handler may move the node elsewhere.
        cXmlNode* next = node->m_next;
        auto it = map.find(node->m_name);
        if (it != map.end())
            it->second.Invoke(node);
        node = next;
    }
}

void DispatchXmlChildren(const XmlHandlerMap& map, cXmlDocument& document)
{
    DispatchXmlNodes(map, document.m_root.m_firstChild);
}
