// The sound player's effects list and music stack on the loopback device.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_channel.h"
#include "tests/engine/sound/sound_test_support.h"

namespace {

// Four ticks make a second. A quarter is exact in binary, so the fade steps add up without
// rounding error.
constexpr double kTick = 0.25;

// Both sounds last 2 seconds, or 8 ticks, which the frame counts in the tests build on.
class SoundPlayer : public cLoopbackTest {
protected:
    void SetUp() override
    {
        cLoopbackTest::SetUp();
        m_a = AddSound("a", ConstantWav(22050, 2.0, 4000));
        m_b = AddSound("b", ConstantWav(22050, 2.0, 4000));
        m_player = GetSoundPlayer();
    }
    void TearDown() override
    {
        // The handles go before the base's TearDown, since as members they would otherwise outlive
        // it.
        ReleaseResourceHandle(&m_a);
        ReleaseResourceHandle(&m_b);
        cLoopbackTest::TearDown();
    }

    // Ticks the streaming step and then the player's frame update, `count` times.
    void Frames(int count)
    {
        // The order matters: a channel that stops in this tick is dropped by the Update of the
        // same frame. The other way round it would stay one frame longer.
        for (int i = 0; i < count; ++i) {
            m_device.Advance(kTick);
            m_player->Update();
        }
    }

    // The last entry is the top, the track now wanted. Entries move when tracks are switched or
    // dropped, so the tests keep the channel pointer and not the index.
    cSoundChannel* Music(size_t index) const { return m_player->GetMusicStack().at(index).m_channel; }

    cResourceHandle m_a;
    cResourceHandle m_b;
    cSoundPlayer* m_player = nullptr;
};

// A replaced track stays below the new one, marked as stopping, until its fade is over and its
// channel has stopped.
TEST_F(SoundPlayer, PlayMusicTwiceKeepsOneChannelAndANewTrackReplacesTheOldWithFades)
{
    m_player->PlayMusic(m_a, 3.0f, 1.0f);
    // The track is already on top, so neither a second entry nor a second channel appears.
    m_player->PlayMusic(m_a, 3.0f, 1.0f);
    ASSERT_EQ(m_player->GetMusicStack().size(), 1u);
    cSoundChannel* a = Music(0);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStateFadingIn);
    // Four ticks complete the one-second fade in; the fifth moves the channel on to playing.
    Frames(5);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStatePlaying);

    m_player->PlayMusic(m_b, 3.0f, 1.0f);
    ASSERT_EQ(m_player->GetMusicStack().size(), 2u);
    cSoundChannel* b = Music(1);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStateFadingOut);
    EXPECT_TRUE(m_player->GetMusicStack()[0].m_stopping);
    Frames(4);
    // B always fades in over one second, A over the three given.
    EXPECT_FLOAT_EQ(b->GetGain(), 1.0f);
    // One of three seconds has gone, so a third of the gain has too.
    EXPECT_FLOAT_EQ(a->GetGain(), 2.0f / 3.0f);
    // Twelve ticks in all are the full 3 seconds: the gain is 0, yet the channel has not stopped
    // and keeps its entry.
    Frames(8);
    EXPECT_FLOAT_EQ(a->GetGain(), 0.0f);
    EXPECT_EQ(m_player->GetMusicStack().size(), 2u);
    // The tick after the fade's end stops A; the frame update that follows drops it.
    m_device.Advance(kTick);
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(m_player->GetMusicStack().size(), 2u);
    m_player->Update();
    ASSERT_EQ(m_player->GetMusicStack().size(), 1u);
    EXPECT_EQ(Music(0), b);
    // The manager's own list has shrunk as well, so the channel was released and not merely taken
    // off the stack. The pointer a is dead from here on.
    EXPECT_EQ(GetSoundManager()->GetChannels(true).size(), 1u);
}

