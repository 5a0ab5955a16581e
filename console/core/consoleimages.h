#pragma once

// Registers the console's pictures (":/images1/...") drawn at build time. Safe to call often.
void initConsoleImages();
