#pragma once
// The header's colour cycle: five steps, each giving every block of the header its colour.

#include <QColor>

namespace colorcycle {

constexpr int kSteps = 5;
// The cycling blocks in order: icon block, tiles T1..T14, then the title-button block.
constexpr int kBlocks = 16;
constexpr int kIconBlock = 0;
constexpr int kButtonBlock = 15;

QColor color(int block, int step);
// Every block's colour before the first tick and on the plain step.
QColor plainColor();

// The step a tick applies for the current step value (above 3 means the plain step 4).
int appliedStep(int colorStep);
int nextStep(int colorStep);

} // namespace colorcycle
