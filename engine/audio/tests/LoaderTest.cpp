/*
 * Builds small sound files by hand, with the project's writers or with installed encoders, saves
 * them in a temporary folder and opens them through WavDecoder and OggDecoder. A good file must
 * give the right format, a dataSize equal to its decoded bytes, and those bytes when read. A bad
 * file must leave the decoder without a format, log its message and read as nothing. Since a
 * decoder does its parsing and logging while it is constructed, the file has to be written, and
 * any LogRecorder started, before the decoder is declared.
 */
#include "AudioTestSupport.h"

#include "engine/audio/OggDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "tools/writers/OggWriter.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace zk {
namespace {

using testing::LogRecorder;
using testing::Sine;
using testing::TempDir;

// Sets nothing but the path. The tests that then find decoder.loop true rely on looping being what
// a plain description gives.
SoundDesc Desc(const std::string& path) {
    SoundDesc desc;
    desc.path = SharedString(path);
    return desc;
}

// Binary mode keeps newline bytes in the samples as they are. Opening truncates an older file, so
// loops can reuse one path, and the stream closes on return, so a decoder made next sees every
// byte.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads from the decoder's current position, so call it on a fresh or rewound decoder to get the
// sound from its start. A short read fails the test but still returns dataSize bytes, which keeps
// later size comparisons meaningful.
std::vector<uint8_t> ReadAll(SoundDecoder& decoder) {
    std::vector<uint8_t> out(decoder.dataSize);
    EXPECT_EQ(ReadWhole(decoder, out.data(), decoder.dataSize), decoder.dataSize);
    return out;
}

// Copies rather than casting the byte pointer, which avoids alignment and aliasing trouble.
// Samples are taken in the host's byte order, and an odd last byte is dropped.
std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

TEST(WavDecoderTest, DecodesEveryLayoutToTheRightLengthAndSamples) {
    TempDir dir;
    struct Case {
        uint16_t channels;
        uint16_t bits;
        bool trailingChunk;
    };
    const Case cases[] = {{1, 8, false}, {2, 8, true}, {1, 16, true}, {2, 16, false}};
    for (const Case& c : cases) {
        // With 1001 frames the four layouts hold 1001, 2002, 2002 and 4004 bytes, so mono 8-bit
        // also covers an odd data size. The trailing chunk goes only after even sizes, where no
        // pad byte is needed before it.
        std::vector<uint8_t> pcm(static_cast<size_t>(1001) * c.channels * c.bits / 8);
        for (size_t i = 0; i < pcm.size(); ++i) {
            // 7 shares no factor with 256, so the bytes run through all 256 values before
            // repeating and a read shifted by a few bytes shows up.
            pcm[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        WavWriter writer(c.channels, 11025, c.bits);
        std::vector<uint8_t> file = writer.Encode(pcm);
        if (c.trailingChunk) {
            // A chunk after the data (as editors append) is not sound.
            const char list[] = "LIST\x04\x00\x00\x00INFO";
            // The length is given as 12 because the text contains zero bytes, and so that the
            // literal's own terminator stays out of the file. The header was encoded earlier and
            // its sizes do not count this chunk.
            file.insert(file.end(), list, list + 12);
        }
        std::string path = dir.File("layout.wav");
        WriteBytes(path, file);
        WavDecoder decoder(Desc(path));
        ASSERT_TRUE(decoder.HasFormat());
        EXPECT_EQ(decoder.format.channels, c.channels);
        EXPECT_EQ(decoder.format.bitsPerSample, c.bits);
        EXPECT_EQ(decoder.format.samplesPerSecond, 11025u);
        EXPECT_EQ(decoder.dataSize, pcm.size());
        // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header make 44.
        EXPECT_EQ(decoder.DataStart(), 44u);
        EXPECT_TRUE(decoder.loop);
        EXPECT_EQ(ReadAll(decoder), pcm) << c.channels << " channels, " << c.bits << " bits";
    }
}

// Each case breaks one part of the file, and the message shows which check refused it. The
// constructor reports the problem through the log and the missing format, so a refused decoder can
// still be asked to read.
TEST(WavDecoderTest, RejectsBadHeadersWithTheirMessages) {
    TempDir dir;
    std::vector<uint8_t> pcm(100, 0x80);
    std::vector<uint8_t> good = WavWriter(1, 22050, 8).Encode(pcm);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Overwrites four bytes of a copy of the good file, leaving its length alone. Offset 8 holds
    // the form type and offset 12 the name of the first chunk.
    auto patched = [&](size_t offset, const char* text) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, text, 4);
        return b;
    };
    WavWriter wide(1, 22050, 8);
    // A format chunk of 18 bytes counts as an invalid header here, even though the encoding inside
    // it is PCM.
    wide.SetFormatChunkSize(18);
    WavWriter adpcm(1, 22050, 8);
    adpcm.SetFormatTag(2);
    // The header up to the end of the "fmt " chunk, then chunks made by hand.
    auto afterFormat = [&](const std::vector<uint8_t>& chunks) {
        // 36 is the 12-byte RIFF header plus the 8-byte header and 16 bytes of the format chunk,
        // so the handmade chunks start exactly where the data chunk was.
        std::vector<uint8_t> b(good.begin(), good.begin() + 36);
        b.insert(b.end(), chunks.begin(), chunks.end());
        return b;
    };
    const std::vector<uint8_t> listOnly = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    // A LIST chunk said to be 1000 bytes long, with a data chunk inside what it claims.
    std::vector<uint8_t> overlong = {'L', 'I', 'S', 'T', 0xE8, 0x03, 0, 0, 'I', 'N', 'F', 'O',
                                     'd', 'a', 't', 'a', 2, 0, 0, 0, 0x80, 0x80};
    // The cut files show how far each check reaches. At 30 bytes only 10 of the 16 format bytes
    // are left, and this is reported as missing data, not as a missing header. At 42 bytes the
    // data chunk's name is there but only half of its size field.
    const Case cases[] = {
        {"garbage", std::vector<uint8_t>(64, 0x5A), "%s is not an audiofile"},
        {"empty file", {}, "%s is not an audiofile"},
        {"not WAVE", patched(8, "AVI "), "%s is not a wave file"},
        {"no fmt", patched(12, "junk"), "%s has no header"},
        {"18-byte fmt", wide.Encode(pcm), "%s has an invalid header"},
        {"not PCM", adpcm.Encode(pcm), "%s doesn't have PCM encoding"},
        {"a chunk and no data", afterFormat(listOnly), "%s has no data"},
        {"a chunk running past the end", afterFormat(overlong), "%s has no data"},
        {"cut inside a chunk's header", afterFormat({'L', 'I', 'S', 'T', 4, 0}), "%s has no data"},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 30), "%s has no data"},
        {"cut inside the data size", std::vector<uint8_t>(good.begin(), good.begin() + 42), "%s has no data"},
    };
    for (const Case& c : cases) {
        std::string path = dir.File("bad.wav");
        WriteBytes(path, c.bytes);
        // Declared before the decoder so that it catches what the constructor logs. A fresh one
        // for each case keeps the count at 1.
        LogRecorder log;
        WavDecoder decoder(Desc(path));
        EXPECT_FALSE(decoder.HasFormat()) << c.what;
        EXPECT_EQ(decoder.dataSize, 0u) << c.what;
        char expected[512];
        // The message is itself the format string, so each one in the table needs exactly one %s
        // for the path.
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(log.Count(expected), 1u) << c.what;
        uint8_t buffer[64];
        // Looping makes no difference for a refused file: the read gives 0 bytes instead of
        // waiting for data.
        EXPECT_EQ(decoder.Read(buffer, sizeof buffer), 0u) << c.what;
    }
}