// Switching to a track that is still on the stack moves its entry to the top and keeps its
// channel, so it goes on from where it is instead of from the start.
TEST_F(SoundPlayer, SwitchingBackToATrackThatFadesOutPlaysItAtOnceAndFadesTheOther)
{
    m_player->PlayMusic(m_a, 3.0f, 1.0f);
    Frames(5);
    m_player->PlayMusic(m_b, 3.0f, 1.0f);
    // Half a second: B has reached 0.5 and A, going out over 3 seconds, is at 5/6.
    Frames(2);
    cSoundChannel* a = Music(0);
    cSoundChannel* b = Music(1);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStateFadingOut);
    const float position = a->GetPlaybackPosition();

    m_player->SwitchToMusic(m_a, 2.0f);
    ASSERT_EQ(m_player->GetMusicStack().size(), 2u);
    EXPECT_EQ(Music(1), a);
    EXPECT_FALSE(m_player->GetMusicStack()[1].m_stopping);
    EXPECT_TRUE(m_player->GetMusicStack()[0].m_stopping);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStatePlaying);
    // Straight from 5/6 to full, with no fade in.
    EXPECT_FLOAT_EQ(a->GetGain(), 1.0f);
    EXPECT_NEAR(a->GetPlaybackPosition(), position, 0.01f);
    // B was fading in (0.5 reached): it goes out from there.
    EXPECT_EQ(b->GetState(), cSoundChannel::kStateFadingOut);
    Frames(1);
    // The fade's speed is that of a full one, 1/2 a second: 0.5 less 0.125. B therefore needs only
    // 1 second to reach 0, not 2.
    EXPECT_FLOAT_EQ(b->GetGain(), 0.375f);

    // A track never played starts as PlayMusic does: on top, in over one second, the others
    // going out over the switch's fade time.
    cResourceHandle c = AddSound("c", ConstantWav(22050, 2.0, 4000));
    m_player->SwitchToMusic(c, 2.0f);
    // B is still fading out at the bottom, so the new track makes three.
    ASSERT_EQ(m_player->GetMusicStack().size(), 3u);
    cSoundChannel* third = Music(2);
    EXPECT_EQ(third->GetResource(), c.Get());
    EXPECT_TRUE(third->IsMusic());
    EXPECT_EQ(third->GetState(), cSoundChannel::kStateFadingIn);
    EXPECT_FALSE(m_player->GetMusicStack()[2].m_stopping);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStateFadingOut);
    EXPECT_TRUE(m_player->GetMusicStack()[1].m_stopping);
    // B reaches 0 in the third of these frames and is dropped in the fourth. The indexes shift, so
    // the checks below use the saved pointers, and b must not be used again.
    Frames(4);
    EXPECT_FLOAT_EQ(third->GetGain(), 1.0f);
    EXPECT_FLOAT_EQ(a->GetGain(), 0.5f);
    ReleaseResourceHandle(&c);
}

// Unlike a replaced track, music faded out on request keeps its entry and channel after it stops,
// which is what lets ResumeMusic carry on from the same place.
TEST_F(SoundPlayer, FadedOutMusicStaysOnTheStackAndResumesWhereItStopped)
{
    m_player->PlayMusic(m_a, 3.0f, 1.0f);
    Frames(5);
    cSoundChannel* a = Music(0);
    m_player->FadeOutMusic(2.0f);
    Frames(8);
    EXPECT_FALSE(m_player->IsMusicStopped()); // the fade has just reached 0
    EXPECT_TRUE(m_player->IsAnyMusicPlaying());
    // The tick after the fade's end is the one that stops the channel.
    Frames(1);
    EXPECT_TRUE(m_player->IsMusicStopped());
    EXPECT_FALSE(m_player->IsAnyMusicPlaying());
    ASSERT_EQ(m_player->GetMusicStack().size(), 1u);
    const float stoppedAt = a->GetPlaybackPosition();
    // About 14 ticks, or 3.5 seconds, have been played by now, which is 1.5 seconds into the
    // second pass of the loop.
    EXPECT_GT(stoppedAt, 1.0f);

    m_player->ResumeMusic(1.0f);
    EXPECT_EQ(Music(0), a);
    EXPECT_EQ(a->GetState(), cSoundChannel::kStateFadingIn);
    // Inside the 2-second loop it had wrapped.
    EXPECT_NEAR(a->GetPlaybackPosition(), std::fmod(stoppedAt, 2.0f), 0.01f);
    m_player->StopMusic(0.0f);
    m_player->Update();
    EXPECT_TRUE(m_player->GetMusicStack().empty());
    // False on an empty stack: a stopped track has to be there, so this isn't the opposite of
    // IsAnyMusicPlaying.
    EXPECT_FALSE(m_player->IsMusicStopped());
}

