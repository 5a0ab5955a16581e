#pragma once
// The single-axis monitor's edition data: its gauges' texts and double click.
#include "gaugegeometry.h"

namespace singleaxis {
gauge::DialLayout dialLayout(int kind, int r, int m);
gauge::Toggle gaugeDoubleClick(int kind, const QPoint &pos);
}
