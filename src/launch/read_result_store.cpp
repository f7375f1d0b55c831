#include "launch/internal/read_result_store.h"

#include "content/settings_store.h"
#include "launch/internal/failure_box.h"
#include "layout/device_text.h"

namespace {

const QString kSettingsTable = QStringLiteral("devodiv_kanri_TBL");

// The device ends every track with two characters that are not the card's data.
QString withoutTrailer(const QString& track) {
    return track.chopped(qMin<qsizetype>(2, track.size()));
}

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

bool ReadDataSet(Platform& p, const TrackCopies& tracks) {
    const QString track1 = withoutTrailer(tracks.track1);
    const QString track2 = withoutTrailer(tracks.track2);
    const QString track3 = withoutTrailer(tracks.track3);
    try {
        QVariant data1;
        if (!track1.isEmpty())
            // Track 1 of the E..Y patterns carries the member's name in JIS codes. A pattern
            // that cannot be read fails the store: taken as "A", the codes would be stored
            // as the name.
            data1 = IsFamilyEY(PaternRead(p)) ? JisTextDecode(track1) : track1;
        return openLocalStore(p)->updateFirstRow(
            kSettingsTable, {{QStringLiteral("read_data2"), textOrNull(track2)},
                             {QStringLiteral("read_data1"), data1},
                             {QStringLiteral("read_data3"), textOrNull(track3)}});
    } catch (const DbError& error) {
        ShowFailure(p, error);
        return false;
    }
}
