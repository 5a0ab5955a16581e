/*
 * Gives each header block its colour for a step of the cycle from a fixed table. The step value is
 * kept by the caller: appliedStep() turns it into a valid column, color() reads the table, and
 * nextStep() gives the value for the following tick. Nothing is stored here, so the calls do not
 * affect each other.
 */
#include "colorcycle.h"

namespace colorcycle {

namespace {
struct Rgb { int r, g, b; };
// Shades shared by several rows; P is also the plain colour, and it fills the whole last column,
// so step 4 makes the header uniform.
constexpr Rgb A{164, 233, 255}, B{145, 225, 255}, C{108, 219, 255}, D{51, 204, 255},
    P{0, 191, 255};

// Rows: icon block, T1 .. T14, button block; columns: steps 0 .. 4.
const Rgb kTable[kBlocks][kSteps] = {
    {A, B, C, D, P},                                                  // icon block
    {A, B, C, D, P},                                                  // T1
    {P, C, B, A, P},                                                  // T2
    {{26, 198, 255}, {40, 181, 255}, {120, 200, 245}, {90, 191, 255}, P},   // T3
    {D, {80, 190, 255}, {85, 211, 255}, {50, 175, 255}, P},           // T4
    {{84, 210, 255}, {117, 221, 255}, {40, 191, 255}, {26, 191, 255}, P},   // T5
    {{111, 219, 255}, {80, 182, 245}, {111, 219, 255}, {80, 182, 245}, P},  // T6
    {{80, 182, 245}, {111, 219, 255}, {80, 182, 245}, {111, 219, 255}, P},  // T7
    {{80, 182, 245}, {111, 219, 255}, {80, 182, 245}, {111, 219, 255}, P},  // T8
    {{111, 219, 255}, {80, 182, 245}, {111, 219, 255}, {80, 182, 245}, P},  // T9
    {P, {40, 191, 255}, {40, 181, 255}, {84, 210, 255}, P},           // T10
    {P, {85, 211, 255}, {80, 190, 255}, D, P},                        // T11
    {P, {120, 200, 245}, {117, 221, 255}, {26, 198, 255}, P},         // T12
    {P, C, B, A, P},                                                  // T13
    {A, B, C, D, P},                                                  // T14
    {P, C, B, A, P},                                                  // button block
};
} // namespace

QColor color(int block, int step)
{
    // An index outside the table gives the plain colour instead of a read past its end.
    if (block < 0 || block >= kBlocks || step < 0 || step >= kSteps)
        return plainColor();
    const Rgb &c = kTable[block][step];
    return QColor(c.r, c.g, c.b);
}

QColor plainColor()
{
    return QColor(P.r, P.g, P.b);
}

int appliedStep(int colorStep)
{
    // Clamps to 0 .. 4: -1 gives 0, 2 stays 2, and 7 gives 4.
    return colorStep > 3 ? 4 : (colorStep < 0 ? 0 : colorStep);
}

int nextStep(int colorStep)
{
    // Runs 0, 1, 2, 3, 4 and back to 0; a larger value such as 7 also returns to 0.
    return colorStep > 3 ? 0 : colorStep + 1;
}

} // namespace colorcycle
