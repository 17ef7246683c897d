#include "engine/core/xml.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string_view>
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

// The first delimiter in [at, end), or end.
inline const unsigned char* FindDelimiter(const unsigned char* at, const unsigned char* end)
{
#if defined(__SSE2__)
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
        // "<", "=" and ">" are 60 to 62.
        const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('<'));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(2)), shifted));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0)
            return at + Lowest(mask);
        at += 16;
    }
#endif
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
bool EntityAt(const char* at, size_t left, std::string_view entity)
{
    return left >= entity.size() && std::memcmp(at, entity.data(), entity.size()) == 0;
}

// Decodes the bytes where they are (every entity is longer than its byte); returns the new size.
template <bool kLineBreaks>
size_t DecodeInPlace(char* begin, size_t size)
{
    const char* const end = begin + size;
    const char* plain = begin;
    const char* at = begin;
    char* out = begin;
    while (at != end) {
        at = static_cast<const char*>(std::memchr(at, '&', static_cast<size_t>(end - at)));
        if (at == nullptr)
            break;
        const size_t left = static_cast<size_t>(end - at);
        char replacement;
        size_t length;
        if (EntityAt(at, left, "&quot;")) {
            replacement = '"';
            length = 6;
        } else if (EntityAt(at, left, "&lt;")) {
            replacement = '<';
            length = 4;
        } else if (EntityAt(at, left, "&rt;")) {
            replacement = '>';
            length = 4;
        } else if (kLineBreaks && EntityAt(at, left, "&#xD;&#xA;")) {
            replacement = '\n';
            length = 10;
        } else if (kLineBreaks && EntityAt(at, left, "&#xA;")) {
            replacement = '\n';
            length = 5;
        } else if (EntityAt(at, left, "&amp;")) {
            replacement = '&';
            length = 5;
        } else {
            ++at;
            continue;
        }
        const size_t run = static_cast<size_t>(at - plain);
        if (out != plain)
            std::memmove(out, plain, run);
        out += run;
        *out++ = replacement;
        at += length;
        plain = at;
    }
    const size_t run = static_cast<size_t>(end - plain);
    if (out != plain)
        std::memmove(out, plain, run);
    return static_cast<size_t>(out + run - begin);
}

