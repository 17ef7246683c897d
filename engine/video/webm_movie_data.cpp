/*
 * Puts one loaded movie behind both the sound reader and the video source interfaces. The
 * constructor opens the container index and probes its tracks once; after that the picture and
 * sound calls find the WebmStream cursor in the read state they are given and pass the work on to
 * it. Rewind is what makes that cursor, so it has to run on a state before the state can play.
 */
#include "engine/video/webm_movie_data.h"

#include "engine/core/stream.h"
#include "engine/video/video_conversion.h"
#include "engine/video/webm_stream.h"

WebmMovieData::WebmMovieData(cStream* data)
    : m_data(data)
    , m_segment(WebmSegment::Open(data))
{
    m_format.wFormatTag = kWaveFormatPcm;
    m_format.nChannels = 2;
    m_format.nSamplesPerSec = kRate;
    // Two 16-bit samples make 4 bytes, so 44100 of them a second come to 176400 bytes.
    m_format.nAvgBytesPerSec = kRate * 4;
    m_format.nBlockAlign = 4;
    m_format.wBitsPerSample = 16;
    m_format.cbSize = 18;
    // A throwaway cursor tells which tracks decode.
    WebmStream probe(m_segment, m_data);
    // A track without a decoder leaves the defaults, so the movie counts as silent, or as 0 by 0,
    // for which CreateMovieTexture gives an empty texture.
    m_hasAudio = probe.GetAudio() != nullptr;
    if (const WebmVideoData* video = probe.GetVideo()) {
        m_width = video->GetWidth();
        m_height = video->GetHeight();
    }
}

WebmMovieData::~WebmMovieData() = default;

WebmStream* WebmMovieData::CursorOf(cSoundReadState& state)
{
    // A state with no cursor, or with one of another type, gives null.
    return dynamic_cast<WebmStream*>(state.m_cursor.Get());
}

uint32_t WebmMovieData::GetDataSize()
{
    return m_data != nullptr ? m_data->GetSize() : 0;
}

void WebmMovieData::Rewind(cSoundReadState& state)
{
    cSoundFormatReader::Rewind(state);
    state.m_cursor = cSharedRef<cSoundReadCursor>(new WebmStream(m_segment, m_data));
    CursorOf(state)->SetLoop(state.m_loop);
}

int WebmMovieData::Read(cSoundReadState& state, void* buffer, int size)
{
    WebmStream* cursor = CursorOf(state);
    if (cursor == nullptr)
        return 0;
    int got = 0;
    if (size > 0) {
        got = cursor->ReadAudio(buffer, size);
        state.m_spare += static_cast<uint32_t>(got);
    }
    // Checked after the read, so the call that drains the decoder already reports the end.
    state.m_endReached = cursor->GetAudio() == nullptr || cursor->GetAudio()->IsEnd();
    return got;
}

bool WebmMovieData::IsPlaying(cSoundReadState& state)
{
    WebmStream* cursor = CursorOf(state);
    return cursor != nullptr && cursor->IsPlaying();
}

bool WebmMovieData::IsLooped(cSoundReadState& state)
{
    // The answer comes from the state's flag, so it holds before the first Rewind as well.
    return state.m_loop;
}

float WebmMovieData::GetTime(cSoundReadState& state)
{
    WebmStream* cursor = CursorOf(state);
    return cursor != nullptr ? static_cast<float>(cursor->GetTime()) : 0.0f;
}

void WebmMovieData::SetLoop(cSoundReadState& state, bool loop)
{
    state.m_loop = loop;
    if (WebmStream* cursor = CursorOf(state))
        cursor->SetLoop(loop);
}

bool WebmMovieData::UpdateVideo(cSoundReadState& state, cTextureUploadTarget& target)
{
    WebmStream* cursor = CursorOf(state);
    return cursor != nullptr && cursor->UpdateVideo(target);
}

void WebmMovieData::RewindVideo(cSoundReadState& state)
{
    if (WebmStream* cursor = CursorOf(state))
        cursor->Rewind();
}

void WebmMovieData::Stop(cSoundReadState& state)
{
    if (WebmStream* cursor = CursorOf(state))
        cursor->Stop();
}

void WebmMovieData::Advance(cSoundReadState& state, double dt)
{
    if (WebmStream* cursor = CursorOf(state))
        cursor->Advance(dt);
}

void WebmMovieData::SyncTo(cSoundReadState& state, double time)
{
    if (WebmStream* cursor = CursorOf(state))
        cursor->SyncTo(time);
}

void WebmMovieData::WaitVideo(cSoundReadState& state)
{
    if (WebmStream* cursor = CursorOf(state))
        cursor->WaitVideo();
}

std::unique_ptr<cDirectXTexture> WebmMovieData::CreateTexture(bool hasAlpha)
{
    return CreateMovieTexture(m_width, m_height, hasAlpha);
}

cGpuRect WebmMovieData::GetRect()
{
    return {0, 0, static_cast<int32_t>(m_width), static_cast<int32_t>(m_height)};
}