TEST(WavDecoderTest, ChunksBetweenFormatAndDataAreSkipped) {
    TempDir dir;
    std::vector<uint8_t> pcm(776);  // stereo 8-bit frames
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    struct Chunk {
        const char* id;
        std::vector<uint8_t> bytes;
    };
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        // Where the sound must begin. For the several chunks: 8 + 4 = 12, then 8 + 11 + 1 pad =
        // 20, then 8 + 24 = 32, so the data starts at 44 + 64 = 108. The chunk holding the word
        // data carries a complete false data header of its own, which must be stepped over to
        // reach 60.
        uint32_t dataStart;
    };
    // The 44 bytes of the plain layout, and for each chunk its 8-byte header, its bytes and one
    // pad byte after an odd size.
    const Case cases[] = {
        {"a LIST chunk", {{"LIST", std::vector<uint8_t>(26, 'a')}}, 44 + 34},
        {"an odd-sized chunk", {{"junk", std::vector<uint8_t>(5, 'a')}}, 44 + 14},
        {"an empty chunk", {{"fact", {}}}, 44 + 8},
        {"several chunks",
         {{"fact", std::vector<uint8_t>(4, 'a')}, {"LIST", std::vector<uint8_t>(11, 'a')}, {"cue ", std::vector<uint8_t>(24, 'a')}},
         44 + 12 + 20 + 32},
        {"a chunk holding the word data", {{"LIST", {'d', 'a', 't', 'a', 0x10, 0, 0, 0}}}, 44 + 16},
    };
    for (const Case& c : cases) {
        WavWriter writer(2, 11025, 8);
        for (const Chunk& chunk : c.chunks) {
            writer.AddChunk(chunk.id, chunk.bytes);
        }
        std::string path = dir.File("chunks.wav");
        WriteBytes(path, writer.Encode(pcm));
        LogRecorder log;
        WavDecoder decoder(Desc(path));
        ASSERT_TRUE(decoder.HasFormat()) << c.what;
        // Skipping a chunk is normal and must not log a warning.
        EXPECT_TRUE(log.lines.empty()) << c.what;
        EXPECT_EQ(decoder.DataStart(), c.dataStart) << c.what;
        EXPECT_EQ(decoder.format.channels, 2) << c.what;
        EXPECT_EQ(decoder.dataSize, pcm.size()) << c.what;
        EXPECT_EQ(ReadAll(decoder), pcm) << c.what;
        // Going round starts again at the data, not at the chunks before it.
        std::vector<uint8_t> round(pcm.size() + 10);
        decoder.Rewind();
        // ReadAll left the decoder at the end, hence the rewind. One call for 786 bytes then has
        // to cross the end by itself: 776 bytes of sound and 10 more from its start.
        ASSERT_EQ(decoder.Read(round.data(), static_cast<uint32_t>(round.size())), round.size()) << c.what;
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 10, round.begin() + static_cast<long>(pcm.size()))) << c.what;
    }
}

