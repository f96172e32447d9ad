// Colours of the settings record as Qt draws them, and back.
#pragma once

#include <QColor>
#include <cstdint>

#include "src/services/Settings.h"

namespace marvek::gui {

inline QColor FromStoredColour(std::int32_t stored) {
    return QColor::fromRgb(QRgb(0xFF000000u | RgbOfStoredColour(stored)));
}

inline std::int32_t ToStoredColour(const QColor& colour) {
    return StoredColourOfRgb(colour.rgb() & 0xFFFFFFu);
}

} // namespace marvek::gui
