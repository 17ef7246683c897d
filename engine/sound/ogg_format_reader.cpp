#include "engine/sound/ogg_format_reader.h"

#include <cstdio>
#include <limits>

#include "engine/core/log.h"

#if defined(__SANITIZE_ADDRESS__)
#define CURIO_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CURIO_LEAK_SANITIZER 1
#endif
#endif
#ifdef CURIO_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// vorbisfile loses what it read of the earlier links when a later link of a chain has a header
// libvorbis refuses (a plain C caller loses the same), deep inside ov_open_callbacks where
// nothing of ours can free it. Under LeakSanitizer the allocations this thread makes while one
// of these lives stay out of the leak report, so the tests and fuzz runs go on past such
// files. A suppression naming the function cannot do it: the library has no frame pointers,
// and the fast unwinder stops before reaching its name.
class cLibraryLeakPause {
public:
#ifdef CURIO_LEAK_SANITIZER
    cLibraryLeakPause() { __lsan_disable(); }
    ~cLibraryLeakPause() { __lsan_enable(); }
#else
    cLibraryLeakPause() {}
#endif
    cLibraryLeakPause(const cLibraryLeakPause&) = delete;
    cLibraryLeakPause& operator=(const cLibraryLeakPause&) = delete;
};

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    const uint64_t wanted = uint64_t(size) * count;
    const uint32_t asked = wanted > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wanted);
    return static_cast<cStream*>(source)->Read(buffer, asked) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<cStream*>(source);
    const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
    const int64_t base = origin == 0 ? 0 : origin == 1 ? stream->GetPosition() : stream->GetSize();
    const int64_t target = base + offset;
    // Streams clamp where vorbisfile expects a failure.
    if (target < 0 || target > int64_t(stream->GetSize()))
        return -1;
    stream->Seek(static_cast<int32_t>(target), 0);
    return 0;
}

int CloseCallback(void*)
{
    return 0;
}

long TellCallback(void* source)
{
    return static_cast<long>(static_cast<cStream*>(source)->GetPosition());
}

} // namespace

ov_callbacks GetStreamOggCallbacks()
{
    return ov_callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
}

cOggFormatReader::cOggFormatReader(cStream* stream)
    : m_stream(stream)
{
}

cOggFormatReader::~cOggFormatReader()
{
    if (m_open)
        ov_clear(&m_file);
}

cOggFormatReader* cOggFormatReader::Open(cStream* stream, std::string* reason)
{
    std::unique_ptr<cOggFormatReader> reader(new cOggFormatReader(stream));
    auto refuse = [&](const std::string& why) -> cOggFormatReader* {
        if (reason != nullptr && !why.empty())
            *reason = "Ogg: " + why;
        reader->m_stream.release(); // the caller keeps the stream
        return nullptr;
    };
    int opened = 0;
    {
        cLibraryLeakPause pause;
        opened = ov_open_callbacks(stream, &reader->m_file, nullptr, 0, GetStreamOggCallbacks());
    }
    if (opened < 0)
        return refuse("");
    reader->m_open = true;
    const vorbis_info* info = ov_info(&reader->m_file, -1);
    if (info == nullptr || info->channels < 0)
        return refuse("no stream information");
    const char* refusal = nullptr;
    if (!MakePcmFormat(static_cast<uint32_t>(info->channels), 16,
                       info->rate > 0 && info->rate <= long(kMaxSoundFrequency) ? static_cast<uint32_t>(info->rate) : 0,
                       reader->m_format, refusal))
        return refuse(refusal);
    // Every chained link is decoded in the first one's format.
    for (int link = 1; link < ov_streams(&reader->m_file); ++link) {
        const vorbis_info* other = ov_info(&reader->m_file, link);
        if (other == nullptr || other->channels != info->channels || other->rate != info->rate)
            return refuse("chained streams differ in channels or rate");
    }
    const ogg_int64_t frames = ov_pcm_total(&reader->m_file, -1);
    if (frames < 0)
        return refuse("the stream length is unknown");
    const uint64_t bytes = uint64_t(frames) * reader->m_format.nBlockAlign;
    reader->m_dataSize = bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                      : static_cast<uint32_t>(bytes);
    reader->m_dataSize -= reader->m_dataSize % reader->m_format.nBlockAlign;
    reader->m_startPosition = 0;
    return reader.release();
}

float cOggFormatReader::GetLength()
{
    std::lock_guard lock(m_lock);
    return static_cast<float>(ov_time_total(&m_file, -1));
}

void cOggFormatReader::SeekStream(uint32_t offset)
{
    std::lock_guard lock(m_lock);
    m_stream->Seek(static_cast<int32_t>(offset), 0);
}

int cOggFormatReader::Read(cSoundReadState& state, void* buffer, int size)
{
    std::lock_guard lock(m_lock);
    if (ov_pcm_tell(&m_file) != state.m_position) {
        const int result = ov_pcm_seek(&m_file, state.m_position);
        if (result != 0)
            ENGINE_LOG(LOG_ERROR, "ogg seek error %d; ", result);
    }
    auto* out = static_cast<char*>(buffer);
    const int word = m_format.wBitsPerSample / 8;
    int total = 0;
    bool rewound = false;
    while (size > 0) {
        int bitstream = 0;
        const long chunk = state.m_endReached ? 0 : ov_read(&m_file, out, size, 0, word, 1, &bitstream);
        if (chunk <= 0) {
            if (!state.m_loop) {
                state.m_endReached = true;
                break;
            }
            // Nothing right after a rewind means there is nothing to loop over.
            if (rewound)
                break;
            Rewind(state);
            ov_pcm_seek(&m_file, state.m_position);
            rewound = true;
            continue;
        }
        rewound = false;
        out += chunk;
        total += static_cast<int>(chunk);
        size -= static_cast<int>(chunk);
    }
    state.m_position = ov_pcm_tell(&m_file);
    return total;
}

cSoundFormatReader* CreateOggReader(cStream* stream, std::string* reason)
{
    return cOggFormatReader::Open(stream, reason);
}