template <bool kLineBreaks>
void DecodeString(std::string& value)
{
    if (value.find('&') == std::string::npos)
        return;
    value.resize(DecodeInPlace<kLineBreaks>(value.data(), value.size()));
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

    // `offset` receives the distance from the block's start.
    void* Allocate(size_t size, uint32_t& offset)
    {
        if (static_cast<size_t>(m_end - m_next) < size)
            NewBlock(m_blockSize);
        void* memory = m_next;
        offset = static_cast<uint32_t>(m_next - m_block);
        m_next += size;
        // Nodes are written in address order: ask for the lines a few nodes on early.
        __builtin_prefetch(m_next + kPrefetchAhead, 1);
        ++m_made;
        return memory;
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

    std::atomic<int64_t> m_live{0};
    std::atomic<bool> m_changed{false};
    int64_t m_made = 0;
    std::vector<void*> m_blocks;
    size_t m_blockSize;
    char* m_block = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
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
    static void Borrow(cXmlString& text, const char* data, size_t size) { text.Borrow(data, size); }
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

// The tokeniser reads the text as it was given. `m_next` is the next byte to read and the
// current character is the one before it, or a pending 0 while `m_fresh` (nothing read yet, or
// a quoted value just ended). A read at the end of the data leaves the current character as it is.
//
// Names, values and text go to the store's copy of the text, which is filled a stretch at a time
// just ahead of the first string that needs it (so both are still in the cache): each string is
// decoded there in place and followed by a 0 written over the byte after it. The tokeniser never
// reads the copy, so those writes change nothing it sees.
class cXmlParser {
public:
    cXmlParser(const char* data, size_t size, char* copy, cXmlArena& arena)
        : m_next(reinterpret_cast<const unsigned char*>(data))
        , m_end(m_next + size)
        , m_source(m_next)
        , m_copy(copy)
        , m_size(size)
        , m_arena(arena)
    {
    }

    // False on a syntax error (the tree so far stays in `root`, for its owner to delete).
    bool Parse(cXmlNode& root, std::string* error);
    // Where a failed parse stopped: the line of its last token.
    uint32_t StoppedLine() { return m_tokenAt != nullptr ? LineAt(m_tokenAt) : m_line; }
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
    void Close()
    {
        if (m_open.size() == 1)
            m_rootEnd = m_open.front();
        m_open.pop_back();
    }

    unsigned char Current() const { return m_fresh ? 0 : m_next[-1]; }
    bool Read()
    {
        if (m_next == m_end)
            return false;
        m_fresh = false;
        ++m_next;
        return true;
    }
    void SkipWhitespace()
    {
        if (m_fresh && !Read())
            return;
        while (IsWhitespace(m_next[-1]) && m_next != m_end)
            ++m_next;
    }
    // False when the data ends before the token is followed by a byte: such a token is
    // never acted on.
    bool NextToken()
    {
        SkipWhitespace();
        if (m_next == m_end)
            return false; // blanks, or a last byte, were all that was left
        const unsigned char* start = m_next - 1;
        m_tokenAt = start;
        if (IsDelimiter(*start)) {
            m_byte = *start;
            m_token = kByteStrings.Of(*start);
            ++m_next;
            return m_next != m_end;
        }
        // The token runs up to a delimiter that is not the last byte of the data.
        const unsigned char* last = m_end - 1;
        const unsigned char* at = FindDelimiter(m_next, last);
        if (at == last)
            return false;
        m_byte = 0;
        m_token = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
        m_next = at + 1;
        return true;
    }
    // The bytes between the next two double quotes; false when the data ends before the
    // closing one (the value is then not taken).
    bool ReadQuoted(const char*& value, size_t& size, bool& entity);
    // The value from `begin` (just after its opening quote) to the next quote.
    bool QuotedFrom(const unsigned char* begin, const char*& value, size_t& size, bool& entity);
    // The bytes up to the next "<" (or the end), trimmed.
    void ReadText(const char*& text, size_t& size, bool& entity);
    // Drops tokens up to and including ">"; false when the data ends first.
    bool SkipPastClose();
    // Finds the "--" of a comment from the token's bytes after "!--" on; false at the end.
    bool SkipCommentOpening();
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

    cXmlNode* NewNode()
    {
        uint32_t offset = 0;
        void* memory = m_arena.Allocate(sizeof(cXmlNode), offset);
        auto* node = ::new (memory) cXmlNode();
        cXmlStoreAccess::SetOffset(*node, offset);
        return node;
    }
    // The copy of the byte at `at` in the text.
    char* CopyOf(const void* at) const
    {
        return m_copy + (static_cast<const unsigned char*>(at) - m_source);
    }
    // Fills the copy up to and including the byte at `last`, and a stretch beyond it.
    void CopyThrough(const void* last)
    {
        const size_t need = static_cast<size_t>(static_cast<const unsigned char*>(last) - m_source) + 1;
        if (need <= m_copied)
            return;
        const size_t upto = std::min(std::max(need, m_copied + kCopyStretch), m_size);
        if (upto > m_copied)
            std::memcpy(m_copy + m_copied, m_source + m_copied, upto - m_copied);
        m_copied = upto;
    }
    // Points `text` at the copy of a name token, ended with a 0; a one-byte token's byte string
    // needs no copy.
    void BorrowName(cXmlString& text, std::string_view name, bool byteString)
    {
        if (byteString) {
            cXmlStoreAccess::Borrow(text, name.data(), name.size());
            return;
        }
        CopyThrough(name.data() + name.size());
        char* copy = CopyOf(name.data());
        copy[name.size()] = 0;
        cXmlStoreAccess::Borrow(text, copy, name.size());
    }
    // The copy of `size` bytes of the text at `begin`, decoded when `entity` (`size` becomes the
    // decoded size) and ended with a 0.
    template <bool kLineBreaks>
    char* CopyDecoded(const char* begin, size_t& size, bool entity)
    {
        CopyThrough(begin + size);
        char* copy = CopyOf(begin);
        if (entity)
            size = DecodeInPlace<kLineBreaks>(copy, size);
        copy[size] = 0;
        return copy;
    }
    template <bool kLineBreaks>
    void BorrowDecoded(cXmlString& text, const char* begin, size_t size, bool entity)
    {
        if (size == 0) {
            cXmlStoreAccess::Borrow(text, "", 0);
            return;
        }
        char* copy = CopyDecoded<kLineBreaks>(begin, size, entity);
        cXmlStoreAccess::Borrow(text, copy, size);
    }

    void Fail(std::string* error, const char* format, std::string_view argument);

    void CountLinesTo(const unsigned char* at)
    {
        if (at > m_lineCounted) {
            m_line += CountLineBreaks(m_lineCounted, at, m_end);
            m_lineCounted = at;
        }
    }
    // The line of a place in the text: the breaks before it are counted once, as the parse
    // passes them.
    uint32_t LineAt(const unsigned char* at)
    {
        CountLinesTo(at);
        return m_line;
    }

    static constexpr size_t kCopyStretch = 32 * 1024;

    const unsigned char* m_next;
    const unsigned char* m_lineCounted = m_next;
    uint32_t m_line = 1;
    const unsigned char* m_end;
    const unsigned char* const m_source;
    char* const m_copy;
    const size_t m_size;
    // The bytes of the text copied so far.
    size_t m_copied = 0;
    bool m_fresh = true;
    // The data ended on the ">" that closes the innermost open element.
    bool m_closedAtEnd = false;
    std::string_view m_token;
    // The delimiter a one-byte token is made of, 0 for any other token.
    unsigned char m_byte = 0;
    // Where the current token starts in the text (a one-byte token's view is a byte string).
    const unsigned char* m_tokenAt = nullptr;
    std::vector<cOpen> m_open;
    // The root's frame as it was when the document element closed.
    cOpen m_rootEnd{nullptr, nullptr, nullptr};
    cXmlArena& m_arena;
};

bool cXmlParser::ReadQuoted(const char*& value, size_t& size, bool& entity)
{
    SkipWhitespace();
    while (Current() != '"')
        if (!Read())
            return false;
    if (m_next == m_end)
        return false;
    return QuotedFrom(m_next, value, size, entity);
}

bool cXmlParser::QuotedFrom(const unsigned char* begin, const char*& value, size_t& size, bool& entity)
{
    entity = false;
    const unsigned char* close = FindStop(begin, m_end, '"', entity);
    if (close == m_end)
        return false;
    value = reinterpret_cast<const char*>(begin);
    size = static_cast<size_t>(close - begin);
    m_next = close + 1;
    m_fresh = true;
    return true;
}

void cXmlParser::ReadText(const char*& text, size_t& size, bool& entity)
{
    SkipWhitespace();
    text = reinterpret_cast<const char*>(m_next);
    size = 0;
    entity = false;
    if (m_fresh)
        return;
    const unsigned char* begin = m_next - 1;
    const unsigned char* end = FindStop(begin, m_end, '<', entity);
    m_next = end != m_end ? end + 1 : m_end;
    while (begin < end && *begin <= 32)
        ++begin;
    while (end > begin && end[-1] <= 32)
        --end;
    text = reinterpret_cast<const char*>(begin);
    size = static_cast<size_t>(end - begin);
}

bool cXmlParser::SkipPastClose()
{
    for (;;) {
        if (!NextToken())
            return false;
        if (m_byte == '>')
            return true;
    }
}

bool cXmlParser::SkipCommentOpening()
{
    const std::string_view rest = m_token.substr(3);
    if (rest.find("--") != std::string_view::npos)
        return true;
    bool dash = !rest.empty() && rest.back() == '-';
    for (;;) {
        const bool isDash = Current() == '-';
        if (isDash && dash)
            return true;
        dash = isDash;
        if (!Read())
            return false;
    }
}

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
    std::vector<cOpen>& open = m_open;
    open.reserve(32);
    m_rootEnd = cOpen{&root, nullptr, nullptr};

    // The four states are written out as loops: the outer loop is state 0 (waiting for a
    // tag); what follows "<" is state 1, then state 2 (end tag) or state 3 (inside a start
    // tag). The end of the data ends the parse in any state.
    for (;;) {
        if (!NextToken())
            return true;
        if (m_byte != '<') {
            if (m_token.size() >= 3 && m_token.compare(0, 3, "\xEF\xBB\xBF") == 0)
                continue;
            Fail(error, "XmlError::Open tag waiting, but found :%s\n", m_token);
            return false;
        }

        if (!NextToken())
            return true;
        if (m_token[0] == '!' && m_token.size() >= 3 && m_token.compare(0, 3, "!--") == 0) {
            if (!SkipCommentOpening() || !SkipPastClose())
                return true;
            continue;
        }
        if (m_byte == '/') {
            const unsigned char* slash = m_tokenAt;
            if (!NextToken()) {
                m_closedAtEnd = !open.empty() && EndsWithName(slash + 1, open.back().m_node->m_name.View());
                return true;
            }
            if (open.empty()) {
                if (error != nullptr)
                    error->clear();
                return false;
            }
            if (m_token != open.back().m_node->m_name.View()) {
                Fail(error, "Xml::Looking for name %s but found\n", open.back().m_node->m_name);
                return false;
            }
            Close();
            if (!SkipPastClose())
                return true;
            continue;
        }
        if (m_token[0] == '?' && m_token == "?xml") {
            if (!SkipPastClose())
                return true;
            continue;
        }

        if (open.empty()) {
            // The first top-level element names the root; a later one renames it. The root is
            // made alone and owns its strings.
            root.m_name.assign(m_token);
            root.m_line = LineAt(m_tokenAt);
            cOpen frame{&root, root.m_firstChild, root.m_firstAttribute};
            while (frame.m_lastChild != nullptr && frame.m_lastChild->m_next != nullptr)
                frame.m_lastChild = frame.m_lastChild->m_next;
            while (frame.m_lastAttribute != nullptr && frame.m_lastAttribute->m_next != nullptr)
                frame.m_lastAttribute = frame.m_lastAttribute->m_next;
            open.push_back(frame);
        } else {
            cOpen& parent = open.back();
            cXmlNode* node = NewNode();
            BorrowName(node->m_name, m_token, m_byte != 0);
            node->m_line = LineAt(m_tokenAt);
            node->m_parent = parent.m_node;
            node->m_previous = parent.m_lastChild;
            if (parent.m_lastChild != nullptr)
                parent.m_lastChild->m_next = node;
            else
                parent.m_node->m_firstChild = node;
            parent.m_lastChild = node;
            open.push_back(cOpen{node, nullptr, nullptr});
        }

        cOpen& current = open.back();
        for (;;) {
            if (!NextToken()) {
                m_closedAtEnd = EndsWithSelfClose();
                return true;
            }
            if (m_byte == '/') {
                if (!NextToken()) {
                    m_closedAtEnd = EndsWithSelfClose();
                    return true;
                }
                if (m_byte != '>') {
                    Fail(error, "Xml::Missed close branch in node %s\n", current.m_node->m_name);
                    return false;
                }
                Close();
                break;
            }
            if (m_byte == '>') {
                const char* text = nullptr;
                size_t size = 0;
                bool entity = false;
                ReadText(text, size, entity);
                if (current.m_node == &root) {
                    if (size != 0)
                        text = CopyDecoded<false>(text, size, entity);
                    root.m_value.assign(text, size);
                } else {
                    BorrowDecoded<false>(current.m_node->m_value, text, size, entity);
                }
                break;
            }
            // The attribute is linked only once its value is read: one cut off before it is
            // not kept.
            const std::string_view name = m_token;
            const bool nameIsByte = m_byte != 0;
            const char* value = nullptr;
            size_t size = 0;
            bool entity = false;
            if (m_next[-1] == '=' && m_end - m_next >= 2 && m_next[0] == '"') {
                // The usual name="value": the "=" token and the quote are taken directly.
                if (!QuotedFrom(m_next + 1, value, size, entity))
                    return true;
            } else {
                if (!NextToken())
                    return true;
                if (m_byte != '=') {
                    Fail(error, "Xml::Expected '=' but found %s\n", m_token);
                    return false;
                }
                if (!ReadQuoted(value, size, entity))
                    return true;
            }
            cXmlNode* attribute = NewNode();
            BorrowName(attribute->m_name, name, nameIsByte);
            BorrowDecoded<true>(attribute->m_value, value, size, entity);
            attribute->m_parent = current.m_node;
            attribute->m_previous = current.m_lastAttribute;
            if (current.m_lastAttribute != nullptr)
                current.m_lastAttribute->m_next = attribute;
            else
                current.m_node->m_firstAttribute = attribute;
            current.m_lastAttribute = attribute;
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
    if (open.m_count == 0)
        return false;
    // A name keeps a line break that directly follows it: no control byte goes into the log.
    std::string innermost;
    for (const char c : open.m_innermost.substr(0, 64))
        innermost += static_cast<unsigned char>(c) < 32 ? '?' : c;
    char text[512];
    std::snprintf(text, sizeof text,
                  "\"%s\" is cut short: its data ends with %u element%s still open, the innermost <%s> of line %u",
                  file.c_str(), open.m_count, open.m_count == 1 ? "" : "s", innermost.c_str(), open.m_line);
    if (keepUntilLogOpens)
        ENGINE_LOG_KEPT(LOG_WARNING, "%s", text);
    else
        ENGINE_LOG(LOG_WARNING, "%s", text);
    return true;
}

// ---- Xml --------------------------------------------------------------------------------------

namespace {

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
