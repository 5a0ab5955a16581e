#pragma once
// The drive link's data of the single-axis edition.

#include "linkprofile.h"

namespace singleaxis {

linkprofile::LinkProfile linkProfile();
// The pending commands and configuration-write echoes (singleaxis_transfers.cpp).
void addTransfers(linkprofile::LinkProfile &profile);

} // namespace singleaxis
