#include "platform/internal/cp932_best_fit.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace {

struct BestFit {
    char16_t character;
    uint16_t code; // one byte up to FF, else the lead byte and the trail byte
};

// Windows' best fit, made at build time from cp932_best_fit.tsv.
constexpr BestFit kWindowsBestFit[] = {
#include "cp932_best_fit_table.inc"
};

// Code page 932 reads 81 5C, 81 61, 81 7C and 81 60 as ―, ∥, － and ～. Text from web pages
// and Macs, converted by the JIS mapping, has —, ‖, − and 〜 for the same codes, which
// Windows leaves without a code.
constexpr BestFit kJisLookAlikes[] = {
    {u'\u2014', 0x815C}, // ― U+2015
    {u'\u2016', 0x8161}, // ∥ U+2225
    {u'\u2212', 0x817C}, // － U+FF0D
    {u'\u301C', 0x8160}, // ～ U+FF5E
};

static_assert(std::ranges::is_sorted(kWindowsBestFit, {}, &BestFit::character),
              "cp932_best_fit.tsv must list the characters in order");
static_assert(std::ranges::is_sorted(kJisLookAlikes, {}, &BestFit::character));

std::optional<uint16_t> find(std::span<const BestFit> table, char16_t character) {
    const auto found = std::ranges::lower_bound(table, character, {}, &BestFit::character);
    if (found == table.end() || found->character != character)
        return std::nullopt;
    return found->code;
}

QByteArray bytesOf(uint16_t code) {
    if (code <= 0xFF)
        return QByteArray(1, char(code));
    const char pair[] = {char(code >> 8), char(code & 0xFF)};
    return QByteArray(pair, sizeof pair);
}

} // namespace

namespace cp932 {

std::optional<QByteArray> bestFitCode(QChar character) {
    const char16_t c = character.unicode();
    std::optional<uint16_t> code = find(kWindowsBestFit, c);
    if (!code)
        code = find(kJisLookAlikes, c);
    if (!code)
        return std::nullopt;
    return bytesOf(*code);
}

} // namespace cp932
