/*
 * Exercises the card file format. A card written with cardFileText must come back equal through
 * parseCardFile, the text must stay readable, and each rejected input must name the line or entry
 * at fault. loadCardFile and saveCardFile are checked on missing, replaced, broken and unreachable
 * files.
 */
#include "cardsim/card_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cardsim;

namespace {

// A written card of pattern E, in short: tracks of every kind and lines of every size.
CardContent writtenCard() {
    CardContent card;
    card.tracks[0] = QByteArray::fromHex("89EF88F5") + "  \"A\\"; // kanji, quote, backslash
    card.tracks[1] = ";0000012345=N?";
    card.tracks[2] = QByteArray::fromHex("3B 00 0A 3F"); // control bytes: kept as hex
    // Each printed line is x, y and runs of a height-width attribute with text; {2, 2} is written
    // as attribute "22". The last line has no runs, to check that an empty line survives.
    card.surface = {
        {6, 4, {{{1, 1}, QString::fromUtf8("会員様 No")}}},
        {184, 172, {{{2, 2}, "120"}, {{1, 1}, "pt"}}},
        {16, 202, {{{2, 1}, QString::fromUtf8("山田 太郎")}}},
        {6, 292, {}},
    };
    return card;
}

TEST(CardsimCardFile, ACardComesBackAsItWasWritten) {
    // The blank card is included so that empty tracks and an empty surface also round-trip.
    for (const CardContent& card : {CardContent{}, writtenCard()})
        EXPECT_EQ(parseCardFile(cardFileText(card)), card);
}

TEST(CardsimCardFile, APersonCanReadIt) {
    const QString text = QString::fromUtf8(cardFileText(writtenCard()));
    EXPECT_TRUE(text.contains(QString::fromUtf8(R"({"track": 1, "text": "会員  \"A\\"})")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"({"track": 2, "text": ";0000012345=N?"})"));
    EXPECT_TRUE(text.contains(R"({"track": 3, "hex": "3B 00 0A 3F"})"));
    EXPECT_TRUE(text.contains(R"({"x": 184, "y": 172, "runs": [{"attribute":"22","text":"120"},)"));
    // The three tracks and four printed lines of writtenCard, plus the file's framing lines, give
    // 13, so joining or splitting entries changes the count.
    EXPECT_EQ(text.count('\n'), 13) << "one line a track and a printed line";
}

TEST(CardsimCardFile, AFaultNamesItsLineOrEntry) {
    const struct {
        const char* text;
        const char* message; // the whole message, or its start
    } cases[] = {
        {"{\n  \"tracks\": [\n    {\"track\": 1 \"text\": \"\"}\n  ]\n}",
         "line 3: "}, // then the JSON reader's own words
        {"[]", "the card is not a JSON object"},
        {R"({"track": []})", "the card: unknown key \"track\""},
        {R"({"tracks": {}})", "\"tracks\" is not a list"},
        {R"({"tracks": [{"track": 4, "text": ""}]})", "tracks[0]: there is no track 4"},
        {R"({"tracks": [{"track": 2, "text": ""}, {"track": 2, "hex": ""}]})",
         "tracks[1]: track 2 is given twice"},
        {R"({"tracks": [{"track": 1}]})", "tracks[0]: give the track as \"text\" or as \"hex\""},
        {R"({"tracks": [{"track": 1, "text": "", "hex": ""}]})",
         "tracks[0]: give the track as \"text\" or as \"hex\""},
        {R"({"tracks": [{"track": 1, "hex": "3G"}]})",
         "tracks[0]: \"3G\" is not a row of hex bytes"},
        {R"({"tracks": [{"track": "1", "text": ""}]})",
         "tracks[0]: \"track\" is not a whole number of 0 or more"},
        {R"({"surface": [{"x": 6, "y": 4.5, "runs": []}]})",
         "surface[0]: \"y\" is not a whole number of 0 or more"},
        {R"({"surface": [{"x": -6, "y": 4, "runs": []}]})",
         "surface[0]: \"x\" is not a whole number of 0 or more"},
        {R"({"surface": [{"x": 6, "y": 4, "runs": [{"attribute": "20", "text": "A"}]}]})",
         "surface[0].runs[0]: attribute \"20\" is not a height and a width digit from 1 to 9"},
        {R"({"surface": [{"x": 6, "y": 4, "runs": [{"attribute": "11", "txt": "A"}]}]})",
         "surface[0].runs[0]: unknown key \"txt\""},
        {R"({"surface": [7]})", "surface[0] is not an object"},
    };
    for (const auto& c : cases) {
        try {
            parseCardFile(c.text);
            // This line is reached only when the text was accepted, which is a failure for every
            // case.
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const CardFileError& error) {
            EXPECT_TRUE(QByteArray(error.what()).startsWith(c.message)) << c.text << "\n"
                                                                        << error.what();
        }
    }
}

TEST(CardsimCardFile, MissingFileIsABlankCardAndASavedOneIsReplacedWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath("card.json");
    // A missing file is no card at all, std::nullopt, rather than an error.
    EXPECT_EQ(loadCardFile(path), std::nullopt);

    ASSERT_TRUE(saveCardFile(path, writtenCard()));
    EXPECT_EQ(loadCardFile(path), writtenCard());
    // Saving the blank card over the full one must leave nothing of the old tracks or surface.
    ASSERT_TRUE(saveCardFile(path, CardContent{}));
    EXPECT_EQ(loadCardFile(path), CardContent{});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"card.json"})
        << "no temporary file is left beside it";

    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{\"tracks\": [");
    broken.close();
    // A file cut off mid-list throws rather than reading as a blank card.
    EXPECT_THROW(loadCardFile(path), CardFileError);
    EXPECT_THROW(loadCardFile(folder.path()), CardFileError) << "a folder is no card";
    // A folder that does not exist makes saving return false instead of throwing.
    EXPECT_FALSE(saveCardFile(folder.filePath("no/such/folder/card.json"), CardContent{}));
}

} // namespace
