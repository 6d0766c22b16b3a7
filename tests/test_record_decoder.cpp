// The record decoder on its own, in the test process: what recording writes decodes back to the
// same inputs (random runs of every kind of input), anything else is refused with one short
// printable line (a table of crafted records: commands a recording never writes, times beyond the
// game, unknown codes, damaged and inflated stored forms), and a bounded fuzz of mangled records,
// which in the sanitizer build also proves that no input reaches undefined behaviour.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "tests/enum_names.h"

namespace {

using Kind = ScriptCommand::Kind;

// The settings stand with highscoreL3 before sound, an order the crafted table relies on: its
// SettingsOutOfOrder entry swaps the two and expects a refusal.
ScriptHeader header(PlayedBy who = PlayedBy::Player) {
    ScriptHeader h;
    h.version = "1.0.0";
    h.width = 1024;
    h.height = 768;
    h.level = 3;
    h.java = 0;
    h.playedBy = who;
    h.settings = {{"highscoreL3", 4200}, {"sound", 1}};
    return h;
}

// A run of random inputs of every kind a recording holds, in step order.
std::vector<RecordedInput> randomInputs(std::mt19937& random, size_t n, long& endFrame) {
    // Quit, Screenshot and Dump are left out: the quit is written from endFrame, and the decoder
    // refuses the other two.
    static const Kind kinds[] = {Kind::Tap,       Kind::Key,         Kind::Background, Kind::Foreground,
                                 Kind::FocusLost, Kind::FocusGained, Kind::Touch,      Kind::KeyDown,
                                 Kind::KeyUp,     Kind::Hidden,      Kind::Shown,      Kind::Event};
    static const int  names[] = {6, 18, 'p', 32, 'm', 13, 'r'};
    std::vector<RecordedInput> out;
    long                       frame = 0;
    for (size_t i = 0; i < n; ++i) {
        RecordedInput in;
        // A step of 0 to 89 keeps the frames in order and lets several inputs share one frame,
        // which a recording may hold.
        frame += static_cast<long>(random() % 90);
        in.frame = frame;
        in.kind = kinds[random() % std::size(kinds)];
        // The range runs from -300 to about 1761, so negative coordinates are covered. Dividing by
        // 97, and by 13 for y, gives long fractions that test how floats are written and read
        // back.
        in.x = static_cast<float>(random() % 200000) / 97.0f - 300;
        in.y = static_cast<float>(random() % 100000) / 13.0f;
        // For a touch, key holds the phase (began, moved or ended) and not a key code.
        if (in.kind == Kind::Touch) in.key = static_cast<int>(random() % 3);
        if (in.kind == Kind::Key) in.key = names[random() % std::size(names)];
        // Key down and key up may also carry code 0, drawn about one time in eight. Plain Key
        // inputs draw from the named codes alone.
        if (in.kind == Kind::KeyDown || in.kind == Kind::KeyUp)
            in.key = random() % 8 == 0 ? 0 : names[random() % std::size(names)];
        // Events 7 and 8 are the two drawn here; the crafted table expects 9 and 20 to be refused
        // as no focus change.
        if (in.kind == Kind::Event) in.key = random() % 2 ? 7 : 8;
        // Only taps and touches carry a position. Zeroing the rest keeps the inputs down to what
        // their lines can hold.
        if (in.kind != Kind::Tap && in.kind != Kind::Touch) in.x = in.y = 0;
        out.push_back(in);
    }
    // The quit falls 1 to 100 frames after the last input. The added 1 matters, because an input
    // at the quit's own step is refused.
    endFrame = frame + 1 + static_cast<long>(random() % 100);
    return out;
}

// Byte 4 is the format, right after the four magic bytes. The checksum covers only the text, so
// changing this byte leaves it valid and the decoder judges the format alone.
std::string packed(const std::string& text, uint8_t format = kRecordFormat) {
    std::string p = packRecord(text);
    p[4] = static_cast<char>(format);
    return p;
}

// The stored form with its length and checksum made to fit whatever text it carries.
std::string packedAs(const std::string& text, uint32_t declaredLength, const std::string& z) {
    // The header is built by hand as magic, format, checksum and length, so that a test can make
    // one of them disagree with the stream z. packRecord would make them all agree.
    std::string out(kRecordMagic, sizeof kRecordMagic);
    out += static_cast<char>(kRecordFormat);
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    // Both numbers go lowest byte first, the checksum before the length. A length of 256 MB,
    // 0x10000000, is stored as 00 00 00 10.
    for (uint32_t v : {crc, declaredLength})
        for (unsigned i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out + z;
}

std::string deflated(const std::string& text) {
    // compressBound gives the worst case, so the buffer is large enough at first. compress2 then
    // writes the real length into size, and without the resize below the stream would carry
    // trailing zero bytes.
    uLongf      size = compressBound(static_cast<uLong>(text.size()));
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    z.resize(size);
    return z;
}

// A refusal has to name a reason in under 250 bytes of printable ASCII. The lower limit of 0x20
// also rules out line breaks, so damaged bytes from a record cannot leak raw into the message.
void expectOneShortLine(const std::string& error) {
    EXPECT_FALSE(error.empty());
    EXPECT_LT(error.size(), 250u) << error.substr(0, 300);
    for (unsigned char c : error) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << error;
}

TEST(RecordDecoder, WhatRecordingWritesDecodesToTheSameInputs) {
    // The fixed seed makes the same 200 runs come up each time, so a failing round can be
    // repeated.
    std::mt19937 random(1612);
    for (int round = 0; round < 200; ++round) {
        long                             end = 0;
        const std::vector<RecordedInput> inputs = randomInputs(random, random() % 60, end);
        // Values 1 to 3 leave out Unknown, which format 2 refuses.
        ScriptHeader                     h = header(static_cast<PlayedBy>(1 + random() % 3));
        // Settings, level and collision vary with periods 3, 4 and 5, so they meet in different
        // mixes. Rounds 0, 60, 120 and 180 have all three at once.
        if (round % 3 == 0) h.settings.clear();
        if (round % 4 == 0) h.level = 0;
        h.naiveCollision = round % 5 == 0;
        const std::string text = recordScript(h, inputs, end);
        KeptRecord        got;
        std::string       error;
        ASSERT_TRUE(decodeRecord(packRecord(text), got, error)) << error << "\n" << text;
        EXPECT_EQ(got.format, 2);
        EXPECT_EQ(got.endFrame, end);
        EXPECT_EQ(got.header.playedBy, h.playedBy);
        EXPECT_EQ(got.header.settings, h.settings);
        ASSERT_EQ(got.inputs.size(), inputs.size());
        // Writing the decoded record again checks through the text what the lines above do not
        // compare field by field: frames, kinds, keys and coordinates.
        EXPECT_EQ(recordScript(got.header, got.inputs, got.endFrame), text);
        const std::vector<ScriptCommand> commands = replayCommands(got);
        // Replay gives one command for each input and a closing quit, so a run without inputs
        // still yields one command.
        ASSERT_EQ(commands.size(), inputs.size() + 1);
        EXPECT_EQ(commands.back().kind, ScriptCommand::Quit);
        for (const ScriptCommand& c : commands)
            EXPECT_TRUE(c.kind != ScriptCommand::Screenshot && c.kind != ScriptCommand::Dump);
    }
}

// Records kept before the opening said who played: format 1, no played-by line.
TEST(RecordDecoder, AnOlderRecordDecodesWithoutSayingWhoPlayed) {
    const std::string text = recordScript(header(PlayedBy::Unknown), {}, 300);
    KeptRecord        got;
    std::string       error;
    ASSERT_TRUE(decodeRecord(packed(text, 1), got, error)) << error;
    EXPECT_EQ(got.format, 1);
    EXPECT_EQ(got.header.playedBy, PlayedBy::Unknown);
    // The same text fails once its format byte says 2, since that format requires the played-by
    // line. The last check is the reverse: format 1 must not contain one.
    EXPECT_FALSE(decodeRecord(packed(text, 2), got, error));
    EXPECT_NE(error.find("does not say who played"), std::string::npos) << error;
    EXPECT_FALSE(decodeRecord(packed(recordScript(header(PlayedBy::Bot), {}, 300), 1), got, error));
}

struct CraftedText {
    const char* name;
    std::string text;  // the record's text, packed whole and well
    // A part of the expected message, so that a refusal for the wrong reason fails the test. An
    // empty string accepts whatever message comes.
    const char* says;
};
// GoogleTest finds this overload through the type's namespace and prints the case name in
// failures, not the raw bytes of the struct.
void PrintTo(const CraftedText& c, std::ostream* os) { *os << c.name; }

const std::string kOpening = recordOpening(header());

// Entries are built from a valid opening and quit with some part bent. Those that change the
// opening cut it at the first place a line's leading word occurs, such as "view" or "setting", and
// join the pieces around the new line. If recordOpening renames a line or puts such a word
// earlier, these cuts have to follow.
std::vector<CraftedText> craftedTexts() {
    const std::string quit = "at 10.000000 quit\n";
    // Steps are a sixtieth of a second, which explains the odd times. 86400.016667 is one step
    // beyond 24 hours, and 1.005000 lies between the steps at 1.000000 and 1.016667. "at 1" names
    // a real step but lacks the six decimals a recording writes.
    return {
        {"DumpLine", kOpening + "at 1.000000 dump /home/p/victim.json\n" + quit,
         "no input a recording holds"},
        {"ScreenshotLine", kOpening + "at 1.000000 screenshot shot.png\n" + quit,
         "no input a recording holds"},
        {"HugeTime", kOpening + "at 1e300 quit\n", "no time within the game's length"},
        {"InfiniteTime", kOpening + "at inf quit\n", "no time within the game's length"},
        {"BeyondADay", kOpening + "at 86400.016667 quit\n", "no time within the game's length"},
        {"NegativeTime", kOpening + "at -1.000000 tap 1 1\n" + quit, "no time within"},
        {"TimeBetweenSteps", kOpening + "at 1.005000 tap 1 1\n" + quit, "not written as recording"},
        {"TimeNotCanonical", kOpening + "at 1 tap 1 1\n" + quit, "not written as recording"},
        {"OutOfOrder", kOpening + "at 2.000000 tap 1 1\nat 1.000000 tap 1 1\n" + quit, "out of order"},
        {"InputAtTheQuit", kOpening + "at 10.000000 tap 1 1\n" + quit, "at the quit's step"},
        {"AfterTheQuit", kOpening + quit + "at 11.000000 tap 1 1\n", "after the quit"},
        {"NoQuit", kOpening + "at 1.000000 tap 1 1\n", "does not end with a quit"},
        {"NoNewlineAtTheEnd", kOpening + "at 10.000000 quit", "does not end with a quit"},
        {"EventTwenty", kOpening + "at 1.000000 event 20\n" + quit, "focus change"},
        {"EventQuit", kOpening + "at 1.000000 event 9\n" + quit, "focus change"},
        {"KeyByNumber", kOpening + "at 1.000000 key 99\n" + quit, "key's name"},
        {"KeyDownUnknownCode", kOpening + "at 1.000000 keydown 1234\n" + quit, "a key the window gives"},
        {"KeyDownNamedKeyByNumber", kOpening + "at 1.000000 keydown 6\n" + quit, "a key the window gives"},
        {"TapNaN", kOpening + "at 1.000000 tap nan 1\n" + quit, "coordinates"},
        {"TapFarAway", kOpening + "at 1.000000 tap 1e30 1\n" + quit, "coordinates"},
        {"TapWithSpaces", kOpening + "at 1.000000 tap  1 1\n" + quit, "coordinates"},
        {"TouchPhase", kOpening + "at 1.000000 touch pressed 1 1\n" + quit, "began, moved or ended"},
        {"CarriageReturn", kOpening + "at 1.000000 tap 1 1\r\n" + quit, ""},
        {"Comment", kOpening + "# a note\n" + quit, "no line of a recording's opening"},
        {"NoOpening", quit, "no quit"},
        {"SecondVersion",
         kOpening.substr(0, kOpening.find("view")) + "version 1.0.0\n" +
             kOpening.substr(kOpening.find("view")) + quit,
         "out of order or repeated"},
        {"SettingsOutOfOrder",
         kOpening.substr(0, kOpening.find("setting")) + "setting sound 1\nsetting highscoreL3 4200\n" + quit,
         "out of order"},
        {"SettingKeyWithSpace", kOpening + "setting a;rm 1\n" + quit, "a key a recording does not write"},
        {"WhoPlayedMissing",
         kOpening.substr(0, kOpening.find("played-by")) + kOpening.substr(kOpening.find("setting")) + quit,
         "does not say who played"},
        {"WhoPlayedNobody",
         kOpening.substr(0, kOpening.find("played-by")) + "played-by ghost\n" +
             kOpening.substr(kOpening.find("setting")) + quit,
         "wants player, bot or script"},
        {"ViewHuge",
         kOpening.substr(0, kOpening.find("view")) + "view 100000x100000\n" +
             kOpening.substr(kOpening.find("level")) + quit,
         "WxH"},
    };
}

class CraftedRecord : public ::testing::TestWithParam<CraftedText> {};

TEST_P(CraftedRecord, IsRefusedWithOneShortLine) {
    const CraftedText& c = GetParam();
    KeptRecord         got;
    std::string        error;
    // packRecord gives the bent text a matching checksum and length, so the refusal has to come
    // from the text parser.
    EXPECT_FALSE(decodeRecord(packRecord(c.text), got, error)) << c.text;
    expectOneShortLine(error);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

// GoogleTest builds the test names from this function, so each name in the table must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CraftedRecord, ::testing::ValuesIn(craftedTexts()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(RecordDecoder, TheStoredFormIsCheckedBeforeItIsInflated) {
    const std::string text = recordScript(header(), {}, 600);
    const std::string z = deflated(text);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // One byte more than the bound, in a stream far smaller than its text. Its case declares
    // exactly the bound, which passes the length check, so the refusal has to come while
    // inflating.
    std::string bomb = deflated(std::string(kMostRecordText + 1, 'a'));
    // Each line is 19 bytes and the loop stops at least 46 bytes short of the bound. The size is
    // therefore allowed, and the text is refused because no opening precedes the lines.
    std::string lines;
    while (lines.size() < kMostRecordText - 64) lines += "at 0.000000 hidden\n";
    std::string manyLines;
    // The <= adds one newline more than the permitted number of lines.
    for (size_t i = 0; i <= kMostRecordLines; ++i) manyLines += "\n";
    // The header's CRC-32 of the text, wrong by one bit over an intact stream: only the header check
    // can refuse it. A bit flipped inside the stream is zlib's own check's to catch.
    std::string wrongCrc = packRecord(text), flipped = packRecord(text);
    // Byte 5 is the first checksum byte, after four of magic and one of format.
    wrongCrc[5] = static_cast<char>(wrongCrc[5] ^ 1);
    // This picks the middle of the stream. With a 13-byte header and 213 bytes in all, the index
    // is 13 + 106 - 6 = 113, which is 100 bytes into a stream of 200.
    flipped[kRecordHeaderBytes + flipped.size() / 2 - kRecordHeaderBytes / 2] ^= 0x10;
    // The expected words show which check spoke. In the off-by-one, TrailingBytes and CutShort
    // cases the checksum fits the text, so only the length or the stream's end can give them away.
    // CutShort loses three bytes of zlib's closing checksum, so the text is all there but the
    // stream never finishes.
    const Case cases[] = {
        {"Empty", "", "not a skerrow record"},
        {"WrongHeaderChecksum", wrongCrc, "checksum"},
        {"BitFlippedInTheStream", flipped, "damaged"},
        {"OtherMagic", "SKRX" + packRecord(text).substr(4), "not a skerrow record"},
        {"OtherFormat", packed(text, 9), "format 9"},
        // Fourteen bytes that declare 256 MB: refused before anything is allocated.
        {"DeclaresHugeLength", packedAs("", 256u << 20, "x"), "impossible length"},
        {"DeclaresLessThanItHolds", packedAs(text, static_cast<uint32_t>(text.size() - 1), z), "damaged"},
        {"DeclaresMoreThanItHolds", packedAs(text, static_cast<uint32_t>(text.size() + 1), z), "damaged"},
        {"TrailingBytes", packedAs(text, static_cast<uint32_t>(text.size()), z + "tail"), "damaged"},
        {"CutShort", packedAs(text, static_cast<uint32_t>(text.size()), z.substr(0, z.size() - 3)),
         "damaged"},
        {"InflatesBeyondTheBound", packedAs("", static_cast<uint32_t>(kMostRecordText), bomb), "damaged"},
        {"OneLineTooMany", packedAs(manyLines, static_cast<uint32_t>(manyLines.size()), deflated(manyLines)),
         "too long"},
        {"AtTheBoundButNoRecord", packedAs(lines, static_cast<uint32_t>(lines.size()), deflated(lines)),
         "not as recording writes it"},
    };
    for (const Case& c : cases) {
        KeptRecord  got;
        std::string error;
        // The time is printed for a reader to judge and is not asserted, so a slow machine cannot
        // fail the test.
        const auto  start = std::chrono::steady_clock::now();
        EXPECT_FALSE(decodeRecord(c.bytes, got, error)) << c.name;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        expectOneShortLine(error);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        printf("%-24s refused in %.1f ms: %s\n", c.name, ms, error.c_str());
    }
}

// The largest record the bound lets through decodes (a long game of window events), in one pass.
TEST(RecordDecoder, ARecordAtTheBoundDecodes) {
    std::string text = recordOpening(header());
    long        frame = 0;
    // The 200 bytes held back leave room for the last touch line and the quit, so the finished
    // text stays within the bound.
    while (text.size() < kMostRecordText - 200) {
        RecordedInput in;
        // One input per frame, starting at 1, makes frame the count of inputs as well, which the
        // size check below relies on.
        in.frame = ++frame;
        in.kind = Kind::Touch;
        in.key = ScriptCommand::Moved;
        in.x = 512.25f;
        in.y = 300.5f;
        text += recordLine(in);
    }
    // The quit needs a step of its own after the last input.
    text += recordQuit(frame + 1);
    KeptRecord  got;
    std::string error;
    const auto  start = std::chrono::steady_clock::now();
    ASSERT_TRUE(decodeRecord(packRecord(text), got, error)) << error;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(got.inputs.size(), static_cast<size_t>(frame));
    printf("%zu bytes, %zu inputs decoded in %.0f ms\n", text.size(), got.inputs.size(), ms);
}

// Mangled records: the bytes of real ones changed at random, and texts changed at random then
// packed whole (so the text parser, not the checksum, has to say no). Each is refused with one
// short line, or decodes to something recording writes again byte for byte.
TEST(RecordDecoder, FuzzedRecordsAreRefusedWithOneLineOrDecodeToWhatRecordingWrites) {
    std::mt19937      random(20261224);
    const std::string alphabet = "at0123456789. -e\nxkeytapdumpquitevntouchbegan#\r\0\x80\xff";
    int               decoded = 0;
    for (int i = 0; i < 4000; ++i) {
        long              end = 0;
        const std::string text = recordScript(header(static_cast<PlayedBy>(1 + random() % 3)),
                                              randomInputs(random, random() % 12, end), end);
        std::string       mangled = text;
        const int         edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The extra 1 lets an insertion land at the very end and keeps the modulus above zero
            // if earlier edits emptied the text. Replacing and erasing need an existing byte,
            // hence their own checks.
            const size_t at = random() % (mangled.size() + 1);
            switch (random() % 4) {
                case 0:
                    if (at < mangled.size()) mangled[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    mangled.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
                case 2:
                    if (at < mangled.size()) mangled.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Copies up to 39 bytes of the unedited text, which yields repeated or
                    // misplaced pieces of real lines, harder to tell from a valid record than
                    // random bytes.
                    mangled.insert(at, text.substr(random() % text.size(), random() % 40));
                    break;
            }
        }
        // Odd rounds pack the edited text with a fitting checksum to reach the parser. Even rounds
        // pack the intact text and damage the stored bytes instead.
        std::string bytes = i % 2 ? packRecord(mangled) : packRecord(text);
        if (i % 2 == 0)  // the stored form itself damaged
            for (int e = 0; e < edits; ++e) bytes[random() % bytes.size()] = static_cast<char>(random());
        KeptRecord  got;
        std::string error;
        // Decoding is a legal outcome: an edit may turn one digit of a coordinate into another, or
        // a random byte may equal the one it replaces.
        if (decodeRecord(bytes, got, error)) {
            ++decoded;
            // An odd round has to give back the edited text itself, so the decoder may not quietly
            // repair or normalise what it reads. An even round has to give back the original.
            EXPECT_EQ(recordScript(got.header, got.inputs, got.endFrame), i % 2 ? mangled : text);
            continue;
        }
        expectOneShortLine(error);
    }
    // The count shows whether the fuzz still reaches the accepting path; no particular number is
    // required.
    printf("%d of 4000 mangled records still decoded (to what recording writes)\n", decoded);
}

}  // namespace
