/*
 * Tests the sound maker from description text to decoded samples. One test runs the built tool and
 * reads its WAV and Ogg output back through the engine's own readers, one calls the synthesis
 * directly and checks single samples, and one feeds damaged descriptions and compares the
 * messages. Made turns a description into file bytes, Decode turns those bytes into samples, and
 * Rms measures a stretch of them. Samples are interleaved throughout, so frame i of channel c sits
 * at i * channels + c.
 */
#include "tools/sound_maker/sound_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/sound/ogg_format_reader.h"
#include "engine/sound/wav_format_reader.h"
#include "tests/support/temp_dir.h"

namespace {

// A mono 1.5 s sound: a 440 Hz sine at half level for its first second.
const char kTone[] = R"(<sound rate="22050" channels="1" length="1.5">
  <tone start="0" length="1" frequency="440" level="0.5"/>
</sound>
)";

// What a reader reported and delivered. The zero defaults stay when no reader could be made, so
// the checks on channels and rate then fail too.
struct cDecoded {
    float seconds = 0.0f;
    int channels = 0, rate = 0;
    std::vector<int16_t> samples;
};

// The file through the engine's own reader of its kind, read to its end.
cDecoded Decode(const std::string& bytes, bool ogg)
{
    cDecoded out;
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The reader has to start at the first byte, not where the writing ended.
    stream->Seek(0, 0);
    std::string reason;
    std::unique_ptr<cSoundFormatReader> reader(ogg ? CreateOggReader(stream, &reason) : CreateWavReader(stream, &reason));
    EXPECT_NE(reader, nullptr) << reason;
    if (!reader) {
        // The stream is deleted here only when no reader came back; after a success this function
        // leaves it to the reader.
        delete stream;
        return out;
    }
    out.seconds = reader->GetLength();
    out.channels = reader->GetFormat()->nChannels;
    out.rate = static_cast<int>(reader->GetFormat()->nSamplesPerSec);
    cSoundReadState state;
    reader->Rewind(state);
    std::vector<int16_t> buffer(4096);
    for (;;) {
        // Read counts in bytes while the buffer holds 16-bit samples: 4096 samples are asked for
        // as 8192 bytes, and got / 2 samples are kept.
        const int got = reader->Read(state, buffer.data(), static_cast<int>(buffer.size() * 2));
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + got / 2);
        // Tested after the insert, so a last, partly filled block that arrives together with the
        // end flag is still kept.
        if (got <= 0 || state.m_endReached)
            break;
    }
    return out;
}

// Root mean square level of frames [first, end) of channel 0, full scale 1.
double Rms(const cDecoded& d, size_t first, size_t end)
{
    // Needs end above first, because the sum is divided by their difference, and at least end
    // frames in the samples; neither is checked here.
    double sum = 0.0;
    for (size_t i = first; i < end; ++i) {
        const double v = d.samples[i * d.channels] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(end - first));
}

std::string Made(const std::string& description, bool ogg)
{
    cSoundDescription sound;
    std::string error;
    // Reading the description in this process first shows its message on a fault, where the tool's
    // exit status alone would not. It is EXPECT and not ASSERT because gtest's ASSERT macros need
    // a function that returns void.
    EXPECT_TRUE(ReadSoundDescription(description, "tone.xml", sound, error)) << error;
    const std::string tool = CURIO_SOUND_MAKER;
    cTempDir dir;
    dir.WriteFile("tone.xml", description);
    const std::string output = dir.Path() + (ogg ? "/tone.ogg" : "/tone.wav");
    EXPECT_EQ(std::system((tool + " " + dir.Path() + "/tone.xml " + output).c_str()), 0);
    return dir.ReadFile(ogg ? "tone.ogg" : "tone.wav");
}

} // namespace

// The streamed kind tells the two passes apart in a failure message: 0 for WAV, 1 for Ogg.
TEST(SoundMakerTest, TheEngineReadsBothKindsWithTheirLengthAndLevel)
{
    for (bool ogg : {false, true}) {
        const cDecoded d = Decode(Made(kTone, ogg), ogg);
        EXPECT_EQ(d.channels, 1) << ogg;
        EXPECT_EQ(d.rate, 22050) << ogg;
        EXPECT_NEAR(d.seconds, 1.5f, 0.001f) << ogg;
        // 1.5 s at 22050 Hz make 33075 frames. This must be an ASSERT, as Rms below indexes up to
        // frame 33000. The tone ends at frame 22050, and both windows, 1000 to 21000 and 23000 to
        // 33000, keep clear of that edge. Ogg gets the wider tolerance.
        ASSERT_EQ(d.samples.size(), 33075u) << ogg;
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2); then silence.
        EXPECT_NEAR(Rms(d, 1000, 21000), 0.3536, ogg ? 0.01 : 0.0005) << ogg;
        EXPECT_LT(Rms(d, 23000, 33000), 0.005) << ogg;
    }
}