// ffmpeg puts a LIST chunk naming itself between the format and the data.
TEST(WavDecoderTest, FileWrittenByFfmpegDecodesToItsSamples) {
    if (!testing::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir;
    std::vector<int16_t> samples = Sine(2, 22050, 11025, 440.0f);
    std::string source = dir.File("source.wav");
    ASSERT_TRUE(WavWriter(2, 22050, 16).Write(SharedString(source), samples));
    std::string path = dir.File("ffmpeg.wav");
    // The quotes keep the shell from splitting a path that contains spaces. Going from 16-bit to
    // 16-bit PCM loses nothing, which is why the samples can be compared exactly below.
    std::string command = "ffmpeg -loglevel error -y -i '" + source + "' -c:a pcm_s16le '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 44u);
    // Offset 36 is where the plain layout has its data chunk. If ffmpeg put it there too, nothing
    // would be skipped and the test would prove nothing, so it stops here.
    ASSERT_NE(std::memcmp(file.data() + 36, "data", 4), 0) << "ffmpeg wrote the data chunk right after the format";

    LogRecorder log;
    WavDecoder decoder(Desc(path));
    ASSERT_TRUE(decoder.HasFormat());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(decoder.format.channels, 2);
    EXPECT_EQ(decoder.format.samplesPerSecond, 22050u);
    EXPECT_EQ(decoder.format.bitsPerSample, 16);
    EXPECT_EQ(decoder.format.blockAlign, 4);
    EXPECT_GT(decoder.DataStart(), 44u);
    EXPECT_EQ(decoder.dataSize, samples.size() * 2);
    // Comparing every sample also catches a wrong data start, since bytes of a skipped chunk would
    // appear as leading samples.
    EXPECT_EQ(AsSamples(ReadAll(decoder)), samples);
}

TEST(WavDecoderTest, DataSizeIsClampedToTheFile) {
    TempDir dir;
    std::vector<uint8_t> pcm(300, 0x11);
    WavWriter writer(1, 22050, 8);
    // The header claims 1000000 bytes while 300 follow it. Callers size their buffers by dataSize,
    // so it has to be what the file really holds.
    writer.SetDeclaredDataSize(1000000);
    std::string path = dir.File("short.wav");
    WriteBytes(path, writer.Encode(pcm));
    WavDecoder decoder(Desc(path));
    EXPECT_EQ(decoder.dataSize, 300u);
    EXPECT_EQ(ReadAll(decoder), pcm);
}

TEST(WavDecoderTest, LoopingReadWrapsToTheStart) {
    TempDir dir;
    std::vector<uint8_t> pcm(1300);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // The pattern repeats every 251 bytes, a prime, so a read that lands a round number of
        // bytes away, such as 250 or 256, does not match by chance.
        pcm[i] = static_cast<uint8_t>(i % 251);
    }
    std::string path = dir.File("loop.wav");
    WriteBytes(path, WavWriter(1, 22050, 8).Encode(pcm));
    WavDecoder decoder(Desc(path));
    std::vector<uint8_t> buffer(1000);
    ASSERT_EQ(decoder.Read(buffer.data(), 1000), 1000u);
    ASSERT_EQ(decoder.Read(buffer.data(), 1000), 1000u);
    // 300 bytes were left: the last 300 bytes of the data, then the first 700.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 300, pcm.begin() + 1000));
    EXPECT_TRUE(std::equal(buffer.begin() + 300, buffer.end(), pcm.begin()));
    // A request larger than the whole sound goes round several times.
    std::vector<uint8_t> big(4000);
    EXPECT_EQ(decoder.Read(big.data(), 4000), 4000u);
    // The read before ended at byte 700, so big[k] is pcm[(700 + k) % 1300]. For k = 2300 that is
    // byte 400 of the sound, after crossing its end twice.
    EXPECT_EQ(big[3000 - 700 + 0], pcm[(700 + 2300) % 1300]);

    decoder.loop = false;
    decoder.Rewind();
    // Filled with 0xEE so that the zeros checked below must come from the decoder. Without
    // looping, 1500 bytes asked give 1300 of sound and 200 of silence, and the return value counts
    // only the sound.
    std::vector<uint8_t> once(1500, 0xEE);
    EXPECT_EQ(decoder.Read(once.data(), 1500), 1300u);
    EXPECT_EQ(once[1299], pcm[1299]);
    EXPECT_EQ(once[1300], 0);
    EXPECT_EQ(once[1499], 0);
}

