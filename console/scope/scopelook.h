#pragma once

// The oscilloscope's fixed look, shared by the side panel and the curve-settings panel.

#include <QString>

namespace scopelook {

inline const QString buttonStyle()
{
    return QStringLiteral("background-color: rgb(225,225,225);");
}

struct ChannelLook
{
    const char *label; // the channel's name in the factor list
    const char *style; // its label colours, those of its curve
    double minFactor;
    double maxFactor;
};

// Channels 1 to 6; Vout0 to Vout5.
constexpr ChannelLook kChannelLooks[6] = {
    {"Vout0测试选择", "background-color: rgb(0,0,0);color: rgb(255,255,255);", 0.01, 1000},
    {"Vout1测试选择", "background-color: Yellow;", 0, 3000},
    {"Vout2测试选择", "background-color: Fuchsia;", 0, 3000},
    {"Vout3测试选择", "background-color: PaleTurquoise;", 0, 3000},
    {"Vout4测试选择", "background-color: Cornsilk;", 0, 3000},
    {"Vout5测试选择", "background-color: HotPink;", 0, 3000},
};

} // namespace scopelook
