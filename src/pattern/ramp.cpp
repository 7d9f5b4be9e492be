#include "pattern/ramp.h"

namespace digitloom {

void buildRamp(PaletteRamp& r, Page& page) {
    for (int i = 0; i < 32; ++i) {
        r.rampLevel += r.rampLevelStep;
        if (r.rampLevel == 31)
            r.rampLevelStep = -1;
        else if (r.rampLevel == 0)
            r.rampLevelStep = 1;
        const ColourWord word = ColourWord(r.rampLevel) * 65536 + ColourWord(r.rampLevel) * 256;
        setPaletteEntry(page, i, word);
        setPaletteEntry(page, 63 - i, word);
    }
}

void countValue(PaletteRamp& r, Page& page) {
    if (++r.valueCounter != kValuesPerTurn)
        return;
    r.valueCounter = 0;
    r.rampLevelStep = 1; // so a rebuild from base 30 first rises to 31
    r.rampBase += r.rampBaseStep;
    r.rampLevel = r.rampBase;
    if (r.rampBase == 30)
        r.rampBaseStep = -1;
    else if (r.rampBase == 1)
        r.rampBaseStep = 1;
    buildRamp(r, page);
}

void rampAfter(PaletteRamp& r, Page& page, std::int64_t values) {
    r = PaletteRamp{};
    if (values < kValuesAtFirstTurn) {
        r.valueCounter += static_cast<std::int32_t>(values);
        buildRamp(r, page);
        return;
    }
    // Rebuild n (from 1) moves the base to 1, 2, ..., 30, 29, ..., 2 and round
    // again: 58 rebuilds a swing. The base turns down as it reaches 30 and up
    // as it reaches 1.
    const std::int64_t rebuilds = 1 + (values - kValuesAtFirstTurn) / kValuesPerTurn;
    const auto turn = static_cast<std::int32_t>((rebuilds - 1) % 58);
    r.rampBase = turn < 30 ? turn + 1 : 59 - turn;
    r.rampBaseStep = turn < 29 ? 1 : -1;
    r.valueCounter = static_cast<std::int32_t>((values - kValuesAtFirstTurn) % kValuesPerTurn);
    r.rampLevel = r.rampBase;
    r.rampLevelStep = 1;
    buildRamp(r, page);
}

} // namespace digitloom