// A valid file with no sound keeps its format, unlike a refused one. With looping on, going back
// to the start never yields a byte, so the read has to notice this and end, returning 0 with the
// buffer silenced.
TEST(WavDecoderTest, LoopingReadOfAnEmptySoundEnds) {
    TempDir dir;
    std::string path = dir.File("empty.wav");
    WriteBytes(path, WavWriter(2, 44100, 16).Encode(std::vector<uint8_t>{}));
    WavDecoder decoder(Desc(path));
    ASSERT_TRUE(decoder.HasFormat());
    EXPECT_EQ(decoder.dataSize, 0u);
    std::vector<uint8_t> buffer(256, 0xAA);
    EXPECT_EQ(decoder.Read(buffer.data(), 256), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[255], 0);
}

TEST(OggDecoderTest, ReportsTheExactLengthAndDecodesTheSignal) {
    TempDir dir;
    // 2.5 s at 44100 Hz stereo: 441000 bytes of data.
    std::vector<int16_t> samples = Sine(2, 44100, 110250, 440.0f);
    std::string path = dir.File("tone.ogg");
    ASSERT_TRUE(OggWriter(2, 44100).Write(SharedString(path), samples));
    OggDecoder decoder(Desc(path));
    ASSERT_TRUE(decoder.HasFormat());
    EXPECT_EQ(decoder.format.channels, 2);
    EXPECT_EQ(decoder.format.samplesPerSecond, 44100u);
    EXPECT_EQ(decoder.format.averageBytesPerSecond, 176400u);
    EXPECT_EQ(decoder.format.blockAlign, 4);
    EXPECT_EQ(decoder.format.bitsPerSample, 16);
    // 110250 frames of 4 bytes. The length must be exact although Vorbis encodes in whole blocks.
    EXPECT_EQ(decoder.dataSize, 441000u);
    EXPECT_TRUE(decoder.loop);
    std::vector<int16_t> decoded = AsSamples(ReadAll(decoder));
    ASSERT_EQ(decoded.size(), samples.size());
    // Lossy, but close: the error is small against the signal.
    double error = 0.0;
    double signal = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Worked out in double because the square of a difference between two 16-bit samples can
        // exceed an int.
        double d = double(decoded[i]) - samples[i];
        error += d * d;
        signal += double(samples[i]) * samples[i];
    }
    // The ratio compares energies, so it also guards the timing: in a 440 Hz tone, a shift of two
    // frames alone gives about 0.016.
    EXPECT_LT(error / signal, 0.01);
}

