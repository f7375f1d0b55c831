#pragma once
// The codes that code page 932 gives characters without a code of their own, as the
// store's Windows PCs convert text (best fit allowed: é is e, ¥ is 5C, ¢ is 81 91), and
// beyond Windows the codes of their look-alikes for the JIS forms that web pages and Macs
// send (the wave dash U+301C is 81 60, the code of ～).

#include <QByteArray>
#include <QChar>
#include <optional>

namespace cp932 {

// The code of one or two bytes for a character of either table; nothing for any other.
std::optional<QByteArray> bestFitCode(QChar character);

} // namespace cp932
