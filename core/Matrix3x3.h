#pragma once
// Stand-in until the matrix helpers land: only what the sensor records use.

namespace altivue {

struct Matrix3x3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row: element (r, c) at 3r + c
    void identity() {
        for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
    }
};

}  // namespace altivue