TEST(OggDecoderTest, ReadAtTheEndStartsAgain) {
    TempDir dir;
    std::vector<int16_t> samples = Sine(1, 22050, 5000, 300.0f);
    std::string path = dir.File("short.ogg");
    ASSERT_TRUE(OggWriter(1, 22050).Write(SharedString(path), samples));
    OggDecoder decoder(Desc(path));
    std::vector<uint8_t> whole = ReadAll(decoder);
    std::vector<uint8_t> buffer(512);
    // An Ogg read may return less than was asked, so only the first got bytes are compared.
    // ReadWhole is there for callers that need the full amount.
    uint32_t got = decoder.Read(buffer.data(), 512);
    ASSERT_GT(got, 0u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, whole.begin()));
    decoder.loop = false;
    std::vector<uint8_t> rest(decoder.dataSize * 2);
    // Runs to the end from wherever the last read stopped. Asking for twice the sound makes sure
    // the end is reached, and looping must be off first or the end would be passed.
    ReadWhole(decoder, rest.data(), static_cast<uint32_t>(rest.size()));
    std::vector<uint8_t> tail(64, 0xAB);
    EXPECT_EQ(decoder.Read(tail.data(), 64), 0u);
    EXPECT_EQ(tail[0], 0);
}

TEST(OggDecoderTest, RejectsWhatIsNotOggVorbis) {
    TempDir dir;
    std::vector<int16_t> samples = Sine(1, 22050, 22050, 300.0f);
    std::vector<uint8_t> good = OggWriter(1, 22050).Encode(samples);
    std::vector<uint8_t> wav = WavWriter(1, 22050, 16).Encode(samples);
    std::vector<uint8_t> flipped = good;
    // Starts inside the identification packet and runs on past the first page, whose usual size is
    // 58 bytes. The changed bytes no longer match the page checksums.
    for (size_t i = 40; i < 200 && i < flipped.size(); ++i) {
        flipped[i] ^= 0x5A;
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(3000, 0x33)},
        {"a WAV file", wav},
        {"headers only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"damaged headers", flipped},
    };
    for (const Case& c : cases) {
        std::string path = dir.File("bad.ogg");
        WriteBytes(path, c.bytes);
        LogRecorder log;
        OggDecoder decoder(Desc(path));
        EXPECT_FALSE(decoder.HasFormat()) << c.what;
        EXPECT_EQ(log.Count("OGGLOADER: " + path + " is not a valid OGG file"), 1u) << c.what;
        std::vector<uint8_t> buffer(4096, 0x77);
        EXPECT_EQ(decoder.Read(buffer.data(), 4096), 0u) << c.what;
        // The buffer was filled with 0x77, so a zero here shows that a refused decoder still
        // writes silence for its caller.
        EXPECT_EQ(buffer[100], 0);
    }
    LogRecorder log;
    OggDecoder missing(Desc(dir.File("missing.ogg")));
    EXPECT_FALSE(missing.HasFormat());
    // A file that does not exist also logs one line, but its wording is not checked.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(OggDecoderTest, TruncatedStreamDecodesWhatIsThereAndStops) {
    TempDir dir;
    std::vector<uint8_t> good = OggWriter(2, 44100).Encode(Sine(2, 44100, 44100, 440.0f));
    std::string path = dir.File("cut.ogg");
    WriteBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
    OggDecoder decoder(Desc(path));
    if (!decoder.HasFormat()) {
        return;  // refused whole: also fine
    }
    // A looping read of twice the stated length ends, whatever the stream holds.
    std::vector<uint8_t> buffer(static_cast<size_t>(decoder.dataSize) * 2 + 4);
    ReadWhole(decoder, buffer.data(), static_cast<uint32_t>(buffer.size()));
    decoder.loop = false;
    uint32_t total = 0;
    decoder.Rewind();
    // The limit makes the test end even if the decoder never reports the end of the cut stream.
    for (int i = 0; i < 10000; ++i) {
        uint32_t got = decoder.Read(buffer.data(), 4096);
        if (got == 0) {
            break;
        }
        total += got;
    }
    // One second of 44100 frames at 4 bytes each. A damaged stream may give less than the whole
    // sound, never more.
    EXPECT_LE(total, 176400u);
}

