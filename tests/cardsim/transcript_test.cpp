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
    transcript.host(7, {HostMessage::Command, pd, pd.mid(2, pd.size() - 4), false});
    transcript.device(8, QByteArray(1, Ack), false);
    transcript.device(9, "\x06\x15", true);
    transcript.device(10, answerFrame("ADT902;1\x82\xA0?"), false);
    transcript.card(11, TracksWritten{{{2, "\x82\xA0"}}});
    transcript.card(12, SurfacePrinted{{{"PD:0/06/4/", "No"}}});
    transcript.line(13, HostClosed);

    const auto written = entries(buffer.data());
    ASSERT_EQ(written.size(), 7u);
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
    EXPECT_EQ(written[3]["text"], QString::fromUtf8("ADT902;1あ?"));
    EXPECT_EQ(written[3]["bcc_ok"], true);
    EXPECT_EQ(written[4],
              (QJsonObject{{"event", "tracks written"},
                           {"tracks", QJsonArray{QJsonObject{
                                          {"track", 2}, {"hex", "82 A0"}, {"text", "あ"}}}},
                           {"ms", 11}}));
    EXPECT_EQ(written[5], (QJsonObject{{"event", "printed"},
                                       {"lines", QJsonArray{QJsonObject{{"position", "PD:0/06/4/"},
                                                                        {"hex", "4E 6F"}}}},
                                       {"ms", 12}}));
    EXPECT_EQ(written[6], (QJsonObject{{"event", "host closed"}, {"ms", 13}}));
}

} // namespace