TEST_F(SoundPlayer, EffectsAreIndependentChannelsCollectedOnceTheyEnd)
{
    m_player->PlaySound(m_a, false, 0.0f, 1.0f);
    // The same sound again gets a channel of its own, where PlayMusic would have kept the first.
    m_player->PlaySound(m_a, false, 0.0f, 1.0f);
    m_player->PlaySound(m_b, true, 0.0f, 0.5f);
    ASSERT_EQ(m_player->GetEffects().size(), 3u);
    EXPECT_TRUE(m_player->IsSoundPlaying(m_a));
    EXPECT_TRUE(m_player->IsSoundPlayingUnfaded(m_a));
    // Fades every channel of the sound. Until they stop they still count as playing, but no longer
    // as unfaded.
    m_player->StopSound(m_a, 1.0f);
    EXPECT_TRUE(m_player->IsSoundPlaying(m_a));
    EXPECT_FALSE(m_player->IsSoundPlayingUnfaded(m_a));
    // Four ticks of fade and one to stop. That is 1.25 seconds, short of the sound's 2, so the
    // fade and not the end of the data removed both channels.
    Frames(5);
    EXPECT_FALSE(m_player->IsSoundPlaying(m_a));
    EXPECT_EQ(m_player->GetEffects().size(), 1u);

    // A looped effect stays until cut, and is cut at once.
    Frames(12);
    // 17 ticks are 4.25 seconds, more than two passes of the 2-second sound.
    EXPECT_TRUE(m_player->IsSoundPlaying(m_b));
    m_player->StopAllSounds();
    EXPECT_TRUE(m_player->GetEffects().empty());
    EXPECT_TRUE(GetSoundManager()->GetChannels(false).empty());

    // A plain effect ends by itself.
    m_player->PlaySound(m_a, false, 0.0f, 1.0f);
    // 1.75 of 2 seconds; the eighth tick reaches the end, and the same frame's Update collects the
    // channel.
    Frames(7);
    EXPECT_TRUE(m_player->IsSoundPlaying(m_a));
    Frames(1);
    EXPECT_FALSE(m_player->IsSoundPlaying(m_a));
    EXPECT_TRUE(m_player->GetEffects().empty());
}

// The music calls without a handle meet an empty stack, and must leave it empty too.
TEST_F(SoundPlayer, EmptyHandlesPlayNothingAndAnswerFalse)
{
    const cResourceHandle none;
    m_player->PlaySound(none, false, 0.0f, 1.0f);
    m_player->PlayMusic(none, 1.0f, 1.0f);
    m_player->StopSound(none, 0.0f);
    m_player->FadeOutMusic(1.0f);
    m_player->ResumeMusic(1.0f);
    m_player->StopMusic(1.0f);
    EXPECT_FALSE(m_player->IsSoundPlaying(none));
    EXPECT_FALSE(m_player->IsSoundPlayingUnfaded(none));
    EXPECT_FALSE(m_player->IsMusicStopped());
    EXPECT_FALSE(m_player->IsAnyMusicPlaying());
    EXPECT_TRUE(m_player->GetEffects().empty());
    EXPECT_TRUE(m_player->GetMusicStack().empty());
    // The fade times passed above apply to their own calls and don't replace the player's.
    EXPECT_FLOAT_EQ(m_player->GetMusicFadeTime(), 1.1f);
}

// The listener is told of the request before anything decides whether it can be met: the empty
// handle plays nothing but still gets a line, with an empty name between two spaces.
TEST_F(SoundPlayer, TheRecorderSeesEveryRequestAsItWasMade)
{
    cSoundCallRecorder recorder;
    m_player->SetCallListener(&recorder);
    m_player->PlaySound(m_a, false, 0.0f, 1.0f);
    m_player->PlaySound(cResourceHandle(), true, 0.5f, 0.25f);
    m_player->SwitchToMusic(m_b, 3.0f);
    m_player->FadeOutMusic(2.0f);
    m_player->StopAllSounds();
    // The recorder is a local and ends with the test body, while the player lives on, so it must
    // be detached first. The StopMusic that follows then leaves no line.
    m_player->SetCallListener(nullptr);
    m_player->StopMusic(1.0f);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                    "PlaySound a loop 0 time 0 volume 1",
                                    "PlaySound  loop 1 time 0.5 volume 0.25",
                                    "SwitchToMusic b loop 1 time 3 volume 1",
                                    "FadeOutMusic  loop 0 time 2 volume 0",
                                    "StopAllSounds  loop 0 time 0 volume 0",
                                }));
    // Without a name the count takes in the request with the empty handle; with one, only that
    // sound's.
    EXPECT_EQ(recorder.Count(cSoundCall::kPlaySound), 2u);
    EXPECT_EQ(recorder.Count(cSoundCall::kPlaySound, "a"), 1u);
    // The switch to a track not on the stack started it.
    EXPECT_EQ(m_player->GetMusicStack().size(), 1u);
}

} // namespace