// A Vorbis stream written bit by bit: mono, 8000 Hz, 256-sample blocks, one codebook of one
// dimension with the given code lengths (the residue's classbook), a floor and residue that hold
// nothing, and audio packets of one byte, each 128 samples of silence. Channels 0 make
// identification header that libvorbis refuses.
std::vector<uint8_t> HandMadeVorbis(int serial, const std::vector<unsigned long>& codeLengths, int audioPackets,
                                    unsigned long channels = 1) {
    // Packs one packet. oggpack fills bytes from the lowest bit, so wider numbers come out
    // little-endian. Put and Header return the same object, which lets calls be chained into one
    // buffer; the object owns that buffer and frees it at the end.
    struct Bits {
        oggpack_buffer buffer;
        Bits() { oggpack_writeinit(&buffer); }
        ~Bits() { oggpack_writeclear(&buffer); }
        Bits& Put(unsigned long value, int bits) {
            oggpack_write(&buffer, value, bits);
            return *this;
        }
        // The three Vorbis headers start alike, with a type byte (1, 3 or 5) followed by the word.
        Bits& Header(int type) {
            Put(static_cast<unsigned long>(type), 8);
            for (const char c : std::string("vorbis")) Put(static_cast<unsigned char>(c), 8);
            return *this;
        }
        std::vector<uint8_t> Bytes() {
            const unsigned char* data = oggpack_get_buffer(&buffer);
            // oggpack_bytes counts a partly filled last byte as a whole one, so the closing bits
            // of a packet are kept.
            return std::vector<uint8_t>(data, data + oggpack_bytes(&buffer));
        }
    };
    Bits identification;
    identification.Header(1).Put(0, 32).Put(channels, 8).Put(8000, 32).Put(0, 32).Put(0, 32).Put(0, 32);
    // Block sizes are stored as powers of two: 8 and 8 make both 256 samples. The last bit marks
    // the packet as complete, and a header without it is refused.
    identification.Put(8, 4).Put(8, 4).Put(1, 1);
    Bits comments;
    comments.Header(3).Put(0, 32).Put(0, 32).Put(1, 1);
    Bits setup;
    // Counts in this packet are stored less one, so a 0 here and in the counts below means one
    // item.
    setup.Header(5).Put(0, 8);  // one codebook
    setup.Put(0x564342, 24).Put(1, 16).Put(codeLengths.size(), 24).Put(0, 1).Put(0, 1);
    // Five bits of length less one, so the given lengths must lie between 1 and 32. The two zero
    // flags before it mean that every entry states its own length.
    for (const unsigned long length : codeLengths) setup.Put(length - 1, 5);
    setup.Put(0, 4);                                           // no values
    setup.Put(0, 6).Put(0, 16);                                // one time transform
    setup.Put(0, 6).Put(1, 16).Put(0, 5).Put(1, 2).Put(8, 4);  // a floor of type 1 without parts
    // A residue of type 2 over samples 0-128 in parts of 32, one class without books.
    setup.Put(0, 6).Put(2, 16).Put(0, 24).Put(128, 24).Put(31, 24).Put(0, 6).Put(0, 8).Put(0, 3).Put(0, 1);
    setup.Put(0, 6).Put(0, 16).Put(0, 1).Put(0, 1).Put(0, 2).Put(0, 8).Put(0, 8).Put(0, 8);  // one mapping
    setup.Put(0, 6).Put(0, 1).Put(0, 16).Put(0, 16).Put(0, 8);                               // one mode
    setup.Put(1, 1);

    std::vector<uint8_t> file;
    ogg_stream_state stream;
    // The serial tells logical streams apart, so the links of a chained file need different ones.
    ogg_stream_init(&stream, serial);
    auto flush = [&] {
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0) {
            // The page points into the stream's own memory, which later calls reuse, so its bytes
            // are copied at once.
            file.insert(file.end(), page.header, page.header + page.header_len);
            file.insert(file.end(), page.body, page.body + page.body_len);
        }
    };
    std::vector<std::vector<uint8_t>> packets{identification.Bytes(), comments.Bytes(), setup.Bytes()};
    // One zero byte is a whole audio packet: the first bit says audio, a single mode needs no bits
    // to pick it, and the next bit says the floor is unused, which decodes to silence.
    for (int i = 0; i < audioPackets; ++i) packets.push_back({0});
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet{};
        packet.packet = packets[i].data();
        packet.bytes = static_cast<long>(packets[i].size());
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        // The last position states the stream's length in samples. The first audio block only
        // prepares the overlap and gives no output, so 9 packets give 8 x 128 = 1024 samples, or
        // 2048 bytes in 16-bit mono. Packets between carry -1, meaning no position.
        packet.granulepos = i < 3 ? 0 : (i + 1 == packets.size() ? 128 * (audioPackets - 1) : -1);
        packet.packetno = static_cast<ogg_int64_t>(i);
        ogg_stream_packetin(&stream, &packet);
        // The identification header needs a page of its own, and audio has to start on a new page
        // after the setup header.
        if (i == 0 || i == 2) flush();  // the headers' pages
    }
    flush();
    ogg_stream_clear(&stream);
    return file;
}

