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
    if (++r.valueCounter != 1000)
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

} // namespace digitloom
