#pragma once
// The drive link's data of the single-axis edition.

#include "linkprofile.h"

namespace singleaxis {

linkprofile::LinkProfile linkProfile();

} // namespace singleaxis