// libvorbis reads codebooks whose code lengths make no whole prefix code, fails to start its
// decoder on them, and the next read starts it again over the tables the failure emptied: a
// division by their dimension 0 (SIGFPE). Such a stream is refused when it is opened, in any
// link of a chained file; the same stream with whole codes, or the single one-bit code libvorbis
// allows, plays its silence. A later link that vorbisfile refuses itself leaves the file refused.
TEST(OggDecoderTest, RefusesCodebooksWhoseCodesMakeNoWholeTree) {
    TempDir dir;
    // Joining the bytes is enough, since each link carries its own headers. The first link is
    // taken by value because it is extended.
    auto chained = [](std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t dataSize;  // 0: refused
    };
    // Codes are whole when the sum of 1 / 2^length is exactly 1: lengths 2, 1, 2 give 1/4 + 1/2 +
    // 1/4. Three codes of one bit give 3/2, too many; lengths 1 and 2 give 3/4, too few. The
    // single one-bit code gives 1/2 and is the exception.
    const Case cases[] = {
        {"two codes of one bit", HandMadeVorbis(7, {1, 1}, 9), 2048},
        {"codes of 1, 2 and 2 bits", HandMadeVorbis(7, {2, 1, 2}, 9), 2048},
        {"a single code of one bit", HandMadeVorbis(7, {1}, 9), 2048},
        {"three codes of one bit", HandMadeVorbis(7, {1, 1, 1}, 9), 0},
        {"codes of 1 and 2 bits", HandMadeVorbis(7, {1, 2}, 9), 0},
        {"a single code of two bits", HandMadeVorbis(7, {2}, 9), 0},
        {"three codes of one bit in the second link", chained(HandMadeVorbis(7, {1, 1}, 9), HandMadeVorbis(8, {1, 1, 1}, 9)),
         0},
        {"a second link without channels", chained(HandMadeVorbis(7, {1, 1}, 9), HandMadeVorbis(8, {1, 1}, 9, 0)), 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("handmade.ogg");
        WriteBytes(path, c.bytes);
        LogRecorder log;
        OggDecoder decoder(Desc(path));
        EXPECT_EQ(decoder.HasFormat(), c.dataSize != 0) << c.what;
        EXPECT_EQ(log.Count("OGGLOADER: " + path + " is not a valid OGG file"), c.dataSize != 0 ? 0u : 1u) << c.what;
        EXPECT_EQ(decoder.dataSize, c.dataSize) << c.what;
        // Read as a device reads: looping, then once.
        std::vector<uint8_t> buffer(4096, 0x77);
        // Several reads are needed because the crash would come on a read after the failed start.
        // Refused decoders go through the same calls.
        for (int i = 0; i < 4; ++i) decoder.Read(buffer.data(), 4096);
        decoder.loop = false;
        decoder.Rewind();
        std::vector<uint8_t> once(4096, 0x77);
        // Asks for twice the 2048 bytes, so a playable stream must stop at its length and a
        // refused one must give 0.
        EXPECT_EQ(ReadWhole(decoder, once.data(), 4096), c.dataSize) << c.what;
        EXPECT_EQ(once[0], 0) << c.what;
    }
}

// Files from the standard encoders, where they are installed.
TEST(OggDecoderTest, FilesOfStandardEncodersDecodeToTheirLength) {
    TempDir dir;
    std::vector<int16_t> samples = Sine(2, 44100, 66150, 440.0f);  // 1.5 s
    std::string source = dir.File("source.wav");
    ASSERT_TRUE(WavWriter(2, 44100, 16).Write(SharedString(source), samples));
    struct Tool {
        const char* name;
        std::string command;
    };
    // Each output is named after its tool, because the loop below builds the path to open from the
    // name.
    const Tool tools[] = {
        {"oggenc", "oggenc -Q -q 4 -o '" + dir.File("oggenc.ogg") + "' '" + source + "'"},
        {"sox", "sox '" + source + "' -C 4 '" + dir.File("sox.ogg") + "'"},
        {"ffmpeg", "ffmpeg -loglevel error -y -i '" + source + "' -c:a libvorbis -q:a 4 '" + dir.File("ffmpeg.ogg") + "'"},
    };
    int tried = 0;
    for (const Tool& tool : tools) {
        if (!testing::HaveTool(tool.name)) {
            continue;
        }
        if (std::system(tool.command.c_str()) != 0) {
            // A missing tool is passed over, but one that is installed and fails counts as an
            // error. The remaining tools are still tried.
            ADD_FAILURE() << tool.name << " could not encode";
            continue;
        }
        ++tried;
        OggDecoder decoder(Desc(dir.File(std::string(tool.name) + ".ogg")));
        ASSERT_TRUE(decoder.HasFormat()) << tool.name;
        EXPECT_EQ(decoder.dataSize, samples.size() * 2) << tool.name;
        std::vector<int16_t> decoded = AsSamples(ReadAll(decoder));
        double error = 0.0;
        double signal = 0.0;
        // Bounded by both sizes, since a wrong dataSize above is reported without ending the test.
        for (size_t i = 0; i < samples.size() && i < decoded.size(); ++i) {
            double d = double(decoded[i]) - samples[i];
            error += d * d;
            signal += double(samples[i]) * samples[i];
        }
        // Looser than the 0.01 used for the project's own writer, as each tool has its own encoder
        // settings.
        EXPECT_LT(error / signal, 0.02) << tool.name;
    }
    if (tried == 0) {
        GTEST_SKIP() << "no Ogg Vorbis encoder installed";
    }
}

} // namespace
} // namespace zk
