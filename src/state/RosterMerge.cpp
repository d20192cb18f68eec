// Placeholder until the merge lands.
#include "state/RosterMerge.h"

void RosterMerge::CopyPlayers() {}