TEST(SoundMakerTest, EnvelopesPanningAndNoiseShapeTheMix)
{
    cSoundDescription sound;
    std::string error;
    ASSERT_TRUE(ReadSoundDescription(R"(<sound rate="8000" channels="2" length="2">
  <tone start="0" length="2" frequency="200" level="1" attack="1" pan="-1" wave="square"/>
  <noise start="1" length="1" level="0.5" seed="3" smooth="0.5" release="0.5"/>
</sound>)",
                                     "mix.xml", sound, error))
        << error;
    const std::vector<int16_t> samples = SynthesiseSound(sound);
    // Two seconds at 8000 Hz are 16000 frames of two samples. Frame 40 is 5 ms into the one-second
    // attack, so the level there is about 0.005 of full scale, well under the limit of a fiftieth.
    ASSERT_EQ(samples.size(), 2u * 16000u);
    // The square rises linearly over its attack and sits on the left only.
    EXPECT_LT(std::abs(samples[2 * 40]), 32767 / 50);
    // Frame 9000 lies past the attack, which ends at frame 8000.
    EXPECT_EQ(std::abs(samples[2 * 9000]) > 30000, true);
    // Frame 4000 comes before the noise starts, so only the tone could put anything on the right
    // side here.
    EXPECT_EQ(samples[2 * 4000 + 1], 0);
    // The noise fills the second half of the right side, fading to silence at its end.
    int loud = 0;
    // These 4000 frames end where the half-second release begins, at frame 12000. Loud samples are
    // counted because a single noise sample may happen to lie near zero.
    for (size_t i = 8000; i < 12000; ++i)
        loud += std::abs(samples[2 * i + 1]) > 1000 ? 1 : 0;
    EXPECT_GT(loud, 1000);
    EXPECT_LT(std::abs(samples[2 * 15999 + 1]), 200);
}

TEST(SoundMakerTest, DamagedDescriptionsNameTheirFileAndLineAndWriteNothing)
{
    struct cCase {
        const char* text;
        const char* message;
    };
    const cCase cases[] = {
        {"<sound length=\"1\">\n  <tone length=\"-0.5\"/>\n</sound>", "mix.xml:2: <tone>: \"length\" must be above 0"},
        {"<sound length=\"-1\">\n  <tone length=\"1\"/>\n</sound>", "mix.xml:1: <sound>: \"length\" must lie above 0"},
        {"<sound length=\"1\">\n  <tone length=\"2\"/>\n</sound>", "mix.xml:2: <tone>: the voice ends after"},
        {"<sound length=\"1\" channels=\"3\">\n  <tone length=\"1\"/>\n</sound>", "mix.xml:1: <sound>: \"channels\" must be 1 or 2"},
        {"<sound length=\"1\">\n  <tone length=\"1\" wave=\"round\"/>\n</sound>", "mix.xml:2: <tone>: \"wave\" is none of"},
        {"<sound length=\"1\">\n\n  <tone length=\"1\" level=\"loud\"/>\n</sound>", "mix.xml:3: <tone>: \"level\" is no number"},
        {"<sound length=\"1\">\n  <bell length=\"1\"/>\n</sound>", "mix.xml:2: <bell>: unknown element"},
        {"<sound length=\"1\">\n  <tone length=\"1\">\n</sound>", "mix.xml:3: does not parse"},
        {"<sound length=\"1\"/>", "mix.xml:1: <sound>: holds no <tone> and no <noise>"},
    };
    for (const cCase& c : cases) {
        cSoundDescription sound;
        std::string error;
        EXPECT_FALSE(ReadSoundDescription(c.text, "mix.xml", sound, error)) << c.text;
        // The expected text may stand anywhere in the message, so a case can give just the
        // beginning of a longer wording.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    cTempDir dir;
    dir.WriteFile("mix.xml", cases[0].text);
    const std::string tool = CURIO_SOUND_MAKER;
    // The first case again, this time through the tool, with its error stream sent to a file. It
    // must exit with a status other than 0 and leave neither the output nor the ".part" file that
    // WriteWholeFile uses on the way.
    EXPECT_NE(std::system((tool + " " + dir.Path() + "/mix.xml " + dir.Path() + "/mix.ogg 2>" + dir.Path() + "/err.txt").c_str()), 0);
    EXPECT_FALSE(dir.Exists("mix.ogg"));
    EXPECT_FALSE(dir.Exists("mix.ogg.part"));
    EXPECT_NE(dir.ReadFile("err.txt").find("mix.xml:2: <tone>: \"length\" must be above 0"), std::string::npos);
}
