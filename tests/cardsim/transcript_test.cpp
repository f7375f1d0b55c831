/*
 * Checks the JSON Lines that a Transcript writes to its QIODevice: host frames, device bytes, card
 * events and line events, one compact object per line, each with its millisecond stamp. The
 * entries helper parses the buffer back into objects, and most expectations compare whole objects.
 * Printed lines are recorded both as sent and as decoded, with the runs, sizes and numeric
 * position taken from the print-text reader.
 */
#include "cardsim/transcript.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace cardsim;

namespace {

std::vector<QJsonObject> entries(const QByteArray& lines) {
    std::vector<QJsonObject> parsed;
    // Split on '\n' leaves an empty last piece after the final newline, and that piece is skipped.
    for (const QByteArray& line : lines.split('\n'))
        if (!line.isEmpty())
            parsed.push_back(QJsonDocument::fromJson(line).object());
    return parsed;
}

TEST(CardsimTranscript, OneJsonObjectPerMessageAndEvent) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Transcript transcript(&buffer);

    // A print line with a kanji pair between the shift codes, and a wrong check byte.
    const QByteArray pd = QByteArray::fromHex("04 02 50 44 3A 1B 4B 46 7C 1B 48 03 00");
    // The body passed in is the frame without its first two bytes and its last two, the end byte
    // and the check byte.
    transcript.host(7, {HostMessage::Command, pd, pd.mid(2, pd.size() - 4), false});
    transcript.device(8, QByteArray(1, Ack), false);
    // The last argument marks the bytes as noise: even bytes that begin with an ACK are then
    // logged as noise, not as an ack.
    transcript.device(9, "\x06\x15", true);
    transcript.device(10, answerFrame("ADT902;1\x82\xA0?"), false);
    transcript.card(11, TracksWritten{{{2, "\x82\xA0"}}});
    transcript.card(12, SurfacePrinted{{{"PD:0/06/4/", "No"}}});
    transcript.line(13, HostClosed);

    const auto written = entries(buffer.data());
    ASSERT_EQ(written.size(), 7u);
    // The host frame's text keeps the shift codes as raw characters and is not decoded.
    EXPECT_EQ(written[0], (QJsonObject{{"dir", "host"},
                                       {"kind", "frame"},
                                       {"hex", "04 02 50 44 3A 1B 4B 46 7C 1B 48 03 00"},
                                       {"text", "PD:\x1BKF|\x1BH"},
                                       {"bcc_ok", false},
                                       {"ms", 7}}));
    EXPECT_EQ(written[1],
              (QJsonObject{{"dir", "device"}, {"kind", "ack"}, {"hex", "06"}, {"ms", 8}}));
    EXPECT_EQ(written[2],
              (QJsonObject{{"dir", "device"}, {"kind", "noise"}, {"hex", "06 15"}, {"ms", 9}}));
    EXPECT_EQ(written[3]["kind"], "answer");
    // The answer's text, unlike the host frame's, decodes its double-byte pair.
    EXPECT_EQ(written[3]["text"], QString::fromUtf8("ADT902;1あ?"));
    EXPECT_EQ(written[3]["bcc_ok"], true);
    EXPECT_EQ(written[4],
              (QJsonObject{{"event", "tracks written"},
                           {"tracks", QJsonArray{QJsonObject{
                                          {"track", 2}, {"hex", "82 A0"}, {"text", "あ"}}}},
                           {"ms", 11}}));
    EXPECT_EQ(
        written[5],
        (QJsonObject{
            {"event", "printed"},
            {"lines", QJsonArray{QJsonObject{
                          {"position", "PD:0/06/4/"},
                          {"hex", "4E 6F"},
                          {"text", "No"},
                          {"x", 6},
                          {"y", 4},
                          {"runs", QJsonArray{QJsonObject{{"attribute", "11"}, {"text", "No"}}}}}}},
            {"ms", 12}}));
    EXPECT_EQ(written[6], (QJsonObject{{"event", "host closed"}, {"ms", 13}}));
}

// A stamp with the wall clock carries it to the microsecond, as a whole number.
TEST(CardsimTranscript, WallClockStampIsExact) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Transcript transcript(&buffer);
    transcript.line({42, 1'767'225'600'123'457}, HostOpened);

    // Compared byte for byte, so the key order, the compact form and the whole-number microseconds
    // are all fixed.
    EXPECT_EQ(buffer.data(),
              "{\"event\":\"host opened\",\"ms\":42,\"unix_us\":1767225600123457}\n");
}

// Each printed line as sent and as read: the text with its shift codes undone, the sizes,
// and the position in numbers where it has them.
TEST(CardsimTranscript, PrintedLinesAreDecoded) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Transcript transcript(&buffer);
    const QByteArray label = QByteArray::fromHex("1B 4B 3B 61 21 21 4C 3E 1B 48 20");
    // The third line has no position field, the same split that splitPrintLine gives for a command
    // without its three slashes.
    transcript.card(20, SurfacePrinted{{
                            {"PD:0/06/64/", label + "\x1B"
                                                    "e21"
                                                    "Ab"},
                            {"PD:0/175/192/", "\x1B"
                                              "e22\x1B"
                                              "e11"},
                            {"", "PD:0/06"},
                        }});

    const auto written = entries(buffer.data());
    ASSERT_EQ(written.size(), 1u);
    const QJsonArray lines = written[0]["lines"].toArray();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(
        lines[0],
        (QJsonObject{{"position", "PD:0/06/64/"},
                     {"hex", "1B 4B 3B 61 21 21 4C 3E 1B 48 20 1B 65 32 31 41 62"},
                     {"text", QString::fromUtf8("氏　名 Ab")},
                     {"x", 6},
                     {"y", 64},
                     {"runs", QJsonArray{QJsonObject{{"attribute", "11"},
                                                     {"text", QString::fromUtf8("氏　名 ")}},
                                         QJsonObject{{"attribute", "21"}, {"text", "Ab"}}}}}));
    // An emphasised empty slot: the sizes were sent, but nothing shows.
    EXPECT_EQ(lines[1].toObject()["text"], "");
    // An empty slot adds no run, but its position is still recorded.
    EXPECT_EQ(lines[1].toObject()["runs"], QJsonArray());
    EXPECT_EQ(lines[1].toObject()["x"], 175);
    // No position: the line cannot be placed, so it has no x or y.
    EXPECT_EQ(
        lines[2],
        (QJsonObject{{"position", ""},
                     {"hex", "50 44 3A 30 2F 30 36"},
                     {"text", "PD:0/06"},
                     {"runs", QJsonArray{QJsonObject{{"attribute", "11"}, {"text", "PD:0/06"}}}}}));
}

} // namespace
