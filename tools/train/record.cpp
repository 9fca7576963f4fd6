/*
 * Unpacks a training record and lists each piece at the same index k for both perspectives; a
 * record that recordUnpack refuses leaves `out` as it was.
 */
#include "train/record.h"

bool readSample(const uint8_t* record, Sample& out) {
    TrainingPosition p;
    if (!recordUnpack(record, p)) return false;
    for (int k = 0; k < p.count; k++) {
        const int c = codeColour(p.code[k]), t = codeType(p.code[k]), s = p.square[k];
        out.input[0][k] = uint16_t(inputIndex(0, c, t, s));
        out.input[1][k] = uint16_t(inputIndex(1, c, t, s));
    }
    out.count = p.count;
    out.side = p.side;
    out.score = p.score;
    out.result = p.result;
    return true;
}
