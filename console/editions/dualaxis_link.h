#pragma once
// The drive link's data of the two-axis edition.

#include "linkprofile.h"

namespace dualaxis {

linkprofile::LinkProfile linkProfile();

} // namespace dualaxis
