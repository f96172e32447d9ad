// The piece slide's step rule.
#include "src/diagram/DiagramSlide.h"

#include <algorithm>
#include <cmath>

namespace marvek {

int SlideSpeedSetting(int pixelsPerSecond) {
    // Examples: 0, a negative value or 6000 all give 400; 1200 is kept.
    return pixelsPerSecond <= 0 || pixelsPerSecond > kMaximumSlideSpeed ? kDefaultSlideSpeed
                                                                        : pixelsPerSecond;
}

int MinimumSlideSpeed(int pixelsPerSecond) {
    // Any lower value, including zero or a negative one, is raised to 50.
    return std::max(pixelsPerSecond, 50);
}

TSlide::TSlide(TPoint start, TPoint target, int pixelsPerSecond)
    : itsStart(start), itsTarget(target), itsPosition(start), itsSpeed(pixelsPerSecond),
      itsLength(std::hypot(double(target.itsX - start.itsX), double(target.itsY - start.itsY))) {}

TPoint TSlide::Step(int elapsedMs) {
    if (Finished()) return itsPosition;
    // long long keeps elapsed x speed from overflowing; a negative reading counts as 0 and is then
    // raised to the one-pixel minimum. Example: 16 ms at 400 pixels per second is 6 pixels.
    const long long distance = std::max(0LL, (long long)elapsedMs) * itsSpeed / 1000;
    itsTravelled += double(std::clamp<long long>(distance, 1, kMaximumStep));
    // Reaching or passing the length snaps to the exact target, which is what makes Finished true.
    if (itsTravelled >= itsLength) {
        itsPosition = itsTarget;
    } else {
        const double part = itsTravelled / itsLength;
        // The point is placed by the fraction travelled along the line, rounded to the nearest
        // pixel from the start.
        itsPosition = {itsStart.itsX + int(std::lround((itsTarget.itsX - itsStart.itsX) * part)),
                       itsStart.itsY + int(std::lround((itsTarget.itsY - itsStart.itsY) * part))};
    }
    return itsPosition;
}

} // namespace marvek
