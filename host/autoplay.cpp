// The autoplay bot.
#include "host/autoplay.h"

#include <cstdio>

// Prints the tap count and the first crash time, or endTime while crashAt_ is negative.
void Autoplay::frame(eng::EventDispatcher&, int&) {}

void Autoplay::report(double endTime) const {
    fprintf(stderr, "autoplay: %d taps, %s %.1f s\n", taps_, crashAt_ < 0 ? "no crash in" : "first crash at",
            crashAt_ < 0 ? endTime : crashAt_);
}
